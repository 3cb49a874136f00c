#include "PiecedTextField.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace tavo {

namespace {

// A block that continues the paragraph before it carries a mark of its own, unique in the document. Qt gives
// a block that Return or a pasted line break splits off the format of the block it came from, mark and all:
// a block bearing the same mark as the block before it starts a paragraph of its own.
constexpr int kMark = QTextFormat::UserProperty + 0x7e1;

int markOf(const QTextBlock &block)
{
    return block.blockFormat().intProperty(kMark);
}

// The characters the document keeps as others or reads as others: a carriage return or a paragraph or line
// separator is a break, a no-break space a space, and the marks of a frame's ends are breaks as well.
constexpr char16_t kReadAsOther[] = {u'\r', 0x2029, 0x2028, 0xa0, 0xfdd0, 0xfdd1};

// The last boundary of `type` in `paragraph` after its start and at or before `limit`, judged from the
// characters shortly before it; 0 when there is none. A short reach is tried first: finding boundaries costs
// with every character looked at, and a text of megabytes is cut thousands of times.
int lastBoundary(QTextBoundaryFinder::BoundaryType type, QStringView paragraph, int limit)
{
    for (const int reach : {32, 256}) {
        const int from = std::max(0, limit - reach);
        // One character past the limit, so that a boundary at the limit itself is judged by what follows it.
        const int end = std::min<int>(paragraph.size(), limit + 1);
        QTextBoundaryFinder finder(type, paragraph.data() + from, end - from);
        finder.setPosition(limit - from);
        const int at = finder.isAtBoundary() ? int(finder.position()) : int(finder.toPreviousBoundary());
        if (at > 0)
            return from + at;
        if (from == 0)
            break;
    }
    return 0;
}

// The direction the first strong character of `text` gives, outside an isolate, with `depth` the isolates
// open where `text` begins (and still open where it ends); none when it has no such character.
Qt::LayoutDirection firstStrong(QStringView text, int &depth)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++depth;
            break;
        case QChar::DirPDI:
            depth = std::max(0, depth - 1);
            break;
        case QChar::DirL:
            if (depth == 0)
                return Qt::LeftToRight;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (depth == 0)
                return Qt::RightToLeft;
            break;
        default:
            break;
        }
    }
    return Qt::LayoutDirectionAuto;
}

// Qt's plain text layout lays each block out in the direction of the document's text option, which is the
// same for every block, or else in the one the block's own text gives: a piece that begins with a word of
// another script than its paragraph would be laid out the other way. A block that carries a direction is
// laid out again in it, whenever Qt laid it out in another, before anything draws it or reads where its
// characters are (each of those asks for the block's rectangle first). A line breaks at the same places
// in either direction, so the block keeps its lines and its height.
class PiecedLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    QRectF blockBoundingRect(const QTextBlock &block) const override
    {
        const QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
        orient(block);
        return rect;
    }

private:
    static void orient(const QTextBlock &block)
    {
        const Qt::LayoutDirection wanted = block.blockFormat().layoutDirection();
        QTextLayout *layout = block.layout();
        if (wanted == Qt::LayoutDirectionAuto || !layout || layout->lineCount() == 0 ||
            layout->textOption().textDirection() == wanted)
            return;
        const QTextLine first = layout->lineAt(0);
        const qreal width = first.width();
        const QPointF origin = first.position();
        QTextOption option = layout->textOption();
        option.setTextDirection(wanted);
        layout->setTextOption(option);
        layout->beginLayout();
        qreal height = 0;
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            line.setPosition(QPointF(origin.x(), origin.y() + height));
            height += line.height();
        }
        layout->endLayout();
    }
};

} // namespace

