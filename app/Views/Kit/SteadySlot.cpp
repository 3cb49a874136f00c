#include "SteadySlot.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace tavo {

namespace {

// Activates the layouts of `widget` and of the shown widgets inside it, the inner ones first: each one's
// activation tells the layout around it that its sizes changed, as the deferred layout passes would.
void layOutWithin(QWidget *widget)
{
    for (QObject *child : widget->children()) {
        if (!child->isWidgetType())
            continue;
        auto *inner = static_cast<QWidget *>(child);
        if (!inner->isHidden() && !inner->isWindow())
            layOutWithin(inner);
    }
    if (QLayout *layout = widget->layout())
        layout->activate();
}

} // namespace

SteadySlot::SteadySlot(QWidget *section, QScrollArea *scroller, QWidget *parent)
    : QWidget(parent), m_section(section), m_scroller(scroller)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_section->setParent(this);
    column->addWidget(m_section);
    m_section->hide();
    hide();
}

void SteadySlot::setSectionShown(bool shown)
{
    if (shown == sectionShown())
        return;
    // Where the anchor is, read from the page as it is laid out now: the snapshot that brings or takes the
    // section may have changed other sections too.
    layOutPage();
    const Anchor anchor = anchorBelow();
    m_section->setVisible(shown);
    setVisible(shown);
    layOutPage();
    keepStill(anchor);
}

SteadySlot::Anchor SteadySlot::anchorBelow() const
{
    if (!onShownPage())
        return {};
    QWidget *column = parentWidget();
    const QList<QWidget *> below = shownBelow();
    if (below.isEmpty())
        return {};
    QWidget *anchor = nullptr;
    if (const std::optional<int> pointer = pointerInColumn()) {
        // Where the slot is, or where it comes in.
        const int top = isHidden() ? below.first()->y() : y();
        // The pointer above the slot: what it points at does not move.
        if (*pointer < top)
            return {};
        anchor = below.last();
        for (QWidget *widget : below) {
            if (widget->geometry().bottom() >= *pointer) {
                anchor = widget;
                break;
            }
        }
    } else {
        // The first part below the slot that reaches into the view; none when the view ends above them all.
        const int viewTop = -column->y();
        const int viewBottom = viewTop + m_scroller->viewport()->height();
        for (QWidget *widget : below) {
            if (widget->geometry().bottom() >= viewTop) {
                if (widget->y() < viewBottom)
                    anchor = widget;
                break;
            }
        }
    }
    if (!anchor)
        return {};
    return {anchor, anchor->mapTo(m_scroller->viewport(), QPoint()).y()};
}

std::optional<int> SteadySlot::pointerInColumn() const
{
    QWidget *column = parentWidget();
    if (!m_scroller || !column)
        return std::nullopt;
    // Over the view itself, not over a window or a menu in front of it.
    const QPoint at = QCursor::pos();
    const QWidget *view = m_scroller->viewport();
    const QWidget *under = QApplication::widgetAt(at);
    if (!under || !(under == view || view->isAncestorOf(under)))
        return std::nullopt;
    return column->mapFromGlobal(at).y();
}

QList<QWidget *> SteadySlot::shownBelow() const
{
    QList<QWidget *> out;
    const auto *column = parentWidget() ? qobject_cast<QBoxLayout *>(parentWidget()->layout()) : nullptr;
    if (!column)
        return out;
    const int from = column->indexOf(this);
    if (from < 0)
        return out;
    for (int i = from + 1; i < column->count(); ++i) {
        QWidget *widget = column->itemAt(i)->widget();
        if (widget && !widget->isHidden())
            out.append(widget);
    }
    return out;
}

bool SteadySlot::onShownPage() const
{
    const QWidget *column = parentWidget();
    return m_scroller && column && column->isVisible() && m_scroller->widget() == column;
}

void SteadySlot::layOutPage()
{
    if (!onShownPage())
        return;
    // The page alone takes its size now, before anything is painted, so that the view moves in the same
    // frame as the section: its layouts settle from the innermost out (a layout reads the sizes of the ones
    // inside it, a wrapped text's height among them), and the scroll area sizes the column and its scroll
    // range to them. Nothing else of the application is laid out here.
    layOutWithin(parentWidget());
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroller, &request);
}

void SteadySlot::keepStill(const Anchor &anchor)
{
    if (!anchor.widget || !onShownPage())
        return;
    QScrollBar *bar = m_scroller->verticalScrollBar();
    bar->setValue(bar->value() + anchor.widget->mapTo(m_scroller->viewport(), QPoint()).y() - anchor.viewY);
}

} // namespace tavo
