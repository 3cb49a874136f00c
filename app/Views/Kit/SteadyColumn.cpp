#include "SteadyColumn.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tavo {

// The column's layout, which tells the column each time it has placed the sections: from a layout request,
// from Qt laying the column out at once as something in it is shown, or from the column's own resizing.
class SteadyColumn::Layout : public QVBoxLayout {
public:
    explicit Layout(SteadyColumn *column) : QVBoxLayout(column), m_column(column) {}

    void setGeometry(const QRect &rect) override
    {
        QVBoxLayout::setGeometry(rect);
        m_column->placed();
    }

private:
    SteadyColumn *m_column;
};

SteadyColumn::SteadyColumn(QScrollArea *scroller, QWidget *parent)
    : QWidget(parent), m_scroller(scroller), m_sections(new Layout(this))
{
}

QVBoxLayout *SteadyColumn::sections() const
{
    return m_sections;
}

bool SteadyColumn::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
        // Laid out for a new width, or shown after a time hidden: the sections' places start afresh.
        remember();
        break;
    default:
        break;
    }
    return handled;
}

void SteadyColumn::remember()
{
    m_shown.clear();
    for (QObject *child : children()) {
        if (!child->isWidgetType())
            continue;
        auto *widget = static_cast<QWidget *>(child);
        if (!widget->isHidden() && !widget->isWindow())
            m_shown.append({widget, widget->geometry()});
    }
    std::sort(m_shown.begin(), m_shown.end(),
              [](const Shown &a, const Shown &b) { return a.place.top() < b.place.top(); });
    m_width = width();
}

void SteadyColumn::placed()
{
    if (m_settling)
        return;
    // Laid out for a new width, or while not shown: the sections' places start afresh.
    if (!isShownPage() || width() != m_width) {
        remember();
        return;
    }
    if (!unmoved())
        keepStill();
}

bool SteadyColumn::unmoved() const
{
    qsizetype shown = 0;
    for (QObject *child : children()) {
        if (!child->isWidgetType())
            continue;
        const auto *widget = static_cast<QWidget *>(child);
        if (widget->isHidden() || widget->isWindow())
            continue;
        ++shown;
        const auto was = std::find_if(m_shown.cbegin(), m_shown.cend(),
                                      [&](const Shown &s) { return s.widget == widget; });
        if (was == m_shown.cend() || was->place != widget->geometry())
            return false;
    }
    return shown == m_shown.size();
}

void SteadyColumn::keepStill()
{
    if (m_settling)
        return;
    if (!isShownPage()) {
        remember();
        return;
    }
    const int viewTop = -y();
    const std::optional<Anchor> held = anchor();
    // The scroll area gives the column its new size and the view its new range now, not in a later pass.
    m_settling = true;
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroller, &request);
    m_settling = false;
    if (held && held->widget)
        m_scroller->verticalScrollBar()->setValue(viewTop + held->widget->y() - held->top);
    remember();
}

std::optional<SteadyColumn::Anchor> SteadyColumn::anchor() const
{
    const int viewTop = -y();
    // At its top the view stays there: the title keeps its place, and what comes below pushes the rest down.
    if (viewTop <= 0 || m_shown.isEmpty())
        return std::nullopt;
    qsizetype index = -1;
    if (const std::optional<int> pointer = pointerInColumn()) {
        // The section under the pointer, or the next one when the pointer is between two.
        const auto under = std::find_if(m_shown.cbegin(), m_shown.cend(),
                                        [&](const Shown &s) { return s.place.bottom() >= *pointer; });
        index = under == m_shown.cend() ? m_shown.size() - 1 : under - m_shown.cbegin();
    } else {
        // The first section that reaches into the view.
        const int viewBottom = viewTop + m_scroller->viewport()->height();
        const auto first = std::find_if(m_shown.cbegin(), m_shown.cend(),
                                        [&](const Shown &s) { return s.place.bottom() >= viewTop; });
        if (first == m_shown.cend() || first->place.top() >= viewBottom)
            return std::nullopt;
        index = first - m_shown.cbegin();
    }
    for (qsizetype i = index; i < m_shown.size(); ++i) {
        const Shown &was = m_shown[i];
        // A section deleted meanwhile: the next one the view showed stands for it.
        if (!was.widget)
            continue;
        if (!was.widget->isHidden())
            return Anchor{was.place.top(), was.widget};
        // Gone from the page: what follows it now takes its place, a section that was shown before keeping
        // its own.
        QWidget *next = standIn(was.widget);
        if (!next)
            return std::nullopt;
        const auto known =
            std::find_if(m_shown.cbegin(), m_shown.cend(), [&](const Shown &s) { return s.widget == next; });
        return Anchor{known == m_shown.cend() ? was.place.top() : known->place.top(), next};
    }
    return std::nullopt;
}

QWidget *SteadyColumn::standIn(QWidget *gone) const
{
    const QLayout *column = layout();
    const int from = column ? column->indexOf(gone) : -1;
    if (from < 0)
        return nullptr;
    for (int i = from + 1; i < column->count(); ++i) {
        QWidget *widget = column->itemAt(i)->widget();
        if (widget && !widget->isHidden())
            return widget;
    }
    return nullptr;
}

std::optional<int> SteadyColumn::pointerInColumn() const
{
    // Over the view itself, not over a window or a menu in front of it.
    const QPoint at = QCursor::pos();
    const QWidget *view = m_scroller->viewport();
    const QWidget *under = QApplication::widgetAt(at);
    if (!under || !(under == view || view->isAncestorOf(under)))
        return std::nullopt;
    return mapFromGlobal(at).y();
}

bool SteadyColumn::isShownPage() const
{
    return m_scroller && isVisible() && m_scroller->widget() == this;
}

} // namespace tavo
