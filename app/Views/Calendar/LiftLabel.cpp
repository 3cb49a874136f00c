/*
 * Shows a lift as text and colour, both set from CalendarTexts in one setter that the constructor
 * also runs, so the two always follow the same value.
 */
#include "LiftLabel.h"

#include "CalendarTexts.h"

namespace tavo {

LiftLabel::LiftLabel(std::optional<double> lift, qreal size, QWidget *parent)
    : ThemedLabel(QString(), Font::withTabularDigits(Font::system(size, QFont::DemiBold)),
                  Foreground::Primary, parent)
{
    setWordWrap(false);
    setLift(lift);
}

void LiftLabel::setLift(std::optional<double> lift)
{
    m_lift = lift;
    setText(CalendarTexts::liftText(lift));
    setForeground(CalendarTexts::liftColor(lift));
}

} // namespace tavo
