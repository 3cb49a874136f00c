/*
 * Reads a note in two steps that the caller joins. parse walks the trimmed lines once, gathers
 * neighbouring ones into blocks and leaves inline markup in their texts as typed. inlineRuns then
 * takes one such text, rewrites its wiki links as ordinary links, lets cmark parse the result and
 * flattens the tree into runs. The address of a note link stays percent-encoded in the run, and
 * percentDecoded turns what follows the scheme back into a target. State lives in locals of each
 * call, so calls do not depend on one another.
 */
#include "NoteMarkdown.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <cmark.h>

#include <algorithm>
#include <memory>

namespace tavo::NoteMarkdown {

namespace {

// The characters that end a line: line feed, vertical tab, form feed, carriage return, next line, line and
// paragraph separators. Each ends one line on its own, so CR LF leaves an empty line between.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Space separators and tab: what trimming removes (line breaks never reach it).
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The code point at `i` and how many UTF-16 units it takes; a lone surrogate is returned as itself.
char32_t codePointAt(const QString &text, qsizetype i, int &units)
{
    // The caller must pass an index inside the text and advance by `units`, or the second half of
    // a pair would be read as a lone surrogate.
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    units = 1;
    return c.unicode();
}

// Marks count too, so a combining accent stays beside its letter instead of being escaped away
// from it.
bool isAlphanumeric(char32_t cp)
{
    return QChar::isLetterOrNumber(cp) || QChar::isMark(cp);
}

// The result has at least one element, even for an empty text, and parse relies on this when it
// takes the first line unasked.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i))) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    lines << text.mid(start);
    return lines;
}

// The last component of a path, trailing slashes ignored.
QString lastComponent(const QString &path)
{
    QString p = path;
    // The size check keeps "/" from being chopped to nothing; "a/b//" becomes "a/b" and gives "b".
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    if (p == u"/")
        return p;
    return p.mid(p.lastIndexOf(u'/') + 1);
}

// Every character but the alphanumeric ones as %XX per UTF-8 byte; none for a lone surrogate.
std::optional<QString> percentEncoded(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        int units = 1;
        const char32_t cp = codePointAt(text, i, units);
        if (QChar::isSurrogate(cp))
            return std::nullopt;
        // Letters beyond ASCII stay readable in the address, while "/", spaces and brackets are
        // escaped: "notes/my plan" becomes "notes%2Fmy%20plan". A bare space or an unbalanced
        // bracket would end the link's destination early in cmark.
        if (isAlphanumeric(cp)) {
            out += QStringView(text).mid(i, units);
        } else {
            const QByteArray bytes = QStringView(text).mid(i, units).toUtf8();
            for (const char byte : bytes) {
                // Where char is signed, a byte such as 0xE2 is negative and would index before the
                // digit table. An em dash has the bytes E2 80 94 and is written "%E2%80%94".
                const auto b = static_cast<unsigned char>(byte);
                out += u'%';
                out += QLatin1Char(hex[b >> 4]);
                out += QLatin1Char(hex[b & 0xF]);
            }
        }
        i += units;
    }
    return out;
}

// The pieces of a wiki link's inner text split at the first "|" that ends a non-empty piece, empty pieces
// left out (so "a||b" is "a" and "|b").
QStringList splitInner(const QString &inner)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner.at(i) != u'|')
            continue;
        const bool appended = i > start;
        if (appended)
            pieces << inner.mid(start, i - start);
        start = i + 1;
        // Only one split is made, so further bars belong to the label: "a|b|c" gives "a" and
        // "b|c". A leading bar ends no piece, so the scan goes on past it.
        if (appended)
            break;
    }
    if (start < inner.size())
        pieces << inner.mid(start);
    return pieces;
}

// For example "notes/plan|Plan" becomes "[Plan](tavo-note:notes%2Fplan)", and without a label
// "notes/plan" shows as "plan". An inner text of bars alone yields no pieces and serves as its own
// target. A target with a lone surrogate cannot be encoded and goes in as it is.
QString wikiLink(const QString &inner)
{
    const QStringList pieces = splitInner(inner);
    const QString target = pieces.isEmpty() ? inner : pieces.first();
    const QString label = pieces.size() > 1 ? pieces.at(1) : lastComponent(target);
    const QString address = percentEncoded(target).value_or(target);
    return u'[' + label + QStringLiteral("](") + QString::fromUtf16(kNoteScheme) + u':' + address + u')';
}

