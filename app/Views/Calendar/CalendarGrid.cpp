#include "CalendarGrid.h"

#include "AppModel.h"
#include "CalendarDrag.h"
#include "CalendarTexts.h"
#include "SlotCell.h"
#include "Views/Icons.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/ThemedLabel.h"
#include "Week.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QtMath>

namespace tavo {

namespace {

QString cellKey(const QString &channelId, int day, const QString &slot)
{
    return channelId + u'/' + QString::number(day) + u'/' + slot;
}

ThemedLabel *oneLine(const QFont &font, Foreground foreground, QWidget *parent)
{
    auto *label = new ThemedLabel(QString(), font, foreground, parent);
    label->setWordWrap(false);
    return label;
}

} // namespace

// The day's number: plain, or on the accent capsule for today.
class DayNumber : public QWidget {
public:
    explicit DayNumber(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void set(const QString &text, bool today)
    {
        m_text = text;
        m_today = today;
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        const int w = qCeil(fm.horizontalAdvance(m_text)) + (m_today ? 10 : 0);
        return {qMax(m_today ? 20 : 0, w), qMax(20, qCeil(fm.height()))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_today) {
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            p.fillPath(capsule, Palette::mark.resolved(this));
            p.setPen(Palette::ink.resolved(this));
        } else {
            p.setPen(Palette::primary(this));
        }
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    bool m_today = false;
};

// ---- DayHeader

DayHeader::DayHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dayHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 0, 0);
    row->setSpacing(5);
    QFont weekdayFont = Font::eyebrow();
    weekdayFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    m_weekdayFont = weekdayFont;
    m_weekday = oneLine(weekdayFont, Foreground::Secondary, this);
    // The seven days share what the smallest window leaves them: the weekday shrinks, then shortens, before
    // the days do not fit, and its whole name stays in the tooltip.
    m_weekday->setMinimumWidth(1);
    row->addWidget(m_weekday, 0, Qt::AlignVCenter);
    m_number = new DayNumber(this);
    m_number->setFont(Font::withTabularDigits(Font::system(12, QFont::Bold)));
    // The number takes what is left, at the leading edge: a stretch after it would cost one more spacing
    // that the weekday's room (fitWeekday()) does not count.
    row->addWidget(m_number, 1, Qt::AlignLeading | Qt::AlignVCenter);
    Accessibility::hide(m_weekday);
    Accessibility::hide(m_number);
    Accessibility::setRole(this, QAccessible::ColumnHeader);
}

void DayHeader::setDay(const QString &day, bool today)
{
    const Week::DayParts parts = Week::dayParts(day);
    const bool changed = m_today != today || m_weekday->text() != parts.weekday.toUpper();
    m_today = today;
    m_weekday->setText(parts.weekday.toUpper());
    m_weekday->setForeground(today ? Foreground::Primary : Foreground::Secondary);
    m_number->set(parts.day, today);
    setAccessibleName((today ? QStringLiteral("Today, ") : QString()) + parts.weekday + u' ' + parts.day);
    fitWeekday();
    if (changed)
        updateGeometry();
}

void DayHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitWeekday();
}

namespace {
// How far a weekday shrinks, letters spaced as drawn, where its column is narrow; then how far one that still
// does not fit shrinks on with its letters closed up, before it is shortened. Any day's may need the second
// step, but today's needs it most: its number stands on a capsule, and on the smallest window a wide
// weekday ("WED", "MON") beside a two-digit date on it needs about 0.6.
constexpr qreal kLeastSpacedScale = 0.85;
constexpr qreal kLeastClosedUpScale = 0.55;
} // namespace

void DayHeader::fitWeekday()
{
    const auto *row = static_cast<QHBoxLayout *>(layout());
    const int room = width() - row->contentsMargins().left() - row->spacing() - m_number->sizeHint().width();
    const qreal full = QFontMetricsF(m_weekdayFont).horizontalAdvance(m_weekday->text());
    QFont font = m_weekdayFont;
    if (full > room && full > 0) {
        font.setPointSizeF(m_weekdayFont.pointSizeF() * qMax(kLeastSpacedScale, room / full));
        // Still too wide (today's, most often, beside its capsule): the letters close up, then shrink on,
        // before the name is shortened. Measured as the label shortens it, in whole pixels.
        const QString weekday = m_weekday->text();
        const auto fits = [&](const QFont &f) { return QFontMetrics(f).horizontalAdvance(weekday) <= room; };
        if (!fits(font)) {
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
            const qreal least = m_weekdayFont.pointSizeF() * kLeastClosedUpScale;
            while (!fits(font) && font.pointSizeF() > least)
                font.setPointSizeF(qMax(least, font.pointSizeF() - 0.25));
        }
    }
    if (font != m_weekday->font())
        m_weekday->setFont(font);
}

