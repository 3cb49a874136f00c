#include "SteadySlot.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <climits>

namespace tavo {

SteadySlot::SteadySlot(QWidget *section, QScrollArea *scroller, QWidget *parent)
    : QWidget(parent), m_section(section), m_scroller(scroller)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_section->setParent(this);
    // A section back in a larger kept room takes its own height at the room's top.
    column->addWidget(m_section, 0, Qt::AlignTop);
    m_section->hide();
    hide();
}

void SteadySlot::setSectionShown(bool shown)
{
    if (shown == sectionShown())
        return;
    if (shown) {
        const Anchor anchor = anchorBelow(true);
        m_section->show();
        show();
        keepStill(anchor);
        return;
    }
    if (m_scroller && isVisible() && pointerBelow(y())) {
        hold();
        return;
    }
    const Anchor anchor = anchorBelow(false);
    m_section->hide();
    hide();
    keepStill(anchor);
}

bool SteadySlot::eventFilter(QObject *watched, QEvent *event)
{
    // Leave reaches the view only when the pointer goes out of it, not when it moves onto a card inside.
    if (m_held && m_scroller && watched == m_scroller->viewport() && event->type() == QEvent::Leave)
        release();
    return QWidget::eventFilter(watched, event);
}

void SteadySlot::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The page went away: nobody is looking, the room goes at once.
    release();
}

SteadySlot::Anchor SteadySlot::anchorBelow(bool pointer) const
{
    QWidget *column = parentWidget();
    if (!m_scroller || !column || !column->isVisible() || m_scroller->widget() != column)
        return {};
    QWidget *below = nextShown();
    if (!below)
        return {};
    const int top = topInColumn();
    const int viewTop = -column->y();
    if (!(viewTop > top || (pointer && pointerBelow(top))))
        return {};
    return {below, below->mapTo(m_scroller->viewport(), QPoint()).y()};
}

bool SteadySlot::pointerBelow(int top) const
{
    if (!m_scroller || !parentWidget())
        return false;
    // Over the view itself, not over a window or a menu in front of it.
    const QPoint at = QCursor::pos();
    const QWidget *view = m_scroller->viewport();
    const QWidget *under = QApplication::widgetAt(at);
    if (!under || !(under == view || view->isAncestorOf(under)))
        return false;
    return parentWidget()->mapFromGlobal(at).y() >= top;
}

int SteadySlot::topInColumn() const
{
    if (!isHidden())
        return y();
    // A hidden slot shows where the next shown section is now, and pushes it down.
    const QWidget *below = nextShown();
    return below ? below->y() : INT_MAX;
}

QWidget *SteadySlot::nextShown() const
{
    const auto *column = parentWidget() ? qobject_cast<QBoxLayout *>(parentWidget()->layout()) : nullptr;
    if (!column)
        return nullptr;
    for (int i = column->indexOf(this) + 1; i > 0 && i < column->count(); ++i) {
        QWidget *widget = column->itemAt(i)->widget();
        if (widget && !widget->isHidden())
            return widget;
    }
    return nullptr;
}

void SteadySlot::keepStill(const Anchor &anchor)
{
    if (!anchor.widget || !m_scroller)
        return;
    // The column and the scroll area take their new sizes now, before anything is painted, so the view is
    // moved in the same frame as the section.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!anchor.widget)
        return;
    QScrollBar *bar = m_scroller->verticalScrollBar();
    bar->setValue(bar->value() + anchor.widget->mapTo(m_scroller->viewport(), QPoint()).y() - anchor.viewY);
}

void SteadySlot::hold()
{
    m_held = true;
    setMinimumHeight(height());
    m_section->hide();
    m_scroller->viewport()->installEventFilter(this);
}

void SteadySlot::release()
{
    if (!m_held)
        return;
    m_held = false;
    if (m_scroller)
        m_scroller->viewport()->removeEventFilter(this);
    const Anchor anchor = anchorBelow(false);
    setMinimumHeight(0);
    if (m_section->isHidden())
        hide();
    keepStill(anchor);
}

} // namespace tavo