// Freeing the root frees the whole tree, so node pointers taken from it are borrowed and must not
// outlive it or be freed themselves.
struct NodeDeleter {
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct IterDeleter {
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};

QList<Run> plain(const QString &text)
{
    if (text.isEmpty())
        return {};
    return {Run{text}};
}

} // namespace

// The level is stored unchecked; parse caps it before the call. As in the other makers, fields the
// kind does not use keep their defaults, so equality compares only what matters.
Block Block::heading(int level, const QString &text)
{
    Block b;
    b.kind = Kind::Heading;
    b.level = level;
    b.text = text;
    return b;
}

Block Block::paragraph(const QString &text)
{
    Block b;
    b.kind = Kind::Paragraph;
    b.text = text;
    return b;
}

Block Block::list(const QStringList &items, bool ordered)
{
    Block b;
    b.kind = Kind::List;
    b.items = items;
    b.ordered = ordered;
    return b;
}

Block Block::quote(const QString &text)
{
    Block b;
    b.kind = Kind::Quote;
    b.text = text;
    return b;
}

Block Block::code(const QString &text)
{
    Block b;
    b.kind = Kind::Code;
    b.text = text;
    return b;
}

Block Block::table(const QList<QStringList> &rows)
{
    Block b;
    b.kind = Kind::Table;
    b.rows = rows;
    return b;
}

Block Block::rule()
{
    Block b;
    b.kind = Kind::Rule;
    return b;
}

// Expects a line already trimmed. Only the marker and one space are removed: "12. x" stops at
// index 2, finds ". " there and returns "x" as numbered, while further leading spaces stay in the
// text. A marker with nothing after it loses its space in trimming and so is not an item.
std::optional<Bullet> bullet(const QString &line)
{
    if (line.size() >= 2 && line.at(1) == u' ' &&
        (line.at(0) == u'-' || line.at(0) == u'*' || line.at(0) == u'+'))
        return Bullet{line.mid(2), false};
    qsizetype i = 0;
    while (i < line.size()) {
        int units = 1;
        const char32_t cp = codePointAt(line, i, units);
        if (!QChar::isNumber(cp))
            break;
        i += units;
    }
    if (i > 0 && line.mid(i, 2) == u". ")
        return Bullet{line.mid(i + 2), true};
    return std::nullopt;
}

