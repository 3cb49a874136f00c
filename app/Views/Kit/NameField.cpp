#include "NameField.h"

#include "PlainToolTip.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

namespace tavo {

namespace {

// The room QLineEdit leaves on each side of its text inside the contents rectangle.
constexpr int kInnerMargin = 2;

} // namespace

NameField::NameField(QWidget *parent) : QLineEdit(parent) {}

QRect NameField::textArea() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    return contents.marginsRemoved(textMargins()).adjusted(kInnerMargin, 0, -kInnerMargin, 0);
}

bool NameField::cutsText() const
{
    return !hasFocus() && echoMode() == QLineEdit::Normal && !text().isEmpty() &&
           fontMetrics().horizontalAdvance(text()) > textArea().width();
}

QString NameField::shownText() const
{
    if (!cutsText())
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, textArea().width());
}

bool NameField::event(QEvent *event)
{
    // The whole name, one hover away, while the field shows only its start; a tooltip set by the owner wins.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && cutsText()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), plainToolTip(text()), this);
        return true;
    }
    return QLineEdit::event(event);
}

void NameField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Back at rest the name reads from its start, where the next edit begins too. A context menu or a
    // visit to another window takes the keyboard only for a while: the cursor stays where the user left it.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        setCursorPosition(0);
}

void NameField::paintEvent(QPaintEvent *event)
{
    if (!cutsText()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect area = textArea();
    const Qt::Alignment vertical =
        QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignVertical_Mask;
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.setFont(font());
    painter.drawText(area, int(Qt::AlignLeft | (vertical ? vertical : Qt::AlignVCenter)) | Qt::TextSingleLine,
                     shownText());
}

} // namespace tavo
