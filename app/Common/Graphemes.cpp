#include "Graphemes.h"

#include <QTextBoundaryFinder>

namespace tavo {

namespace {

// Walks the cluster boundaries of `text`; `visit` gets the end of each cluster and answers whether to go on.
template<typename Visit>
void eachClusterEnd(QStringView text, Visit visit)
{
    if (text.isEmpty())
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.toStart();
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (!visit(end))
            return;
    }
}

} // namespace

qsizetype Graphemes::count(QStringView text)
{
    qsizetype n = 0;
    eachClusterEnd(text, [&](qsizetype) {
        ++n;
        return true;
    });
    return n;
}

QString Graphemes::prefix(QStringView text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    qsizetype n = 0;
    qsizetype cut = text.size();
    eachClusterEnd(text, [&](qsizetype end) {
        if (++n < limit)
            return true;
        cut = end;
        return false;
    });
    return text.left(cut).toString();
}

} // namespace tavo