QString DayHeader::shownWeekday() const
{
    return m_weekday->shownText();
}

QString DayHeader::weekdayText() const
{
    return m_weekday->text();
}

QString DayHeader::numberText() const
{
    return m_number->text();
}

// ---- ChannelRowLabel

ChannelRowLabel::ChannelRowLabel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("channelRowLabel"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 6, 0, 0);
    row->setSpacing(8);
    m_symbol = new SymbolView(QStringLiteral("play.rectangle"), 12, Foreground(Palette::markText), this);
    m_symbol->setWeight(QFont::DemiBold);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_name = oneLine(Font::system(13.5, QFont::DemiBold), Foreground::Primary, this);
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    m_role = oneLine(Font::system(11), Foreground::Tertiary, this);
    row->addWidget(m_role, 0, Qt::AlignVCenter);
    m_reconnect = oneLine(Font::system(11), Foreground(Palette::stop), this);
    m_reconnect->setText(QStringLiteral("needs reconnecting"));
    row->addWidget(m_reconnect, 0, Qt::AlignVCenter);
    m_zone = oneLine(Font::system(11), Foreground::Tertiary, this);
    row->addWidget(m_zone, 0, Qt::AlignVCenter);
    row->addStretch(1);
    Accessibility::hide(m_symbol);
}

void ChannelRowLabel::setChannel(const Channel &channel)
{
    m_symbol->setSymbol(CalendarTexts::platformSymbol(channel.platform));
    m_name->setText(CalendarTexts::channelName(channel));
    m_role->setText(channel.role);
    m_role->setVisible(channel.role != u"main");
    m_reconnect->setVisible(channel.needsReconnect());
    m_zone->setText(CalendarTexts::zoneLabel(channel.schedule.timezone));
}

QStringList ChannelRowLabel::texts() const
{
    QStringList out;
    for (const ThemedLabel *label : {m_name, m_role, m_reconnect, m_zone}) {
        if (!label->isHidden() && !label->text().isEmpty())
            out.append(label->text());
    }
    return out;
}

// ---- CalendarGrid

