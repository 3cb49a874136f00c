// How many clips the engine may cut from each video and how long each may be: count tiles and three length
// presets over a client's `Strategy`. A length set by hand under "More options" shows as a note instead of
// a selected preset. It writes through the holder and never saves.
#pragma once

#include "RecordHolder.h"

#include <QWidget>

#include <optional>

namespace tavo {

class ChoiceTile;
class ThemedLabel;
class TileRow;

class ClipAmountPicker : public QWidget {
    Q_OBJECT
public:
    struct LengthPreset {
        QString title;
        QString detail;
        qint64 min = 0;
        qint64 max = 0;
    };
    static const QList<LengthPreset> &presets();
    // The count tiles: 3, 5, 8, 10, with the current count added in order when it is none of them.
    static QList<qint64> counts(qint64 maxClips);
    // The preset the strategy's bounds match exactly, if any.
    static std::optional<LengthPreset> matchingPreset(const Strategy &strategy);
    // "Set to 20–60 seconds under More options." when no preset matches.
    static std::optional<QString> lengthNote(const Strategy &strategy);

    explicit ClipAmountPicker(StrategyHolder &strategy, QWidget *parent = nullptr);

    QList<ChoiceTile *> countTiles() const;
    QList<ChoiceTile *> lengthTiles() const;
    ThemedLabel *noteLabel() const { return m_note; }

private:
    void refresh();
    void rebuildCounts(const QList<qint64> &counts);

    StrategyHolder &m_strategy;
    TileRow *m_countRow;
    TileRow *m_lengthRow;
    ThemedLabel *m_note;
    QList<qint64> m_shownCounts;
};

} // namespace tavo
