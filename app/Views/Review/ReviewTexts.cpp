/*
 * Computes what the review screens show from the records passed in, keeping no state and changing
 * none of its arguments. The queue functions find their place through currentIndex(), so they
 * agree on which clip is current when an id is missing or stale. The link functions branch on the
 * status text, and a status they don't name falls through to their last return. Times are measured
 * against the `now` handed in, which makes the results repeatable.
 */
#include "ReviewTexts.h"

#include "Common/Graphemes.h"
#include "Common/LocaleFormat.h"
#include "Views/Format.h"

namespace tavo::ReviewTexts {

QString clipsText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 clip") : QStringLiteral("%1 clips").arg(count);
}

qsizetype currentIndex(const QList<Clip> &queue, const std::optional<QString> &currentId)
{
    if (queue.isEmpty())
        return -1;
    // With clips a, b, c the id b gives 1, while z or no id gives 0. As -1 comes back just for an
    // empty queue, callers can use a negative index as their test for emptiness.
    if (currentId) {
        for (qsizetype i = 0; i < queue.size(); ++i) {
            if (queue.at(i).id == *currentId)
                return i;
        }
    }
    return 0;
}

std::optional<Clip> current(const QList<Clip> &queue, const std::optional<QString> &currentId)
{
    const qsizetype index = currentIndex(queue, currentId);
    if (index < 0)
        return std::nullopt;
    return queue.at(index);
}

std::optional<QString> moved(const QList<Clip> &queue, const std::optional<QString> &currentId, int step)
{
    const qsizetype index = currentIndex(queue, currentId);
    if (index < 0)
        return currentId;
    // The clamp needs an upper bound of at least 0, which the return above ensures. In a queue of
    // 3, index 2 with step +1 stays at 2 and index 0 with step -1 stays at 0. A stale id counts as
    // index 0, so +1 from it gives the second clip.
    const qsizetype next = std::clamp<qsizetype>(index + step, 0, queue.size() - 1);
    return queue.at(next).id;
}

std::optional<QString> afterDecision(const QList<Clip> &queue, const std::optional<QString> &currentId)
{
    const qsizetype index = currentIndex(queue, currentId);
    // Call this while the decided clip is still in the queue. For a, b, c, d with c decided it
    // gives d; had c been removed first, c would not be found, the search would fall back to a,
    // and the answer would be b.
    if (index < 0 || index + 1 >= queue.size())
        return std::nullopt;
    return queue.at(index + 1).id;
}

QString queueEyebrow(qsizetype index, qsizetype count)
{
    return QStringLiteral("%1 of %2 to review").arg(index + 1).arg(count);
}

std::optional<QString> reviewSummary(const Clip &clip)
{
    const std::optional<QString> text =
        clip.description.isEmpty() ? clip.summary : std::optional<QString>(clip.description);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> stripMore(qsizetype queueSize)
{
    // 12 clips give none, 13 give "+1" and 20 give "+8".
    if (queueSize <= kStripThumbnails)
        return std::nullopt;
    return QStringLiteral("+%1").arg(queueSize - kStripThumbnails);
}

QString approvedSubtitle(qsizetype count)
{
    return clipsText(count) +
           QStringLiteral(" ready to post. Drag one anywhere to use the file; publish or send "
                          "to a client from each video's page.");
}

QString reviewActionLabel(qsizetype queueSize)
{
    return QStringLiteral("Review ") + clipsText(queueSize);
}

QString linkStatus(const Review &review, const QDateTime &now)
{
    const qsizetype n = review.clipIds.size();
    if (review.status == u"uploading")
        return QStringLiteral("Uploading ") + clipsText(n);
    // The fallback text stands in for an unset error only; an error that is set but empty is
    // returned as it is.
    if (review.status == u"failed")
        return review.error.value_or(QStringLiteral("The upload failed."));
    // For 5 clips with 2 answered and no viewing yet, this gives "2 of 5 answered" and the sent
    // time; the opened part is left out rather than shown blank.
    QStringList parts{QStringLiteral("%1 of %2 answered").arg(review.answered).arg(n)};
    if (review.viewedAt)
        parts << QStringLiteral("opened ") + Format::relative(review.viewedAt, now);
    parts << QStringLiteral("sent ") + Format::relative(review.createdAt, now);
    return parts.join(QStringLiteral(" · "));
}

QString linkTitle(const Review &review)
{
    return review.title.isEmpty() ? clipsText(review.clipIds.size()) : review.title;
}

Foreground linkTint(const Review &review)
{
    if (review.status == u"failed")
        return Foreground(Palette::stop);
    // 2 of 5 answered is still waiting, 5 of 5 is go. A live link with no clips also counts as go,
    // since 0 < 0 is false.
    if (review.status == u"live")
        return Foreground(review.answered < review.clipIds.size() ? Palette::wait : Palette::go);
    return Foreground(Foreground::Secondary);
}

QString linkSymbol(const Review &review)
{
    if (review.status == u"uploading")
        return QStringLiteral("arrow.up.circle");
    if (review.status == u"failed")
        return QStringLiteral("exclamationmark.triangle");
    return review.answered < review.clipIds.size() ? QStringLiteral("paperplane")
                                                   : QStringLiteral("checkmark.circle.fill");
}

std::optional<QUrl> linkAddress(const Review &review)
{
    if (review.status != u"live" || !review.url)
        return std::nullopt;
    // Strict mode makes malformed text invalid instead of letting QUrl repair it. The scheme test
    // then keeps out addresses such as file: ones, which would otherwise reach the browser call.
    const QUrl url(*review.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QSet<QString> initialChoice(const QList<Clip> &clips)
{
    QSet<QString> chosen;
    for (const Clip &clip : clips) {
        // Anything other than "approved" is chosen, so rejected clips are offered again along with
        // unanswered ones.
        if (clip.clientReview != u"approved")
            chosen.insert(clip.id);
    }
    return chosen;
}

QString initialTitle(const std::optional<QString> &defaultTitle, const std::optional<Workspace> &client,
                     QDate today)
{
    if (defaultTitle)
        return Graphemes::prefix(*defaultTitle, 80);
    if (!client)
        return {};
    // The skeleton names the parts and the locale sets their order, as in "Studio clips, Mar 4" or
    // "Studio clips, 4 Mar".
    return client->name + QStringLiteral(" clips, ") + LocaleFormat::skeleton(today, u"MMMd");
}

QString choiceHeader(qsizetype chosen, qsizetype offered)
{
    return QStringLiteral("%1 of ").arg(chosen) + clipsText(offered);
}

QList<Clip> chosenClips(const QList<Clip> &clips, const QSet<QString> &chosen)
{
    QList<Clip> out;
    // Walks the list because a QSet has no order of its own. Chosen ids that are no longer offered
    // simply drop out.
    for (const Clip &clip : clips) {
        if (chosen.contains(clip.id))
            out << clip;
    }
    return out;
}

} // namespace tavo::ReviewTexts