PiecedTextField::PiecedTextField(QWidget *parent) : QPlainTextEdit(parent)
{
    auto *pieced = new QTextDocument(this);
    pieced->setDocumentLayout(new PiecedLayout(pieced));
    setDocument(pieced);
    m_prepare.setInterval(0);
    connect(&m_prepare, &QTimer::timeout, this, &PiecedTextField::prepareSpares);
    // Every edit widens the span of blocks the next settling looks at.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        if (m_settling)
            return;
        takeChange(position, added);
        if (m_dirtyFrom < 0) {
            m_dirtyFrom = position;
            m_dirtyTo = position + added;
            return;
        }
        if (m_dirtyTo > position)
            m_dirtyTo = std::max(position, m_dirtyTo + added - removed);
        m_dirtyFrom = std::min(m_dirtyFrom, position);
        m_dirtyTo = std::max(m_dirtyTo, position + added);
    });
    // An edit that came neither from a key nor from a paste or drop (the context menu's Delete, the source
    // of a drag moved within the field) settles once it is done.
    // An undo before then leaves the pieces as they were: settling would join its edits to another one.
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        if (m_inInput || m_settling)
            return;
        QTimer::singleShot(0, this, [this, steps = document()->availableUndoSteps()] {
            if (document()->availableUndoSteps() == steps && !document()->isRedoAvailable())
                settle();
        });
    });
}

bool PiecedTextField::continues(const QTextBlock &block) const
{
    const int mark = markOf(block);
    if (mark == 0)
        return false;
    const QTextBlock before = block.previous();
    return before.isValid() && markOf(before) != mark;
}

QString PiecedTextField::textBetween(int from, int to) const
{
    QString out;
    appendBetween(out, from, to);
    return out;
}

void PiecedTextField::appendBetween(QString &out, int from, int to) const
{
    if (to <= from)
        return;
    const qsizetype start = out.size();
    out.reserve(start + (to - from));
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        // The break before this block, when it lies between the two positions.
        if (block.position() > from && !continues(block))
            out += u'\n';
        const int begin = std::max(from, block.position());
        const int end = std::min(to, block.position() + block.length() - 1);
        if (end > begin)
            out += QStringView(block.text()).mid(begin - block.position(), end - begin);
    }
    // As toPlainText() reads it: a line break within a paragraph (Shift+Return) is a line break, a no-break
    // space a space.
    QChar *c = out.data();
    for (qsizetype i = start; i < out.size(); ++i) {
        if (c[i] == QChar::LineSeparator)
            c[i] = u'\n';
        else if (c[i] == QChar::Nbsp)
            c[i] = u' ';
    }
}

void PiecedTextField::takeChange(int position, int added)
{
    const QTextDocument *doc = document();
    const int last = doc->characterCount() - 1;
    // A change may give a block another mark, which decides the break before it and the one after it: the
    // blocks on either side are read again with it.
    QTextBlock first = doc->findBlock(std::clamp(position, 0, last));
    if (first.previous().isValid())
        first = first.previous();
    const QTextBlock end = doc->findBlock(std::clamp(position + added, 0, last));
    const int from = first.position();
    const int to = end.next().isValid() ? end.next().position() : last;
    // The breaks between pieces before and after the span: each is a character of the document, none of
    // the text.
    int before = 0;
    int after = 0;
    int mark = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const int own = markOf(block);
        if (own != 0 && own != mark && block.position() > 0) {
            if (block.position() <= from)
                ++before;
            else if (block.position() > to)
                ++after;
        }
        mark = own;
    }
    const qsizetype head = from - before;
    const qsizetype tail = (last - to) - after;
    if (head < 0 || tail < 0 || head + tail > m_text.size()) {
        // Not a change of the text as it was known: read it all again.
        QString all;
        appendBetween(all, 0, last);
        m_text = std::move(all);
        return;
    }
    QString next = spareBuffer(head + (to - from) + tail);
    next += QStringView(m_text).left(head);
    appendBetween(next, from, to);
    next += QStringView(m_text).right(tail);
    m_spares.append(std::exchange(m_text, std::move(next)));
    // A buffer too small for the text as it is now, after a paste, would never serve again.
    m_spares.removeIf([&](const QString &spare) { return spare.capacity() <= m_text.size(); });
    dropExtraSpares();
}

