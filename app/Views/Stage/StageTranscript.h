// The clip's words as running text: every word in its edit state, the clip's start and end markers, the
// capsules of automatic removals and the buttons that put cut words back; the pointer selects words, the
// action bar floats under the selection, and the spoken word stays in view while the clip plays. The text is
// painted by one content widget (a transcript holds thousands of words), laid out in paragraphs by
// `StageFlow`. It owns no edit state: it shows what it is given and reports what the user did.
#pragma once

#include "StageFlow.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>

class QAccessibleInterface;
class QPropertyAnimation;

namespace tavo {

class StageTranscriptContent;

class StageTranscript : public QScrollArea {
    Q_OBJECT
public:
    explicit StageTranscript(QWidget *parent = nullptr);
    ~StageTranscript() override;

    // A monotonic clock in milliseconds; manual scrolling holds following off for 2.5 s of it.
    using Clock = std::function<qint64()>;
    static constexpr qint64 kManualHoldMs = 2500;

    void setWords(const QList<TranscriptWord> &words);
    void setParagraphs(const QList<StageParagraph> &paragraphs);
    void setDraft(const StageDraft &draft);
    void setSelection(std::optional<WordRange> selection);
    // The word under the playhead.
    void setCurrent(std::optional<qsizetype> word);
    // Whether playback runs: only then the text follows the spoken word.
    void setFollowing(bool following);
    void setRemoved(const StageAutoEdits &removed);
    // Asks to scroll a word into view; served (and reported by `revealServed`) once the word has a place.
    void setReveal(std::optional<qsizetype> word);
    // The action bar, shown under the selection; the transcript takes it into its text.
    void setBar(QWidget *bar);
    void setClock(Clock clock);

    StageTranscriptContent *content() const { return m_content; }
    QWidget *bar() const { return m_bar; }
    // Where each word is drawn, in the content's coordinates.
    const QMap<qsizetype, QRectF> &frames() const;
    // The part of the content shown.
    QRectF visibleRect() const;
    bool placed() const { return m_placed; }
    std::optional<qsizetype> pendingReveal() const { return m_reveal; }
    // Where the text is scrolling to, or where it is when it is not moving.
    int scrollTarget() const;

Q_SIGNALS:
    // A click (no more than 4 points of movement) on a word.
    void tapped(qsizetype word);
    // A click away from every word.
    void cleared();
    // A drag selected these words.
    void selectionDragged(tavo::WordRange selection);
    void restoreRequested(qsizetype cut);
    void keepRequested(const tavo::StageAutoEdit &edit);
    // A reveal was served: the editor clears its request.
    void revealServed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class StageTranscriptContent;
    void relayout();
    void placeBar();
    void fadeBar(bool shown);
    void placeOnce();
    void follow();
    void serveReveal();
    void scrollTo(int offset, bool animated, int durationMs);
    void manualScroll();
    qint64 now() const;

    StageTranscriptContent *m_content;
    QPointer<QWidget> m_bar;
    QPropertyAnimation *m_scroll;
    QPropertyAnimation *m_barFade;
    bool m_barShown = false;
    Clock m_clock;
    std::optional<qint64> m_lastManual;
    std::optional<qsizetype> m_reveal;
    bool m_following = false;
    bool m_placed = false;
};

// The painted text. Public for tests, which press and hover it like a user.
class StageTranscriptContent : public QWidget {
    Q_OBJECT
public:
    explicit StageTranscriptContent(StageTranscript *owner);
    ~StageTranscriptContent() override;

    struct Piece {
        StageItem item;
        QRectF rect; // its extent, with the space around it
        QRectF body; // what is drawn and clicked (a capsule, a circle, a word's padded box)
    };
    struct Stamp {
        QPointF at;
        QString text;
        bool inside = true;
    };

    const QList<Piece> &pieces() const { return m_pieces; }
    const QList<Stamp> &stamps() const { return m_stamps; }
    const QMap<qsizetype, QRectF> &frames() const { return m_frames; }
    // The clickable piece (a capsule that can be clicked, a restore button) at a point.
    const Piece *clickableAt(const QPointF &point) const;
    const Piece *hovered() const;
    StageWordState wordState(qsizetype i) const;
    // The tooltip of what lies at a point, as plain text.
    std::optional<QString> toolTipAt(const QPointF &point) const;
    // Whether a capsule reacts to clicks: its words are taken out or the edit keeps it.
    bool clickable(const StageAutoEdit &edit) const;

    // Lays the text out for a width; returns the height.
    qreal layout(qreal width);

    // What screen readers see: the markers, the capsules and the restore buttons (words are the text).
    QList<qsizetype> accessiblePieces() const;
    QAccessibleInterface *accessibleChild(int index);
    // "Clip starts here", "0.8 s pause, taken out", "Put these words back".
    QString accessibleName(const Piece &piece) const;
    // "Keep it in", "Let the render take it out again", or nothing.
    QString accessibleHint(const Piece &piece) const;
    // Presses a capsule or restore button as a click would; whether it could be pressed.
    bool press(qsizetype piece);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class StageTranscript;
    QSizeF measure(const StageItem &item) const;
    void paintWord(QPainter &p, const Piece &piece) const;
    void paintMarker(QPainter &p, const Piece &piece) const;
    void paintRemoved(QPainter &p, const Piece &piece) const;
    void paintRestore(QPainter &p, const Piece &piece) const;
    std::optional<StageAutoEdit> edit(const StageItem &item) const;
    void setHover(std::optional<qsizetype> piece);
    void forgetAccessible();

    StageTranscript *m_owner;
    QList<TranscriptWord> m_words;
    QList<StageParagraph> m_paragraphs;
    StageDraft m_draft;
    std::optional<WordRange> m_selection;
    std::optional<qsizetype> m_current;
    StageAutoEdits m_removed;

    QList<Piece> m_pieces;
    QList<Stamp> m_stamps;
    QMap<qsizetype, QRectF> m_frames;
    std::optional<qsizetype> m_hover;   // the hovered clickable piece
    std::optional<qsizetype> m_pressed; // the clickable piece a press began on
    std::optional<QPointF> m_pressAt;
    std::optional<qsizetype> m_anchor; // the word a drag began at
    QList<qsizetype> m_accessiblePieces;
    QList<unsigned> m_accessibleIds; // registered interfaces, 0 until asked for
};

} // namespace tavo
