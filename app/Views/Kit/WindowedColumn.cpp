#include "WindowedColumn.h"

#include "KeyedRemoval.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace tavo {

namespace {

// The least height a row not yet made counts at: however small the made rows were, the part on screen asks
// for a bounded number of rows.
constexpr int kLeastRowHeight = 8;

int screenHeight(const QWidget *widget)
{
    const QScreen *screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? std::max(600, screen->availableGeometry().height()) : 1000;
}

} // namespace

WindowedColumn::WindowedColumn(int spacing, Make make, Update update, QWidget *parent)
    : QWidget(parent), m_spacing(spacing), m_make(std::move(make)), m_update(std::move(update))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_tops.append(0);
}

void WindowedColumn::setKeys(const QStringList &keys)
{
    // A revision mostly leaves the keys as they were: the index of thousands stays.
    if (keys != m_keys) {
        m_keys = keys;
        m_indexOf.clear();
        m_indexOf.reserve(keys.size());
        for (qsizetype i = 0; i < keys.size(); ++i)
            m_indexOf.insert(keys[i], i);
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        const auto found = m_indexOf.constFind(it.key());
        if (found == m_indexOf.cend()) {
            // It may be the row whose button's click led here.
            KeyedRemoval::remove(it.value());
            m_heights.remove(it.key());
            it = m_rows.erase(it);
            continue;
        }
        m_update(it.value(), *found);
        ++it;
    }
    place();
}

QList<QWidget *> WindowedColumn::madeRows() const
{
    // Hidden, or shown but not laid out yet (its place on screen is not known): the rows from the top.
    if ((m_stale && !isVisible()) || (m_unsettled && isVisible())) {
        auto *self = const_cast<WindowedColumn *>(this);
        self->m_asked = true;
        self->place();
        self->m_asked = false;
    }
    QList<std::pair<qsizetype, QWidget *>> made;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        made.append({m_indexOf.value(it.key()), it.value()});
    std::sort(made.begin(), made.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QWidget *> rows;
    for (const auto &[index, row] : made)
        rows.append(row);
    return rows;
}

QSize WindowedColumn::sizeHint() const
{
    return {m_widthHint, m_tops.last()};
}

QSize WindowedColumn::minimumSizeHint() const
{
    return sizeHint();
}

bool WindowedColumn::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        findScroller();
        // Shown, it has yet to be laid out where it goes: rows made now would be made for a place it is not
        // at. The layouts asked for before this come first, then the rows for where they put it.
        m_unsettled = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        break;
    case QEvent::LayoutRequest: // laid out since shown, or a made row asks for another size
        m_unsettled = false;
        place();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void WindowedColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_unsettled = false;
    place();
}

bool WindowedColumn::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && watched->isWidgetType() &&
        m_scroller &&
        (watched == m_scroller->viewport() || static_cast<QWidget *>(watched)->isAncestorOf(this))) {
        m_unsettled = false;
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void WindowedColumn::findScroller()
{
    QAbstractScrollArea *found = nullptr;
    for (QWidget *w = parentWidget(); w && !found; w = w->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w);
        if (area && area->viewport()->isAncestorOf(this))
            found = area;
    }
    if (m_scroller) {
        disconnect(m_scroller->verticalScrollBar(), nullptr, this, nullptr);
        m_scroller->viewport()->removeEventFilter(this);
    }
    for (const QPointer<QWidget> &w : std::as_const(m_between)) {
        if (w)
            w->removeEventFilter(this);
    }
    m_between.clear();
    m_scroller = found;
    if (!found)
        return;
    found->viewport()->installEventFilter(this);
    connect(found->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        m_unsettled = false;
        place();
    });
    for (QWidget *w = parentWidget(); w && w != found->viewport(); w = w->parentWidget()) {
        w->installEventFilter(this);
        m_between.append(w);
    }
}