QList<Block> parse(const QString &text)
{
    const QStringList lines = splitLines(text);
    qsizetype first = 0;
    // Front matter is skipped only when a later line closes it. Without one, `first` stays 0 and
    // the opening dashes are read as a rule.
    if (trimmed(lines.first()) == u"---") {
        for (qsizetype j = 1; j < lines.size(); ++j) {
            if (trimmed(lines.at(j)) == u"---") {
                first = j + 1;
                break;
            }
        }
    }

    QList<Block> blocks;
    QStringList paragraph;
    QStringList items;
    bool ordered = false;
    QList<QStringList> rows;
    // Engaged means the loop is inside a fenced block, even while no line has been gathered yet.
    std::optional<QStringList> fence;

    // At most one of the three collections is non-empty at a time, because each branch that adds
    // to one first flushes the others. The order of the checks here therefore never reorders the
    // note.
    const auto flush = [&] {
        if (!paragraph.isEmpty())
            blocks << Block::paragraph(paragraph.join(u' '));
        if (!items.isEmpty())
            blocks << Block::list(items, ordered);
        if (!rows.isEmpty())
            blocks << Block::table(rows);
        paragraph.clear();
        items.clear();
        rows.clear();
    };

    for (qsizetype n = first; n < lines.size(); ++n) {
        const QString &line = lines.at(n);
        const QString t = trimmed(line);
        // This comes before every other test, so headings, bars and empty lines inside a fence
        // stay code. The untrimmed line is stored to keep its indentation.
        if (fence) {
            if (t.startsWith(QLatin1String("```"))) {
                blocks << Block::code(fence->join(u'\n'));
                fence.reset();
            } else {
                *fence << line;
            }
            continue;
        }
        // Whatever follows the backticks on the opening line, such as a language name, is dropped.
        if (t.startsWith(QLatin1String("```"))) {
            flush();
            fence.emplace();
        } else if (t.isEmpty()) {
            flush();
        } else if (t.startsWith(u'#')) {
            flush();
            qsizetype level = 0;
            while (level < t.size() && t.at(level) == u'#')
                ++level;
            // Deeper levels collapse to 3, so "#### Deep" is a level 3 heading "Deep". No space is
            // needed after the marks: "#tag" is a heading as well.
            blocks << Block::heading(int(qMin<qsizetype>(level, 3)), trimmed(t.mid(level)));
        } else if (t == u"---" || t == u"***") {
            flush();
            blocks << Block::rule();
        } else if (t.startsWith(u'>')) {
            flush();
            // Each quoted line becomes a block of its own; neighbouring ones are not joined.
            blocks << Block::quote(trimmed(t.mid(1)));
        } else if (t.startsWith(u'|')) {
            // Rows already gathered are not flushed here, so consecutive lines grow one table.
            if (!paragraph.isEmpty() || !items.isEmpty())
                flush();
            qsizetype begin = 0;
            qsizetype end = t.size();
            while (begin < end && t.at(begin) == u'|')
                ++begin;
            while (end > begin && t.at(end - 1) == u'|')
                --end;
            QStringList cells = t.mid(begin, end - begin).split(u'|');
            // A separator needs every cell to be non-empty and made of dashes and colons, as in
            // "|---|:-:|". An empty cell makes the line an ordinary row.
            bool separator = true;
            for (QString &cell : cells) {
                cell = trimmed(cell);
                if (cell.isEmpty() ||
                    std::any_of(cell.cbegin(), cell.cend(), [](QChar c) { return c != u'-' && c != u':'; }))
                    separator = false;
            }
            if (!separator)
                rows << cells;
        } else if (const auto item = bullet(t)) {
            // A change between numbered and unnumbered starts a new list. The flush must run
            // before `ordered` is overwritten, since it writes the old list with the old value.
            if (!paragraph.isEmpty() || !rows.isEmpty() || (!items.isEmpty() && ordered != item->ordered))
                flush();
            ordered = item->ordered;
            items << item->text;
        } else {
            if (!items.isEmpty() || !rows.isEmpty())
                flush();
            paragraph << t;
        }
    }
    // A fence left open runs to the end of the text, and its lines are kept as code.
    if (fence)
        blocks << Block::code(fence->join(u'\n'));
    flush();
    return blocks;
}

QString convertWikiLinks(const QString &text)
{
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1String("[["), from);
        if (open < 0)
            break;
        // The search starts after the opening brackets and takes the nearest closing pair. With
        // none left, the rest is copied as typed, so "[[a]] and [[b" converts only the first.
        const qsizetype close = text.indexOf(QLatin1String("]]"), open + 2);
        if (close < 0)
            break;
        out += QStringView(text).mid(from, open - from);
        out += wikiLink(text.mid(open + 2, close - open - 2));
        from = close + 2;
    }
    out += QStringView(text).mid(from);
    return out;
}