void PiecedTextField::dropExtraSpares()
{
    // Two buffers serve: while the text of the last change is still read, the one before it is free. One
    // still read by others goes first, then the oldest.
    while (m_spares.size() > kSpares) {
        const auto held = std::find_if(m_spares.begin(), m_spares.end(),
                                       [](const QString &spare) { return !spare.isDetached(); });
        m_spares.erase(held == m_spares.end() ? m_spares.begin() : held);
    }
}

QString PiecedTextField::spareBuffer(qsizetype length)
{
    // Whoever read the text keeps it as it was, so a change writes the new one into another buffer: one of a
    // text before that no one holds any longer, or one made ready while the field was idle. Its memory is
    // already the process's, where a new buffer of megabytes costs the system a page at a time, far more
    // than writing the text into it.
    for (auto it = m_spares.begin(); it != m_spares.end(); ++it) {
        if (it->isDetached() && it->capacity() >= length) {
            QString buffer = std::move(*it);
            m_spares.erase(it);
            buffer.resize(0);
            return buffer;
        }
    }
    // A buffer still being made ready serves as far as it is: no third one is taken beside it.
    if (m_preparing.capacity() >= length) {
        QString buffer = std::exchange(m_preparing, QString());
        m_prepared = 0;
        buffer.resize(0);
        return buffer;
    }
    QString buffer;
    buffer.reserve(roomFor(length));
    return buffer;
}

qsizetype PiecedTextField::roomFor(qsizetype length)
{
    // Room to grow, so that a buffer serves many keys before it is too small.
    return length + length / 16 + 4096;
}

bool PiecedTextField::sparesReady() const
{
    const auto ready = std::count_if(m_spares.begin(), m_spares.end(), [&](const QString &spare) {
        return spare.isDetached() && spare.capacity() > m_text.size();
    });
    return ready >= kSpares;
}

void PiecedTextField::prepareSpares()
{
    if (m_text.size() < kPreparedFrom || sparesReady()) {
        m_preparing = QString();
        m_prepared = 0;
        m_prepare.stop();
        return;
    }
    if (m_prepare.interval() != 0)
        m_prepare.setInterval(0);
    const qsizetype room = roomFor(m_text.size());
    if (m_preparing.capacity() < room) {
        m_preparing = QString();
        m_preparing.reserve(room);
        m_preparing.resize(room);
        m_prepared = 0;
    }
    // A slice at a time, each short enough to go unnoticed between events.
    const qsizetype slice = std::min<qsizetype>(512 * 1024, m_preparing.size() - m_prepared);
    std::fill_n(m_preparing.data() + m_prepared, slice, QChar());
    m_prepared += slice;
    if (m_prepared < m_preparing.size())
        return;
    m_preparing.resize(0);
    m_spares.append(std::exchange(m_preparing, QString()));
    m_prepared = 0;
    dropExtraSpares();
}

void PiecedTextField::setText(const QString &text)
{
    QTextDocument *doc = document();
    const bool undo = doc->isUndoRedoEnabled();
    // Told once the whole text is in: told on the way, one would read the text as it was.
    const bool told = !signalsBlocked();
    {
        const QSignalBlocker quiet(this);
        QPlainTextEdit::setPlainText(QString());
        doc->setUndoRedoEnabled(false);
        m_settling = true;
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        insertPieces(cursor, text);
        orient(cursor, doc->begin(), doc->lastBlock());
        cursor.endEditBlock();
        m_settling = false;
        doc->setUndoRedoEnabled(undo);
    }
    m_dirtyFrom = m_dirtyTo = -1;
    // The field reads back the text it was given unless the document takes some of its characters for
    // others: a carriage return or a paragraph or line separator for a break, a no-break space for a space.
    const bool readsAsGiven = std::none_of(std::begin(kReadAsOther), std::end(kReadAsOther),
                                           [&](char16_t c) { return text.contains(QChar(c)); });
    if (readsAsGiven) {
        m_text = text;
    } else {
        m_text.clear();
        appendBetween(m_text, 0, doc->characterCount() - 1);
    }
    // The first keys in a long text find buffers ready for it. Not before the page that opened the text has
    // been painted: a slice run first held the page back by its few milliseconds.
    if (m_text.size() >= kPreparedFrom && !sparesReady())
        m_prepare.start(kPrepareAfter);
    setTextCursor(QTextCursor(doc));
    if (told)
        Q_EMIT textChanged();
}

