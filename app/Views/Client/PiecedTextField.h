// A plain text field that stays quick to type in with a paragraph of megabytes. Qt lays a paragraph out
// whole at every change of it, and again to place and draw the cursor: with one line of 2 MB each key costs
// seconds. This field keeps every paragraph in pieces of a bounded length, each a block of the document of
// its own, joined by breaks that exist in the layout alone. `text()` reads the text without them, a copy or
// a drag leaves them out, and a key that would only remove one (Backspace at the start of a piece, Delete at
// the end of one) removes the character beyond it. Typing, pasting and dropping keep the pieces bounded; an
// undo brings back the pieces as they were. Every piece of a paragraph is laid out in the paragraph's
// direction, which its first strong character decides, not in the direction its own text would give it.
//
// `toPlainText()` and the `plainText` property read the text as `text()` does and `setPlainText()` sets it
// as `setText()` does: through this class, nothing reads the pieces' breaks as the text. (The document
// itself holds the pieces: read the field, not its document.)
#pragma once

#include <QPlainTextEdit>
#include <QTimer>

#include <chrono>

class QTextBlock;
class QTextCursor;

namespace tavo {

class PiecedTextField : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText NOTIFY textChanged USER true)
public:
    // A piece is cut from a paragraph once it is twice this long, at a place a line may break near this
    // length; a piece is joined to the one before when both fit in this length.
    static constexpr int kPieceLength = 2000;

    explicit PiecedTextField(QWidget *parent = nullptr);

    // The whole text, each paragraph whole. Kept up to date with every change of the document, so that
    // reading it costs nothing however long it is.
    QString text() const { return m_text; }
    // Shows `text` in pieces, the cursor at its start and no undo history, as setPlainText() does. Those
    // told of the change read the new text.
    void setText(const QString &text);
    // The same as text() and setText(), in place of the plain text field's own, which read and write the
    // document with a break at every piece.
    QString toPlainText() const { return m_text; }
    void setPlainText(const QString &text) { setText(text); }
    // The text between two positions of the document, without the breaks between pieces.
    QString textBetween(int from, int to) const;

    // Where a paragraph longer than `limit` is cut: the last place a line may break at or before `limit`
    // (after some characters), else the last boundary between two characters a user sees as one, else
    // `limit` moved off the middle of a surrogate pair.
    static int cutBefore(QStringView paragraph, int limit);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    // A block that continues the paragraph of the block before it.
    bool continues(const QTextBlock &block) const;
    void insertPieces(QTextCursor &cursor, const QString &text);
    // Appends the text between two positions of the document, without the breaks between pieces.
    void appendBetween(QString &out, int from, int to) const;
    // Takes a change of the document into the whole text: what lies before and after it is taken from the
    // text as it was, only the blocks it touched are read again.
    void takeChange(int position, int added);
    // An empty buffer with room for a text of `length`.
    QString spareBuffer(qsizetype length);
    static qsizetype roomFor(qsizetype length);
    bool sparesReady() const;
    // Keeps at most kSpares spare buffers.
    void dropExtraSpares();
    // Makes a spare buffer ready, a slice of it each time the event loop is idle.
    void prepareSpares();
    // Cuts the pieces the last edits made too long and joins those they left short.
    void settle();
    // Gives every piece of the paragraphs from `first` to `last` the direction of its paragraph, and a
    // paragraph of one piece no direction of its own, so that Qt finds it from the text as usual.
    void orient(QTextCursor &cursor, QTextBlock first, const QTextBlock &last);

    // Buffers are made ready for texts this long: shorter ones take less to write than to prepare.
    static constexpr qsizetype kPreparedFrom = 256 * 1024;
    static constexpr qsizetype kSpares = 2;
    static constexpr std::chrono::milliseconds kPrepareAfter{250};

    QString m_text;
    // Texts before the last changes and buffers made ready, which the next changes write into.
    QList<QString> m_spares;
    QString m_preparing;
    qsizetype m_prepared = 0;
    QTimer m_prepare;
    int m_nextMark = 1;
    int m_dirtyFrom = -1;
    int m_dirtyTo = -1;
    bool m_settling = false;
    bool m_inInput = false;
};

} // namespace tavo
