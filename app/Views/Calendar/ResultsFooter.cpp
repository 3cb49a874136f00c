/*
 * Lists the channels' results in a row after a fixed heading and keeps their widgets from one
 * update to the next. The constructor makes only the heading and a stretch, so rows first appear
 * with refresh(), which drops those of channels that are gone, then fills and places the rest in
 * the store's order. Within a row the labels are made once, and set() only changes their texts and
 * which of them show.
 */
#include "ResultsFooter.h"

#include "AppModel.h"
#include "CalendarTexts.h"
#include "LiftLabel.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QSet>

namespace tavo {

namespace {

ThemedLabel *line(const QFont &font, Foreground foreground, QWidget *parent)
{
    auto *label = new ThemedLabel(QString(), font, foreground, parent);
    label->setWordWrap(false);
    return label;
}

} // namespace

// ---- ChannelResult

ChannelResult::ChannelResult(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_name = line(Font::system(12, QFont::DemiBold), Foreground::Primary, this);
    m_none = line(Font::system(11), Foreground::Tertiary, this);
    m_none->setText(QStringLiteral("no results yet"));
    m_lift = new LiftLabel(std::nullopt, 12, this);
    m_typical = line(Font::withTabularDigits(Font::system(12)), Foreground::Secondary, this);
    m_tooFew = line(Font::system(11), Foreground::Tertiary, this);
    m_tooFew->setText(QStringLiteral("too few to say"));
    for (QWidget *part :
         {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_none), static_cast<QWidget *>(m_lift),
          static_cast<QWidget *>(m_typical), static_cast<QWidget *>(m_tooFew)}) {
        // A long channel name gives way and ends in "…"; the short texts after it keep their room.
        if (part != m_name)
            part->setSizePolicy(QSizePolicy::Fixed, part->sizePolicy().verticalPolicy());
        row->addWidget(part, 0, Qt::AlignVCenter);
    }
}

void ChannelResult::set(const QString &name, const std::optional<ChannelLift> &lift)
{
    m_name->setText(name);
    // "no results yet" and the lift with its typical text exclude each other. The labels hidden
    // here may keep old texts, which text() leaves out.
    m_none->setVisible(!lift);
    m_lift->setVisible(lift.has_value());
    m_typical->setVisible(lift.has_value());
    m_tooFew->setVisible(lift && CalendarTexts::tooFewToSay(lift->clips));
    if (lift) {
        m_lift->setLift(lift->lift);
        m_typical->setText(CalendarTexts::typicalText(lift->clips));
    }
    // Comes last, because text() reads the labels' visibility and wording as set above.
    setAccessibleName(text());
}

QString ChannelResult::text() const
{
    QStringList parts;
    for (const QLabel *part : {static_cast<const QLabel *>(m_name), static_cast<const QLabel *>(m_none),
                               static_cast<const QLabel *>(m_lift), static_cast<const QLabel *>(m_typical),
                               static_cast<const QLabel *>(m_tooFew)}) {
        // isHidden() tells what set() chose for the label itself; isVisible() would be false for
        // every part while the window is not shown, and the name would come out empty.
        if (!part->isHidden())
            parts.append(part->text());
    }
    return parts.join(u' ');
}

// ---- ResultsFooter

ResultsFooter::ResultsFooter(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("resultsFooter"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 4, 0, 0);
    m_layout->setSpacing(16);
    auto *heading = new Eyebrow(QStringLiteral("Last 28 days"), std::nullopt, this);
    // The heading keeps its room; the channels' names give way.
    heading->setSizePolicy(QSizePolicy::Fixed, heading->sizePolicy().verticalPolicy());
    m_layout->addWidget(heading, 0, Qt::AlignVCenter);
    m_layout->addStretch(1);
}

void ResultsFooter::refresh()
{
    const QList<Channel> channels = m_store.channels();
    QSet<QString> kept;
    for (const Channel &channel : channels)
        kept.insert(channel.id);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        KeyedRemoval::remove(it.value());
        it = m_rows.erase(it);
    }
    m_order.clear();
    int index = 1; // after the label
    for (const Channel &channel : channels) {
        // A repeated id is passed over: it would fill the same row twice and move it past its
        // place.
        if (m_order.contains(channel.id))
            continue;
        m_order.append(channel.id);
        ChannelResult *row = m_rows.value(channel.id);
        if (!row) {
            row = new ChannelResult(this);
            m_rows.insert(channel.id, row);
        }
        // The 28 days asked for here must match the heading's "Last 28 days".
        row->set(CalendarTexts::channelName(channel), m_store.recentLift(channel, 28));
        // A new row has index -1 and so is always inserted. When channels A, B become B, A, B is
        // found at 2 instead of 1 and moved; A then already stands at 2 and stays.
        if (m_layout->indexOf(row) != index) {
            m_layout->removeWidget(row);
            m_layout->insertWidget(index, row, 0, Qt::AlignVCenter);
        }
        // A child added to a parent that is already on screen stays hidden until it is shown.
        row->show();
        ++index;
    }
}

} // namespace tavo