CalendarGrid::CalendarGrid(AppModel &store, CalendarDrag *drag, QWidget *parent)
    : QWidget(parent), m_store(store), m_drag(drag)
{
    setObjectName(QStringLiteral("calendarGrid"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(kGap);
    m_grid->setVerticalSpacing(kGap);
}

QList<QString> CalendarGrid::rows(const Channel &channel)
{
    // Rows are told apart by their slot text: a slot listed twice is one row.
    QList<QString> out;
    for (const QString &slot : PlanCalendar::channelSlots(channel)) {
        if (!out.contains(slot))
            out.append(slot);
    }
    return out;
}

void CalendarGrid::build(const Layout &layout)
{
    for (QWidget *part : std::as_const(m_parts)) {
        KeyedRemoval::remove(part);
    }
    m_parts.clear();
    m_days.clear();
    m_labels.clear();
    m_slotLabels.clear();
    m_cells.clear();
    for (int column = 0; column < m_grid->columnCount(); ++column) {
        m_grid->setColumnStretch(column, 0);
        m_grid->setColumnMinimumWidth(column, 0);
    }

    auto *spacer = new QWidget(this);
    spacer->setFixedSize(kLabelWidth, 1);
    m_grid->addWidget(spacer, 0, 0);
    m_parts.append(spacer);
    m_grid->setColumnMinimumWidth(0, kLabelWidth);
    const int days = layout.hasDays ? 7 : 0;
    for (int day = 0; day < days; ++day) {
        auto *header = new DayHeader(this);
        // The days share the width by their stretch alone, never by what their texts ask: a day with a post
        // or a longer name is as wide as the others, in a cramped window too (see evenColumns()).
        header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_grid->addWidget(header, 0, day + 1);
        m_grid->setColumnStretch(day + 1, 1);
        m_days.append(header);
        m_parts.append(header);
    }
    int row = 1;
    for (const auto &[channelId, slots] : layout.channels) {
        auto *label = new ChannelRowLabel(this);
        m_grid->addWidget(label, row++, 0, 1, days + 1);
        m_labels.insert(channelId, label);
        m_parts.append(label);
        for (const QString &slot : slots) {
            auto *time = new ThemedLabel(Week::timeLabel(slot),
                                         Font::withTabularDigits(Font::system(12, QFont::Medium)),
                                         Foreground::Secondary, this);
            time->setWordWrap(false);
            time->setFixedWidth(kLabelWidth);
            time->setContentsMargins(2, 8, 0, 0);
            time->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            m_grid->addWidget(time, row, 0, Qt::AlignTop);
            m_slotLabels[channelId].append(time);
            m_parts.append(time);
            for (int day = 0; day < days; ++day) {
                auto *cell = new SlotCell(m_store, m_drag, this);
                cell->setSizePolicy(QSizePolicy::Ignored, cell->sizePolicy().verticalPolicy());
                m_grid->addWidget(cell, row, day + 1);
                m_cells.insert(cellKey(channelId, day, slot), cell);
                m_parts.append(cell);
            }
            ++row;
        }
    }
    m_built = layout;
}

void CalendarGrid::setWeek(const QString &week, const std::optional<PostingPlan> &plan)
{
    const QList<QString> days = Week::days(week);
    const QList<Channel> channels = m_store.channels();
    Layout layout;
    layout.hasDays = days.size() == 7;
    QSet<QString> seen;
    for (const Channel &channel : channels) {
        if (seen.contains(channel.id))
            continue;
        seen.insert(channel.id);
        layout.channels.append({channel.id, rows(channel)});
    }
    if (!m_built || !(*m_built == layout))
        build(layout);

    const QString today = Week::day(QDateTime::currentDateTime());
    for (qsizetype i = 0; i < m_days.size() && i < days.size(); ++i)
        m_days[i]->setDay(days[i], days[i] == today);

    // The week's posts grouped once by cell, each group in the store's order.
    QHash<QString, QList<CalendarEntry>> groups;
    for (const CalendarEntry &entry : m_store.entries(week)) {
        if (const std::optional<CalendarCell> cell = m_store.cell(entry, week))
            groups[cellKey(entry.channelId, cell->day, cell->slot)].append(entry);
    }
    const bool editable = plan && plan->status == u"proposed";
    for (const Channel &channel : channels) {
        if (ChannelRowLabel *label = m_labels.value(channel.id))
            label->setChannel(channel);
        for (const QString &slot : rows(channel)) {
            for (int day = 0; day < int(days.size()) && layout.hasDays; ++day) {
                const QString key = cellKey(channel.id, day, slot);
                if (SlotCell *cell = m_cells.value(key)) {
                    const bool past = days[day] != today && days[day] < today;
                    cell->setState(channel, day, slot, past, groups.value(key), editable);
                }
            }
        }
    }
    evenColumns();
}

void CalendarGrid::evenColumns()
{
    // The days share the width equally down to the narrowest window: each column's least width is that of
    // the widest day's header or cell, so a day with a post or a longer name is no wider than the others.
    int least = 0;
    for (const DayHeader *header : std::as_const(m_days))
        least = qMax(least, header->minimumSizeHint().width());
    for (const SlotCell *cell : std::as_const(m_cells))
        least = qMax(least, cell->minimumSizeHint().width());
    for (qsizetype day = 0; day < m_days.size(); ++day) {
        if (m_grid->columnMinimumWidth(int(day) + 1) != least)
            m_grid->setColumnMinimumWidth(int(day) + 1, least);
    }
}

SlotCell *CalendarGrid::cell(const QString &channelId, int day, const QString &slot) const
{
    return m_cells.value(cellKey(channelId, day, slot));
}

QStringList CalendarGrid::slotLabels(const QString &channelId) const
{
    QStringList out;
    for (const ThemedLabel *label : m_slotLabels.value(channelId))
        out.append(label->text());
    return out;
}

} // namespace tavo