int PiecedTextField::cutBefore(QStringView paragraph, int limit)
{
    if (paragraph.size() <= limit)
        return int(paragraph.size());
    if (const int line = lastBoundary(QTextBoundaryFinder::Line, paragraph, limit))
        return line;
    if (const int grapheme = lastBoundary(QTextBoundaryFinder::Grapheme, paragraph, limit))
        return grapheme;
    return paragraph[limit - 1].isHighSurrogate() ? limit - 1 : limit;
}

void PiecedTextField::insertPieces(QTextCursor &cursor, const QString &text)
{
    const auto breakWith = [&](int mark) {
        QTextBlockFormat format = cursor.blockFormat();
        if (mark)
            format.setProperty(kMark, mark);
        else
            format.clearProperty(kMark);
        cursor.insertBlock(format);
    };
    const QStringView all(text);
    qsizetype at = 0;
    for (;;) {
        // The paragraph is looked at only as far as a piece may reach, so that the text is read once, a piece
        // at a time, as it is written into the document.
        const QStringView ahead = all.mid(at, std::min<qsizetype>(text.size() - at, 2 * kPieceLength + 1));
        const qsizetype end = ahead.indexOf(u'\n');
        if (end < 0 && ahead.size() > 2 * kPieceLength) {
            const int cut = cutBefore(ahead, kPieceLength);
            cursor.insertText(ahead.left(cut).toString());
            breakWith(m_nextMark++);
            at += cut;
            continue;
        }
        // A carriage return before the line feed belongs to the same break, as the document reads it.
        const qsizetype length = end > 0 && ahead[end - 1] == u'\r' ? end - 1 : end;
        cursor.insertText((end < 0 ? ahead : ahead.left(length)).toString());
        if (end < 0)
            break;
        breakWith(0);
        at += end + 1;
    }
}

void PiecedTextField::settle()
{
    if (m_dirtyFrom < 0 || m_settling)
        return;
    QTextDocument *doc = document();
    const int last = doc->characterCount() - 1;
    QTextBlock first = doc->findBlock(std::clamp(m_dirtyFrom, 0, last));
    QTextBlock end = doc->findBlock(std::clamp(m_dirtyTo, 0, last));
    m_dirtyFrom = m_dirtyTo = -1;
    if (first.previous().isValid())
        first = first.previous();
    if (end.next().isValid())
        end = end.next();
    // Beyond the span, blocks split off by Return share the mark of the one before; they belong to it.
    while (end.next().isValid() && markOf(end) != 0 && markOf(end.next()) == markOf(end))
        end = end.next();
    const int following = doc->characterCount() - 1 - (end.position() + end.length() - 1);

    m_settling = true;
    // The text stays as it is: no one is told of a change, which would have them read it all again.
    const QSignalBlocker quiet(this);
    QTextCursor cursor(doc);
    cursor.joinPreviousEditBlock();
    // First every block says for itself whether it continues a paragraph: a mark only on those that do.
    std::vector<std::pair<int, bool>> blocks; // position, continues
    for (QTextBlock block = first;; block = block.next()) {
        blocks.emplace_back(block.position(), continues(block));
        if (block == end)
            break;
    }
    for (const auto &[position, continued] : blocks) {
        const QTextBlock block = doc->findBlock(position);
        if (!continued && markOf(block) != 0) {
            QTextBlockFormat format = block.blockFormat();
            format.clearProperty(kMark);
            cursor.setPosition(position);
            cursor.setBlockFormat(format);
        }
    }
    // Then, from the last block of the span to the first, so that the positions before stay as they are:
    // a piece left empty or short joins the one before it, and a long one is cut.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        QTextBlock block = doc->findBlock(it->first);
        if (it->second) {
            const int length = block.length() - 1;
            const int before = block.previous().length() - 1;
            if (length == 0 || length + before <= kPieceLength) {
                cursor.setPosition(block.position() - 1);
                cursor.deleteChar();
                block = doc->findBlock(it->first - 1);
            }
        }
        if (block.length() - 1 <= 2 * kPieceLength)
            continue;
        const QString piece = block.text();
        std::vector<int> cuts;
        for (QStringView rest(piece); rest.size() > 2 * kPieceLength;) {
            const int cut = cutBefore(rest, kPieceLength);
            cuts.push_back(int(piece.size() - rest.size()) + cut);
            rest = rest.mid(cut);
        }
        for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
            cursor.setPosition(block.position() + *cut);
            QTextBlockFormat format = cursor.blockFormat();
            format.setProperty(kMark, m_nextMark++);
            cursor.insertBlock(format);
        }
    }
    // What follows the span is as it was: where it begins tells where the span ends now.
    orient(cursor, doc->findBlock(blocks.front().first),
           doc->findBlock(std::max(0, doc->characterCount() - 1 - following)));
    cursor.endEditBlock();
    m_settling = false;
}

