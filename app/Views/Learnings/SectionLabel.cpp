#include "SectionLabel.h"

#include "Views/Kit/Accessibility.h"
#include "Views/Kit/Eyebrow.h"

namespace tavo {

namespace {
QFont labelFont()
{
    QFont font = Font::eyebrow();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    return font;
}
} // namespace

SectionLabel::SectionLabel(const QString &text, QWidget *parent)
    : ThemedLabel(Eyebrow::headingText(text), labelFont(), Foreground::Secondary, parent)
{
    Accessibility::setRole(this, QAccessible::Heading);
    // A heading of a few words is read whole: the column beside it gives way before it is cut.
    setMinimumWidth(sizeHint().width());
}

} // namespace tavo
