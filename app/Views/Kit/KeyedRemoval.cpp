/*
 * Removes a widget in two stages, with a removed flag and a count of holds kept as properties on
 * the widget, so that whichever comes last, the removal or the end of the last hold, schedules the
 * deletion.
 */
#include "KeyedRemoval.h"

#include <QLayout>
#include <QVariant>
#include <QWidget>

namespace tavo {

namespace {

constexpr const char *kHolds = "_tavo_keyedHolds";
constexpr const char *kRemoved = "_tavo_keyedRemoved";

bool detach(QLayout *layout, QWidget *widget)
{
    // Returning at the first match matters, since takeAt shifts the later indexes; deleting the
    // taken item leaves the widget itself alive.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget) {
            delete layout->takeAt(i);
            layout->invalidate();
            return true;
        }
        if (QLayout *inner = item->layout(); inner && detach(inner, widget))
            return true;
    }
    return false;
}

} // namespace

void KeyedRemoval::remove(QWidget *widget)
{
    if (!widget || widget->property(kRemoved).toBool())
        return;
    widget->setProperty(kRemoved, true);
    widget->hide();
    if (QWidget *parent = widget->parentWidget(); parent && parent->layout())
        detach(parent->layout(), widget);
    if (widget->property(kHolds).toInt() == 0)
        widget->deleteLater();
}

KeyedRemoval::Hold::Hold(QWidget *widget) : m_widget(widget)
{
    m_widget->setProperty(kHolds, m_widget->property(kHolds).toInt() + 1);
}

KeyedRemoval::Hold::~Hold()
{
    if (!m_widget)
        return;
    // Holds nest: of two, the first to end leaves 1 and deletes nothing, the second reaches 0.
    const int holds = m_widget->property(kHolds).toInt() - 1;
    m_widget->setProperty(kHolds, holds);
    if (holds == 0 && m_widget->property(kRemoved).toBool())
        m_widget->deleteLater();
}

} // namespace tavo
