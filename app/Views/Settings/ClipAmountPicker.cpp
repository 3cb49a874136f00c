/*
 * Clicks on the count and length tiles are written into the client's Strategy, and the tiles are
 * drawn from that same record. A click handler only edits the holder; the holder's changed signal
 * runs refresh, which sets the selection and the note, so edits made elsewhere show up the same
 * way. The length tiles are built once from presets, while the count tiles are rebuilt when the
 * list from counts differs from m_shownCounts.
 */
#include "ClipAmountPicker.h"

#include "SettingsKit.h"
#include "Views/Kit/FieldLabel.h"
#include "Views/Kit/ThemedLabel.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace tavo {

namespace {

// Keep this in ascending order: counts returns it as it stands when it already holds the current
// value.
const QList<qint64> kBaseCounts{3, 5, 8, 10};

} // namespace

// The order here is the order of the length tiles, and refresh pairs the two by index. The detail
// text is written by hand, so it has to be changed together with the bounds: "1–3 min" stands for
// 60 and 180.
const QList<ClipAmountPicker::LengthPreset> &ClipAmountPicker::presets()
{
    static const QList<LengthPreset> list{
        {QStringLiteral("Quick"), QStringLiteral("15–30 s"), 15, 30},
        {QStringLiteral("Standard"), QStringLiteral("30–90 s"), 30, 90},
        {QStringLiteral("Long"), QStringLiteral("1–3 min"), 60, 180},
    };
    return list;
}

// A stored 7 gives 3, 5, 7, 8, 10, so the current value has a tile to select even when it is not a
// base count. Values outside the base range are added too: 12 lands at the end.
QList<qint64> ClipAmountPicker::counts(qint64 maxClips)
{
    if (kBaseCounts.contains(maxClips))
        return kBaseCounts;
    QList<qint64> list = kBaseCounts;
    list.append(maxClips);
    std::sort(list.begin(), list.end());
    return list;
}

// Both bounds must be equal: 30 to 90 is "Standard", while 30 to 80 matches nothing and gets the
// note from lengthNote.
std::optional<ClipAmountPicker::LengthPreset> ClipAmountPicker::matchingPreset(const Strategy &strategy)
{
    for (const LengthPreset &preset : presets()) {
        if (preset.min == strategy.minS && preset.max == strategy.maxS)
            return preset;
    }
    return std::nullopt;
}

std::optional<QString> ClipAmountPicker::lengthNote(const Strategy &strategy)
{
    if (matchingPreset(strategy))
        return std::nullopt;
    return QStringLiteral("Set to %1–%2 seconds under More options.").arg(strategy.minS).arg(strategy.maxS);
}

ClipAmountPicker::ClipAmountPicker(StrategyHolder &strategy, QWidget *parent)
    : QWidget(parent), m_strategy(strategy)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto *countGroup = new QVBoxLayout;
    countGroup->setSpacing(8);
    countGroup->addWidget(new FieldLabel(QStringLiteral("Up to this many from each video"), this));
    m_countRow = new TileRow(this);
    countGroup->addWidget(m_countRow);
    layout->addLayout(countGroup);

    auto *lengthGroup = new QVBoxLayout;
    lengthGroup->setSpacing(8);
    lengthGroup->addWidget(new FieldLabel(QStringLiteral("Length of each clip"), this));
    m_lengthRow = new TileRow(this);
    for (const LengthPreset &preset : presets()) {
        auto *tile = new ChoiceTile(new TileText({preset.title, preset.detail, {}, {}, false}), 10);
        tile->setAccessibleName(preset.title);
        m_lengthRow->addTile(tile);
        // The preset is captured by value, so the handler keeps its own copy of the bounds.
        connect(tile, &QAbstractButton::clicked, this, [this, preset] {
            // Two writes of the preset's raw bounds: its own pair is always at least 5 apart.
            m_strategy.edit([&](Strategy &s) { s.minS = preset.min; });
            m_strategy.edit([&](Strategy &s) { s.maxS = preset.max; });
        });
    }
    lengthGroup->addWidget(m_lengthRow);
    m_note = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, this);
    m_note->setWordWrap(true);
    lengthGroup->addWidget(m_note);
    layout->addLayout(lengthGroup);

    connect(&m_strategy, &RecordHolderSignals::changed, this, &ClipAmountPicker::refresh);
    // Runs last because it needs both rows and the note. It also builds the first count tiles:
    // m_shownCounts starts empty and counts never returns an empty list.
    refresh();
}

QList<ChoiceTile *> ClipAmountPicker::countTiles() const
{
    return m_countRow->tiles();
}

QList<ChoiceTile *> ClipAmountPicker::lengthTiles() const
{
    return m_lengthRow->tiles();
}

void ClipAmountPicker::rebuildCounts(const QList<qint64> &list)
{
    m_countRow->clear();
    // Stored along with the tiles so that index i means the same count in both; refresh relies on
    // this.
    m_shownCounts = list;
    for (qint64 count : list) {
        auto *number = new QLabel(QString::number(count));
        number->setFont(Font::withTabularDigits(Font::system(15, QFont::DemiBold)));
        number->setAlignment(Qt::AlignCenter);
        auto *tile = new ChoiceTile(number, 10);
        tile->setAccessibleName(QString::number(count));
        connect(tile, &QAbstractButton::clicked, this,
                [this, count] { m_strategy.edit([&](Strategy &s) { s.maxClips = count; }); });
        m_countRow->addTile(tile);
    }
}

void ClipAmountPicker::refresh()
{
    const Strategy &s = m_strategy.value();
    const QList<qint64> list = counts(s.maxClips);
    // Rebuilding only on a difference keeps the tiles in place while the choice moves among the
    // base counts. When a stored 7 changes to 5, the list shrinks to four and the tile for 7 goes.
    if (list != m_shownCounts)
        rebuildCounts(list);
    const QList<ChoiceTile *> countTiles = m_countRow->tiles();
    for (int i = 0; i < countTiles.size(); ++i)
        countTiles.at(i)->setSelected(m_shownCounts.at(i) == s.maxClips);

    const std::optional<LengthPreset> match = matchingPreset(s);
    const QList<ChoiceTile *> lengthTiles = m_lengthRow->tiles();
    for (int i = 0; i < lengthTiles.size(); ++i) {
        // Compared by title, so preset titles must stay distinct or two tiles would light up
        // together.
        const bool selected = match && match->title == presets().at(i).title;
        lengthTiles.at(i)->setSelected(selected);
    }
    const std::optional<QString> note = lengthNote(s);
    m_note->setText(note.value_or(QString()));
    m_note->setVisible(note.has_value());
}

} // namespace tavo
