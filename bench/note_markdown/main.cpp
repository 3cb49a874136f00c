// Times NoteMarkdown's block parse and inline step on hostile inputs (nested brackets, emphasis, quotes,
// repeated "<!--", "![[]()" and "[a](b", long lines, unclosed fences) at three sizes, as medians of several
// runs. Each line gives the case, the size and the time; the last column is the time per kilobyte, which
// stays flat when the work is linear.
#include "Common/NoteMarkdown.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavo;

namespace {

QString repeated(const QString &piece, qsizetype chars)
{
    QString out;
    out.reserve(chars + piece.size());
    while (out.size() < chars)
        out += piece;
    return out;
}

qint64 run(const QString &text)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype shown = 0;
    for (const NoteMarkdown::Block &block : NoteMarkdown::parse(text)) {
        const QStringList texts = block.kind == NoteMarkdown::Block::Kind::List ? block.items : QStringList{block.text};
        for (const QString &t : texts)
            for (const NoteMarkdown::Run &r : NoteMarkdown::inlineRuns(t))
                shown += r.text.size();
    }
    const qint64 elapsed = timer.nsecsElapsed();
    if (shown < 0)
        std::puts("");
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const struct {
        const char *name;
        QString piece;
    } cases[] = {
        {"nested [[", QStringLiteral("[[")},       {"nested *", QStringLiteral("*")},
        {"nested >", QStringLiteral(">")},         {"nested [", QStringLiteral("[")},
        {"repeated <!--", QStringLiteral("<!--")}, {"repeated ![[]()", QStringLiteral("![[]()")},
        {"repeated [a](b", QStringLiteral("[a](b")}, {"words and emphasis", QStringLiteral("word *a* _b_ `c` ")},
        {"unclosed fence", QStringLiteral("```\nx\n")},
    };
    std::printf("%-20s %8s %12s %12s\n", "case", "KB", "ms", "ms/KB");
    for (const auto &c : cases) {
        for (const qsizetype kb : {16, 32, 64}) {
            const QString text = repeated(c.piece, kb * 1024 - 8);
            std::vector<qint64> times;
            for (int i = 0; i < 5; ++i)
                times.push_back(run(text));
            std::sort(times.begin(), times.end());
            const double ms = double(times[times.size() / 2]) / 1e6;
            std::printf("%-20s %8lld %12.3f %12.4f\n", c.name, static_cast<long long>(kb), ms, ms / double(kb));
        }
    }
    return 0;
}
