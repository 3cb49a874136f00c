// The notes vault's Markdown, which the engine's agent writes and the user may edit by hand: any text gives
// blocks and inline runs, never a crash, a hang or a leak. What is checkable without a second parser is
// checked: the block shapes, the wiki-link pass leaving text without links alone, and percent escapes
// reading back what they encode.
#include "FuzzSupport.h"

#include "Common/NoteMarkdown.h"

#include <QUrl>

using namespace tavo;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));

    const QList<NoteMarkdown::Block> blocks = NoteMarkdown::parse(text);
    for (const NoteMarkdown::Block &block : blocks) {
        using Kind = NoteMarkdown::Block::Kind;
        if (block.kind == Kind::Heading)
            FUZZ_CHECK(block.level >= 1 && block.level <= 3, "heading level %d", block.level);
        if (block.kind == Kind::Table)
            FUZZ_CHECK(!block.rows.isEmpty());
        if (block.kind != Kind::Code)
            NoteMarkdown::inlineRuns(block.text);
        for (const QString &item : block.items)
            NoteMarkdown::inlineRuns(item);
    }

    if (!text.contains(u"[["))
        FUZZ_CHECK(NoteMarkdown::convertWikiLinks(text) == text);
    // A wiki link's target travels percent-encoded inside the converted link: what is encoded reads back.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(text));
    const std::optional<QString> decoded = NoteMarkdown::percentDecoded(encoded);
    // Lone surrogates do not survive UTF-8 at all, so only text that does is compared.
    if (QString::fromUtf8(text.toUtf8()) == text)
        FUZZ_CHECK(decoded && *decoded == text);
    NoteMarkdown::percentDecoded(text);

    NoteMarkdown::title(text);
    if (const auto bullet = NoteMarkdown::bullet(text.trimmed()))
        FUZZ_CHECK(bullet->text.size() < text.size());
    return 0;
}