QList<Run> inlineRuns(const QString &text)
{
    if (text.size() > kInlineLimit)
        return plain(text);
    const QString converted = convertWikiLinks(text);
    // Checked again because conversion lengthens text: an em dash in a target grows from one
    // UTF-16 unit to nine characters.
    if (converted.size() > kInlineLimit)
        return plain(text);

    // A leading no-break space keeps cmark from starting any block ("# x", "- x", "<div>", "[x]: y" stay
    // inline text) and from trimming the text's own leading spaces, yet counts as white space around emphasis.
    static constexpr char16_t kLead = 0x00A0;
    const QByteArray source = (QChar(kLead) + converted).toUtf8();
    const std::unique_ptr<cmark_node, NodeDeleter> document(
        cmark_parse_document(source.constData(), size_t(source.size()), CMARK_OPT_DEFAULT));
    if (!document)
        return plain(text);
    cmark_node *paragraph = cmark_node_first_child(document.get());
    // A blank line inside the text would give a second block, and an underline of "=" would make a
    // heading; both fall back to plain text.
    if (!paragraph || cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH || cmark_node_next(paragraph))
        return plain(text);

    QList<Run> runs;
    int strong = 0;
    int emphasis = 0;
    QStringList links;
    bool leadPending = true;
    const auto append = [&](QString piece, bool code) {
        // Only the first piece can carry the added space, so a no-break space the note itself
        // contains further on is kept.
        if (leadPending) {
            leadPending = false;
            if (piece.startsWith(QChar(kLead)))
                piece.remove(0, 1);
        }
        if (piece.isEmpty())
            return;
        Run run{piece, strong > 0, emphasis > 0, code,
                links.isEmpty() ? std::nullopt : std::optional<QString>(links.last())};
        // Pieces that look alike are joined, so "a<b>c", which cmark delivers as text, raw HTML
        // and text, comes out as one run.
        if (!runs.isEmpty()) {
            Run &last = runs.last();
            if (last.bold == run.bold && last.italic == run.italic && last.code == run.code &&
                last.href == run.href) {
                last.text += run.text;
                return;
            }
        }
        runs << std::move(run);
    };

    // Declared after the document, so it is destroyed first, while the tree it walks still exists.
    const std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(paragraph));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        // Containers are reported on entering and on leaving, which keeps the counters and the
        // link stack balanced. Text, code and breaks are reported only on entering, so their
        // content is added once.
        const bool enter = event == CMARK_EVENT_ENTER;
        const auto literal = [node] { return QString::fromUtf8(cmark_node_get_literal(node)); };
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_STRONG:
            strong += enter ? 1 : -1;
            break;
        case CMARK_NODE_EMPH:
            emphasis += enter ? 1 : -1;
            break;
        case CMARK_NODE_LINK:
            if (enter)
                links << QString::fromUtf8(cmark_node_get_url(node));
            else
                links.removeLast();
            break;
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE: // raw HTML shows as written
            append(literal(), false);
            break;
        case CMARK_NODE_CODE:
            append(literal(), true);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            append(QStringLiteral("\n"), false);
            break;
        default: // the paragraph itself; an image shows its alt text, which are its children
            break;
        }
    }
    return runs;
}

// For example "projects/road-map_2.md" reads "Road map 2". The suffix is matched in lower case
// only, and a file named just ".md" gives an empty title.
QString title(const QString &path)
{
    QString name = lastComponent(path);
    if (name.endsWith(QLatin1String(".md")))
        name.chop(3);
    name.replace(u'-', u' ').replace(u'_', u' ');
    if (name.isEmpty())
        return name;
    // The first visible character can span several UTF-16 units, such as a letter with a combining
    // accent, so it is cut at a grapheme boundary. Upper-casing may change its length, which is
    // why the rest is taken from the original name.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype firstEnd = graphemes.toNextBoundary();
    const qsizetype cut = firstEnd > 0 ? firstEnd : 1;
    return name.left(cut).toUpper() + name.mid(cut);
}

std::optional<QString> percentDecoded(const QString &text)
{
    const auto hexValue = [](QChar c) -> int {
        if (c >= u'0' && c <= u'9')
            return c.unicode() - u'0';
        if (c >= u'A' && c <= u'F')
            return c.unicode() - u'A' + 10;
        if (c >= u'a' && c <= u'f')
            return c.unicode() - u'a' + 10;
        return -1;
    };
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) != u'%') {
            int units = 1;
            const char32_t cp = codePointAt(text, i, units);
            if (QChar::isSurrogate(cp))
                return std::nullopt;
            bytes += QStringView(text).mid(i, units).toUtf8();
            i += units;
            continue;
        }
        // Both digits must lie inside the text: "%41" passes with size 3, "%4" is refused.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text.at(i + 1));
        const int low = hexValue(text.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        // Bytes are gathered first and decoded together, since one character may span several
        // escapes: "%C3%A9" is a single "é".
        bytes += char(high * 16 + low);
        i += 3;
    }
    // Stateless makes a sequence cut off at the end an error instead of something held back for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy object, and the conversion to QString does the work, so hasError is
    // meaningful only after this line.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace tavo::NoteMarkdown