void PiecedTextField::orient(QTextCursor &cursor, QTextBlock first, const QTextBlock &last)
{
    while (first.isValid() && continues(first))
        first = first.previous();
    const int lastPosition = last.position();
    for (QTextBlock start = first; start.isValid() && start.position() <= lastPosition;) {
        QTextBlock end = start;
        while (end.next().isValid() && continues(end.next()))
            end = end.next();
        // The paragraph's direction: as Qt would find it for the paragraph whole, from its first strong
        // character, wherever in its pieces that is.
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
        if (start != end) {
            int depth = 0;
            for (QTextBlock block = start; direction == Qt::LayoutDirectionAuto; block = block.next()) {
                direction = firstStrong(block.text(), depth);
                if (block == end)
                    break;
            }
        }
        for (QTextBlock block = start;; block = block.next()) {
            QTextBlockFormat format = block.blockFormat();
            if (format.layoutDirection() != direction) {
                if (direction == Qt::LayoutDirectionAuto)
                    format.clearProperty(QTextFormat::LayoutDirection);
                else
                    format.setLayoutDirection(direction);
                cursor.setPosition(block.position());
                cursor.setBlockFormat(format);
            }
            if (block == end)
                break;
        }
        start = end.next();
    }
}

void PiecedTextField::keyPressEvent(QKeyEvent *event)
{
    // A key that would remove or step over the break between two pieces alone acts on the character beyond
    // it, as it would in the paragraph whole.
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        const bool backward =
            (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) ||
            event->matches(QKeySequence::DeleteStartOfWord) ||
            event->matches(QKeySequence::MoveToPreviousChar);
        const bool forward = event->matches(QKeySequence::Delete) ||
                             event->matches(QKeySequence::DeleteEndOfWord) ||
                             event->matches(QKeySequence::MoveToNextChar);
        if (backward && cursor.atBlockStart() && continues(cursor.block())) {
            cursor.setPosition(cursor.position() - 1);
            setTextCursor(cursor);
        } else if (forward && cursor.atBlockEnd() && cursor.block().next().isValid() &&
                   continues(cursor.block().next())) {
            cursor.setPosition(cursor.position() + 1);
            setTextCursor(cursor);
        }
    }
    const bool history = event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
    m_inInput = true;
    QPlainTextEdit::keyPressEvent(event);
    m_inInput = false;
    // An undo or redo brings back pieces that were settled; settling again would end the redo history.
    if (history)
        m_dirtyFrom = m_dirtyTo = -1;
    else
        settle();
}

void PiecedTextField::inputMethodEvent(QInputMethodEvent *event)
{
    m_inInput = true;
    QPlainTextEdit::inputMethodEvent(event);
    m_inInput = false;
    settle();
}

void PiecedTextField::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText() || isReadOnly())
        return QPlainTextEdit::insertFromMimeData(source);
    settle();
    m_inInput = true;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertPieces(cursor, source->text());
    cursor.endEditBlock();
    setTextCursor(cursor);
    m_inInput = false;
    settle();
    ensureCursorVisible();
}

QMimeData *PiecedTextField::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

} // namespace tavo
