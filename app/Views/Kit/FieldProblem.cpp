/*
 * A label pinned to the height of one line in its current font, measured at construction and again
 * on each font change, whether it shows text or not.
 */
#include "FieldProblem.h"

#include <QEvent>
#include <QFontMetrics>

namespace tavo {

FieldProblem::FieldProblem(const QFont &font, QWidget *parent)
    : ThemedLabel(QString(), font, Foreground(Palette::stop), parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // By default a layout gives a hidden widget no space, so without this the fixed height would
    // count only while a problem shows.
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    keepRoom();
    hide();
}

void FieldProblem::setProblem(const QString &problem)
{
    setText(problem);
    setVisible(!problem.isEmpty());
}

void FieldProblem::changeEvent(QEvent *event)
{
    ThemedLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        keepRoom();
}

void FieldProblem::keepRoom()
{
    // The line's height whether it says something or not.
    setFixedHeight(QFontMetrics(font()).height() + contentsMargins().top() + contentsMargins().bottom());
}

} // namespace tavo
