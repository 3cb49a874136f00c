#include "WindowedColumn.h"

#include "Accessibility.h"
#include "KeyedRemoval.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <mutex>

namespace tavo {

// A row not made, as a screen reader hears it: a list item at its index, with the row's name, off screen.
// It stands for its key's row while that row is not made; once made, the row's widget is the item.
class WindowedRowAccessible : public QAccessibleInterface {
public:
    WindowedRowAccessible(WindowedColumn *column, QString key) : m_column(column), m_key(std::move(key)) {}

    const QString &key() const { return m_key; }
    qsizetype index() const { return m_column ? m_column->m_indexOf.value(m_key, -1) : -1; }

    bool isValid() const override
    {
        const qsizetype at = index();
        return at >= 0 && !m_column->madeRow(at);
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_column && m_column->window() ? m_column->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        return m_column ? QAccessible::queryAccessibleInterface(m_column.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const qsizetype at = index();
        return t == QAccessible::Name && at >= 0 ? m_column->rowName(at) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const qsizetype at = index();
        if (at < 0)
            return {};
        const QRect place = m_column->rowRect(at);
        return QRect(m_column->mapToGlobal(place.topLeft()), place.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.offscreen = true;
        return s;
    }

private:
    QPointer<WindowedColumn> m_column;
    QString m_key;
};

// The column as a screen reader hears it: a list of every row, made or not, each at its index.
class WindowedColumnAccessible : public QAccessibleWidget {
public:
    explicit WindowedColumnAccessible(WindowedColumn *column) : QAccessibleWidget(column, QAccessible::List)
    {
    }
    ~WindowedColumnAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_standIns))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(column()->m_keys.size()); }

    QAccessibleInterface *child(int index) const override
    {
        const WindowedColumn *c = column();
        if (index < 0 || index >= c->m_keys.size())
            return nullptr;
        const QString &key = c->m_keys[index];
        if (QWidget *row = c->madeRow(index)) {
            // The row is its own item now: a stand-in kept for it would be a second one.
            if (const auto found = m_standIns.constFind(key); found != m_standIns.cend()) {
                QAccessible::deleteAccessibleInterface(*found);
                m_standIns.erase(found);
            }
            return QAccessible::queryAccessibleInterface(row);
        }
        if (const auto found = m_standIns.constFind(key); found != m_standIns.cend())
            return QAccessible::accessibleInterface(*found);
        forgetGoneKeys();
        auto *standIn = new WindowedRowAccessible(const_cast<WindowedColumn *>(c), key);
        m_standIns.insert(key, QAccessible::registerAccessibleInterface(standIn));
        return standIn;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (QObject *row = child->object())
            return int(column()->indexOfRow(row));
        for (auto it = m_standIns.cbegin(); it != m_standIns.cend(); ++it) {
            if (QAccessible::accessibleInterface(*it) == child)
                return int(static_cast<const WindowedRowAccessible *>(child)->index());
        }
        return -1;
    }

    // Only made rows are on screen: the others are not asked where they are, and no stand-in is made.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const WindowedColumn *c = column();
        const QPoint at = c->mapFromGlobal(QPoint(x, y));
        for (auto it = c->m_rows.cbegin(); it != c->m_rows.cend(); ++it) {
            if (it.value()->isVisible() && it.value()->geometry().contains(at))
                return QAccessible::queryAccessibleInterface(it.value());
        }
        return nullptr;
    }

private:
    WindowedColumn *column() const { return static_cast<WindowedColumn *>(widget()); }

    // Stand-ins of rows whose keys went are dropped once they outnumber the rows: a long session's lists
    // do not pile them up.
    void forgetGoneKeys() const
    {
        const WindowedColumn *c = column();
        if (m_standIns.size() <= 2 * c->m_keys.size() + 64)
            return;
        for (auto it = m_standIns.begin(); it != m_standIns.end();) {
            if (c->m_indexOf.contains(it.key())) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(*it);
            it = m_standIns.erase(it);
        }
    }

    mutable QHash<QString, QAccessible::Id> m_standIns;
};

namespace {

QAccessibleInterface *columnFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String(WindowedColumn::staticMetaObject.className()))
        return nullptr;
    auto *column = qobject_cast<WindowedColumn *>(object);
    return column ? new WindowedColumnAccessible(column) : nullptr;
}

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
    static std::once_flag factory;
    std::call_once(factory, [] { QAccessible::installFactory(columnFactory); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_tops.append(0);
}

void WindowedColumn::setRowName(Name name)
{
    m_name = std::move(name);
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        nameRow(it.value(), m_indexOf.value(it.key()));
}

QWidget *WindowedColumn::makeRow(qsizetype index)
{
    QWidget *row = m_make(index, this);
    Accessibility::setRole(row, QAccessible::ListItem);
    nameRow(row, index);
    m_rows.insert(m_keys[index], row);
    return row;
}

void WindowedColumn::nameRow(QWidget *row, qsizetype index) const
{
    // A new list comes many times a second and mostly names its rows as before: a name set again would
    // be told to a screen reader again.
    const QString name = rowName(index);
    if (row->accessibleName() != name)
        row->setAccessibleName(name);
}

QWidget *WindowedColumn::madeRow(qsizetype index) const
{
    return index >= 0 && index < m_keys.size() ? m_rows.value(m_keys[index]) : nullptr;
}

qsizetype WindowedColumn::indexOfRow(const QObject *row) const
{
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (it.value() == row)
            return m_indexOf.value(it.key(), -1);
    }
    return -1;
}

QString WindowedColumn::rowName(qsizetype index) const
{
    return m_name && index >= 0 && index < m_keys.size() ? m_name(index) : QString();
}

QRect WindowedColumn::rowRect(qsizetype index) const
{
    if (index < 0 || index + 1 >= m_tops.size())
        return {};
    return QRect(0, m_tops[index], width(), heightOf(index));
}

void WindowedColumn::tellRowsChanged()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

void WindowedColumn::setKeys(const QStringList &keys)
{
    // A revision mostly leaves the keys as they were: the index of thousands stays.
    const bool changed = keys != m_keys;
    if (changed) {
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
        nameRow(it.value(), *found);
        ++it;
    }
    place();
    if (changed)
        tellRowsChanged();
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
            if (!row)
                row = makeRow(0);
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
            if (!row)
                row = makeRow(i);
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
