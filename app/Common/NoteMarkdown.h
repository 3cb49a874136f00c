// The reader of the notes vault's Markdown: a line-based block parser that knows only what the engine writes
// (front matter, headings, paragraphs, lists, quotes, fenced code, pipe tables and rules), an inline step that
// turns wiki links into note links and leaves emphasis, code spans and links to cmark, and the display title
// of a note's path. Pure and stateless; nothing here touches widgets.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavo::NoteMarkdown {

// The scheme of links between notes; the note reader handles it itself.
inline constexpr char16_t kNoteScheme[] = u"tavo-note";

struct Block {
    enum class Kind { Heading, Paragraph, List, Quote, Code, Table, Rule };
    Kind kind = Kind::Paragraph;
    int level = 0;        // a heading's, 1 to 3
    QString text;         // a heading's, paragraph's, quote's or code block's
    QStringList items;    // a list's
    bool ordered = false; // a list's: numbered
    QList<QStringList> rows; // a table's, separator rows removed
    bool operator==(const Block &) const = default;

    static Block heading(int level, const QString &text);
    static Block paragraph(const QString &text);
    static Block list(const QStringList &items, bool ordered);
    static Block quote(const QString &text);
    static Block code(const QString &text);
    static Block table(const QList<QStringList> &rows);
    static Block rule();
};

// One stretch of inline text with the same look. `href` is the link address as written.
struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    std::optional<QString> href;
    bool operator==(const Run &) const = default;
};

// The blocks of a note's whole text, in document order.
QList<Block> parse(const QString &text);

// The inline text of one block's text (not a code block's). Text that is not one inline paragraph to cmark,
// or longer than `kInlineLimit`, comes back as one plain run of the text as given, wiki links unconverted.
QList<Run> inlineRuns(const QString &text);
inline constexpr qsizetype kInlineLimit = 64 * 1024;

// Every wiki link "[[target]]" or "[[target|label]]" written as a Markdown link to "tavo-note:" and the
// percent-encoded target, in one pass: what a conversion writes is not read again.
QString convertWikiLinks(const QString &text);

// The display title of a note's path relative to the vault: the last component without ".md", dashes and
// underscores as spaces, its first character upper-cased.
QString title(const QString &path);

// A trimmed line read as a list item: its text and whether it is numbered; none when it is not one.
struct Bullet {
    QString text;
    bool ordered = false;
    bool operator==(const Bullet &) const = default;
};
std::optional<Bullet> bullet(const QString &trimmed);

// Decodes "%XX" escapes strictly (two hex digits each, UTF-8 underneath); none when an escape or the bytes
// are malformed.
std::optional<QString> percentDecoded(const QString &text);

} // namespace tavo::NoteMarkdown