int WindowedColumn::measure(QWidget *row) const
{
    const int w = width();
    int h = w > 0 && row->hasHeightForWidth() ? row->heightForWidth(w) : -1;
    if (h < 0)
        h = row->sizeHint().height();
    return std::max(h, row->minimumSizeHint().height());
}

int WindowedColumn::heightOf(qsizetype index) const
{
    return m_heights.value(m_keys[index], std::max(m_typical, kLeastRowHeight));
}

void WindowedColumn::layOutTops()
{
    m_tops.resize(m_keys.size() + 1);
    int top = 0;
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        m_tops[i] = top;
        top += heightOf(i) + (i + 1 < m_keys.size() ? m_spacing : 0);
    }
    m_tops[m_keys.size()] = top;
}

void WindowedColumn::place()
{
    if (m_placing)
        return;
    m_placing = true;
    const int oldHeight = m_tops.last();
    if (width() != m_measuredWidth) {
        m_heights.clear();
        m_measuredWidth = width();
    }

    // A hidden column makes nothing: a page put away costs a revision no rows.
    m_stale = !isVisible() && !m_asked;
    if (m_stale) {
        layOutTops();
        m_placing = false;
        if (m_tops.last() != oldHeight)
            updateGeometry();
        return;
    }
    // The part to make rows for: the viewport's, and a quarter of it above and below, so a scroll by a
    // wheel's step finds its rows made.
    int from = 0;
    int to = screenHeight(this);
    if (m_scroller && isVisible() && !m_asked) {
        const QWidget *viewport = m_scroller->viewport();
        const int origin = mapFrom(viewport, QPoint(0, 0)).y();
        from = origin - viewport->height() / 4;
        to = origin + viewport->height() + viewport->height() / 4;
    }

    QWidget *focus = QApplication::focusWidget();
    for (int pass = 0; pass < 3; ++pass) {
        if (m_typical <= 0 && !m_keys.isEmpty()) {
            // The first row made tells how tall the others are likely to be.
            QWidget *row = m_rows.value(m_keys.first());
            if (!row) {
                row = m_make(0, this);
                m_rows.insert(m_keys.first(), row);
            }
            m_typical = measure(row);
        }
        layOutTops();
        const auto firstAt = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, from);
        const qsizetype first = std::max<qsizetype>(0, firstAt - m_tops.cbegin() - 1);
        const qsizetype end =
            std::lower_bound(m_tops.cbegin() + first, m_tops.cend() - 1, std::max(from, to)) -
            m_tops.cbegin();

        for (auto it = m_rows.begin(); it != m_rows.end();) {
            const qsizetype index = m_indexOf.value(it.key(), -1);
            const bool held = focus && (it.value() == focus || it.value()->isAncestorOf(focus));
            if ((index >= first && index < end) || held) {
                ++it;
                continue;
            }
            KeyedRemoval::remove(it.value());
            it = m_rows.erase(it);
        }
        bool changed = false;
        for (qsizetype i = first; i < end; ++i) {
            const QString &key = m_keys[i];
            QWidget *row = m_rows.value(key);
            if (!row) {
                row = m_make(i, this);
                m_rows.insert(key, row);
            }
            const int h = measure(row);
            if (m_heights.value(key, -1) != h) {
                m_heights.insert(key, h);
                m_typical = h;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    layOutTops();

    int widest = 0;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const qsizetype index = m_indexOf.value(it.key());
        QWidget *row = it.value();
        widest = std::max(widest, row->minimumSizeHint().width());
        const QRect place(0, m_tops[index], width(), heightOf(index));
        if (row->geometry() != place)
            row->setGeometry(place);
        if (row->isHidden())
            row->show();
    }
    const bool grew = widest > m_widthHint;
    m_widthHint = std::max(m_widthHint, widest);
    m_placing = false;
    if (grew || m_tops.last() != oldHeight)
        updateGeometry();
}

} // namespace tavo
