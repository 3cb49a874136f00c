// The transcript's pure parts, without widgets: the flow of a paragraph's pieces into lines, each word's
// state and the colours it is drawn in, hit testing over the words' rectangles, the action bar's place under
// a selection, the paragraph stamps and where the text scrolls to.
#pragma once

#include "StageAutoEdits.h"
#include "Views/Theme.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tavo {

// Flows pieces into lines like text: no spacing between pieces, `lineGap` between lines, the pieces of a
// line centred on it vertically.
struct StageFlow {
    struct Row {
        QList<qsizetype> indices;
        QList<qreal> xs;
        qreal y = 0;
        qreal height = 0;
    };

    qreal lineGap = 8;

    static constexpr qreal kUnproposedWidth = 600;

    QList<Row> arrange(const QList<QSizeF> &sizes, qreal width) const;
    // The whole proposed width (600 without one) and the lines' height.
    QSizeF sizeThatFits(const QList<QSizeF> &sizes, std::optional<qreal> width) const;
    // Each piece's top left corner within `bounds`.
    QList<QPointF> place(const QList<QSizeF> &sizes, const QRectF &bounds) const;
};

// Everything that decides how one transcript word is drawn.
struct StageWordState {
    QString text;
    StageRegion region = StageRegion::inside;
    bool cut = false;
    bool selected = false;
    bool current = false;
    bool starred = false;
    bool fixed = false;
    bool teaser = false;
    bool taken = false;
    std::optional<QString> why;
    bool joinsBefore = false;
    bool joinsAfter = false;
    bool operator==(const StageWordState &) const = default;

    // Word `i` of `words` as the edit, the selection and the playhead leave it.
    static StageWordState of(qsizetype i, const QList<TranscriptWord> &words, const StageDraft &draft,
                             std::optional<WordRange> selection, std::optional<qsizetype> current,
                             const StageAutoEdits &removed);
};

// How a word in a given state is drawn.
struct StageWordLook {
    enum class Band { none, selected, current, teaser };
    ThemeColor foreground;
    qreal foregroundOpacity = 1;
    std::optional<ThemeColor> strike; // a line through the text, in this colour
    bool dottedUnderline = false;     // in the accent
    Band band = Band::none;
    qreal bandOpacity = 1;   // of the band's colour
    qreal leftRadius = 0;    // of the band's left corners
    qreal rightRadius = 0;   // of its right corners
    bool currentBar = false; // the accent bar under the spoken word
    bool starDot = false;    // the accent dot at the top trailing corner
    bool operator==(const StageWordLook &) const = default;

    static StageWordLook of(const StageWordState &state);
};

namespace StageTranscriptGeometry {

// The word a point falls on (rectangles grown by 1 left and right, 3 above and below); without a hit and
// with `nearest`, the word nearest on the point's line by horizontal centre, else the nearest by distance.
std::optional<qsizetype> indexAt(const QMap<qsizetype, QRectF> &frames, const QPointF &point, bool nearest);
// The selection as a drag from `anchor` to `to` gives it, whichever way it went.
WordRange dragged(qsizetype anchor, qsizetype to);
// The union of the selected words' rectangles on the selection's last line; none without rectangles.
std::optional<QRectF> selectionBounds(const QMap<qsizetype, QRectF> &frames, WordRange selection);
// Where the action bar's top left corner goes: centred under `bounds`, 16 inside both edges of the content
// (the left one winning), 10 below.
QPointF barOrigin(qreal contentWidth, const QSizeF &barSize, const QRectF &bounds);
// A paragraph's time stamp relative to the clip's start: "0:00", "1:05", "−1:15".
QString stamp(double at, double start);
// Where the text scrolls to put `word` 110 points below the top the first time.
qreal placementOffset(const QRectF &word);
// Where a reveal scrolls: the word 90 points below the top.
qreal revealOffset(const QRectF &word);
// Where following the playhead scrolls, or none while the word stays inside the middle 60 % of `visible`.
std::optional<qreal> followOffset(const QRectF &word, const QRectF &visible);

} // namespace StageTranscriptGeometry

} // namespace tavo
