/*
 * Plays the part of a publishing service by moving stored posts, channel imports and watched
 * accounts along one step per call, and by making up the numbers shown for them. The numbers are
 * not random: a stable hash of an id or url picks a final total, and the age at `now` decides how
 * much of it has been reached, so separate functions agree without sharing state. Functions that
 * take a `Tx` read records, change copies and write them back; the others only compute from their
 * arguments. Posts are first advanced to published, and from then on their numbers are read again
 * as they age.
 */
#include "Posting.h"

#include "Http.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tavo::standin {

namespace {

constexpr int kUploadStep = 25; // percent per tick: four ticks from due to published

// UTC in whole seconds; performanceOf relies on the UTC form when it matches months by prefix.
QString isoOf(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODate);
}

// A missing or unreadable time gives 0, and so does one after `now`, so callers never see a
// negative age.
double ageHours(const std::optional<QString> &since, const QDateTime &now)
{
    const QDateTime at = since ? QDateTime::fromString(*since, Qt::ISODateWithMs) : QDateTime();
    return at.isValid() ? std::max(0.0, double(at.secsTo(now)) / 3600.0) : 0.0;
}

// Views a post has at `hours`, growing fast at first and levelling off towards `total`.
qint64 viewsAt(qint64 total, double hours)
{
    // Half of the total is reached at 18 hours: a total of 6000 gives 0 at hour 0, 3000 at 18 and
    // 3429 at 24. The total itself is approached but not reached by the formula, apart from
    // rounding.
    return qint64(std::llround(double(total) * hours / (hours + 18.0)));
}

// Gives `floor` to `floor + spread - 1`, so 400 and 24000 yield 400 to 24399. `spread` must be
// above zero, as it is the divisor.
qint64 totalOf(quint64 hash, qint64 floor, qint64 spread)
{
    return floor + qint64(hash % quint64(spread));
}

// Fixed ages already passed, then the present one: at 5 hours the points are 0, 1, 3 and 5. The
// last point is added only when it lies beyond the one before, so an age of 24.04, rounded to
// 24.0, does not put the same age in twice.
QList<CurvePoint> curveOf(qint64 total, double age)
{
    static const double ages[] = {1, 3, 6, 12, 24, 48, 96, 168, 336, 672};
    QList<CurvePoint> curve{CurvePoint{0, 0}};
    for (double h : ages) {
        if (h > age)
            break;
        curve.append(CurvePoint{h, viewsAt(total, h)});
    }
    const double now = std::round(age * 10) / 10; // a tenth of an hour; a brand-new post has one point
    if (now > curve.last().ageH)
        curve.append(CurvePoint{now, viewsAt(total, now)});
    return curve;
}

// Takes the list by value because it sorts it. With an even number of values the two middle ones
// are averaged in whole numbers, so 3 and 8 give 5; an empty list has no median.
std::optional<qint64> median(QList<qint64> values)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A workspace that is not found, or one without publishing settings or a channel, counts as not
// granted.
bool channelGrantsAnalytics(const Tx &tx, const QString &workspaceId)
{
    const auto ws = tx.read<Workspace>(kind::workspaces, workspaceId);
    return ws && ws->publishing && ws->publishing->channel && ws->publishing->channel->analytics == true;
}

QString base(const EngineConfig &config)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(config.port);
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// The same text gives the same number in every run, with no random seed, which keeps made-up
// figures steady across restarts. Overflow in the multiplication is intended: unsigned arithmetic
// wraps. Changing the constants changes the figures derived from it.
quint64 stableHash(QStringView text)
{
    quint64 hash = 1469598103934665603ull;
    for (QChar c : text) {
        hash ^= c.unicode();
        hash *= 1099511628211ull;
    }
    return hash;
}

// Fills the numbers from the id and the age alone, so a second call with the same `now` gives the
// same result. Each figure takes its own shifted part of the hash, so that likes, comments and
// watch time do not rise and fall together from post to post.
void readPublication(Publication &p, bool analytics, const QDateTime &now)
{
    const quint64 h = stableHash(p.id);
    const double age = ageHours(p.publishedAt, now);
    const qint64 total = totalOf(h, 400, 24000);
    const qint64 views = viewsAt(total, age);
    p.views = views;
    // 2 to 6 percent of the views, and comments 1 to 7 in a thousand. The division comes last and
    // rounds down, so a post with few views can show none.
    p.likes = views * qint64(2 + (h >> 8) % 5) / 100;
    p.comments = views * qint64(1 + (h >> 16) % 7) / 1000;
    p.statsAt = isoOf(now);
    const double watched = 35.0 + double((h >> 24) % 500) / 10.0; // 35.0 to 84.9
    if (analytics) {
        ClipAnalytics a;
        a.at = isoOf(now);
        a.views = views;
        a.averageViewPercentage = watched;
        const double fall = 0.6 + double((h >> 32) % 120) / 100.0; // how fast viewers leave
        // Twenty points from 1.0 at the start down to exp(-fall) at the end, for example 0.549
        // with a fall of 0.6.
        for (int i = 0; i < 20; ++i)
            a.retention.append(std::round(std::exp(-fall * i / 19.0) * 1000) / 1000);
        p.analytics = a;
    } else {
        // Analytics from an earlier reading must not stay once the channel no longer grants them.
        p.analytics.reset();
    }
    // One outcome per age reached, newest first; the channel's usual result at each age is the baseline.
    QList<Outcome> outcomes;
    const struct {
        const char *bucket;
        double hours;
    } buckets[] = {{"d28", 672}, {"d7", 168}, {"d1", 24}};
    for (const auto &b : buckets) {
        // A post 200 hours old has passed d7 and d1 but not d28, so it gets two outcomes.
        if (age < b.hours)
            continue;
        Outcome o;
        o.ageBucket = QString::fromLatin1(b.bucket);
        o.views = viewsAt(total, b.hours);
        o.engagedViews = *o.views * 8 / 10;
        o.avgPct = watched;
        o.baseline = double(viewsAt(6000, b.hours)) * 0.8;
        // The natural logarithm of the ratio to the baseline, 0 when they are equal. A total of
        // 12000 has 5485 engaged views at 24 hours against a baseline of 2743.2, which gives about
        // 0.69. Counting at least one view keeps the logarithm finite.
        o.logRel = std::log(double(std::max<qint64>(*o.engagedViews, 1)) / *o.baseline);
        o.at = isoOf(now);
        outcomes.append(o);
    }
    if (outcomes.isEmpty())
        p.outcomes.reset();
    else
        p.outcomes = outcomes;
}

// Moves each post at most one step per call. The call that finds a post due sets it to uploading
// at 0; the following ones bring it to 25, 50, 75 and 100, where it becomes published. Posts in
// other states are left as they are.
void advancePublications(Tx &tx, const EngineConfig &config, const QDateTime &now)
{
    for (Publication p : tx.readAll<Publication>(kind::publications)) {
        const Publication before = p;
        if (p.status == u"scheduled") {
            const QDateTime due = QDateTime::fromString(p.scheduledAt, Qt::ISODateWithMs);
            // A time that cannot be read does not hold the post back: it is treated as due.
            if (due.isValid() && due > now)
                continue;
            // Looked at only when a post falls due, so an upload already under way still finishes
            // after the switch is turned on.
            if (config.switches.publishFail) {
                p.status = QStringLiteral("failed");
                p.error =
                    QStringLiteral("The stand-in engine does not upload videos, so nothing was posted.");
            } else {
                p.status = QStringLiteral("uploading");
                p.progress = 0;
            }
        } else if (p.status == u"uploading") {
            p.progress = std::min<qint64>(p.progress + kUploadStep, 100);
            if (p.progress >= 100) {
                p.status = QStringLiteral("published");
                p.publishedAt = isoOf(now);
                p.youtubeId = QStringLiteral("standin-") + p.id;
                p.url = base(config) + QStringLiteral("/published/") + p.id;
                // Must follow the setting of `publishedAt`, from which the age is taken; at this
                // moment the age is 0 and so are the views.
                readPublication(p, channelGrantsAnalytics(tx, p.workspaceId), now);
            }
        }
        // Unchanged posts are not written, so a tick without progress leaves their records alone.
        if (!(p == before))
            tx.write(kind::publications, p.id, p);
    }
}

// Brings posts that are already out up to their age at `now`. A grant of analytics given or
// withdrawn since the last reading takes effect here as well.
void readPublished(Tx &tx, const QDateTime &now)
{
    for (Publication p : tx.readAll<Publication>(kind::publications)) {
        if (p.status != u"published")
            continue;
        const Publication before = p;
        readPublication(p, channelGrantsAnalytics(tx, p.workspaceId), now);
        p.statsAt = before.statsAt; // only a change of the numbers moves the revision
        if (!(p == before)) {
            p.statsAt = isoOf(now);
            tx.write(kind::publications, p.id, p);
        }
    }
}

// Adds three entries per call, capped at the total: a total of 7 goes 3, 6, 7 and is then done. A
// total of 0 is done on the first call.
void advanceImports(Tx &tx)
{
    for (Workspace ws : tx.readAll<Workspace>(kind::workspaces)) {
        if (!ws.publishing || !ws.publishing->history || ws.publishing->history->status != u"running")
            continue;
        // A reference into `ws`, so writing the workspace below stores the changed history with
        // it.
        ChannelHistory &history = *ws.publishing->history;
        history.imported = std::min<qint64>(history.imported + 3, history.total);
        if (history.imported >= history.total) {
            history.status = QStringLiteral("done");
            history.at = nowIso();
        }
        tx.write(kind::workspaces, ws.id, ws);
    }
}

// Fills the account in place and leaves storing it to the caller. Numbers come from the url and
// the post's index, while posting times are counted back from `now`.
void readWatchedAccount(WatchedAccount &account, const EngineConfig &config, const QDateTime &now)
{
    const quint64 h = stableHash(account.url);
    account.followers = totalOf(h, 5000, 900000);
    // Shifted so that the usual views do not follow the follower count.
    const qint64 usual = totalOf(h >> 12, 1500, 40000);
    account.status = QStringLiteral("ok");
    account.message = QStringLiteral("Made-up numbers: the stand-in engine does not read public accounts.");
    account.checkedAt = isoOf(now);
    account.nextAt = isoOf(now.addSecs(6 * 3600));
    QList<WatchedPost> posts;
    QList<qint64> all;
    QList<qint64> at24;
    qint64 outliers = 0;
    const QString name = account.handle.value_or(account.title);
    for (int i = 0; i < 8; ++i) {
        const quint64 ph = stableHash(account.url + QString::number(i));
        WatchedPost post;
        post.id = account.id + QStringLiteral("-post-") + QString::number(i + 1);
        post.url = base(config) + QStringLiteral("/watched-post/%1/%2").arg(account.id).arg(i + 1);
        post.title = QStringLiteral("Stand-in post %1 of %2").arg(i + 1).arg(name);
        post.durationS = double(15 + ph % 45);
        // Posts lie 30 hours apart with up to 11 hours added: the first is 6 to 17 hours old and
        // has no 24-hour figure, and only the last two are past 168 hours.
        const double age = 6.0 + i * 30.0 + double(ph % 12);
        post.postedAt = isoOf(now.addSecs(-qint64(age * 3600)));
        post.thumbnail = base(config) + QStringLiteral("/thumb/%1-%2.bmp").arg(account.id).arg(i + 1);
        // One post in four breaks out at three to six times the usual.
        const qint64 total = ph % 4 == 0 ? usual * qint64(3 + ph % 4) : totalOf(ph >> 8, usual / 3, usual);
        post.views = viewsAt(total, age);
        if (age >= 24)
            post.views24H = viewsAt(total, 24);
        if (age >= 168)
            post.views7D = viewsAt(total, 168);
        post.curve = curveOf(total, age);
        post.multiple = double(total) / double(usual);
        // A post that does not break out totals less than 1.34 times the usual, so it stays well
        // below this mark.
        post.outlier = *post.multiple >= 2.5;
        post.readAt = isoOf(now);
        outliers += post.outlier ? 1 : 0;
        all.append(total);
        if (post.views24H)
            at24.append(*post.views24H);
        posts.append(post);
    }
    account.posts = posts;
    account.tracked = posts.size();
    account.outliers = outliers;
    account.medianViews = usual;
    account.median24H = median(at24);
}

// Reading sets the status to ok, so an account is read once and then passed over until it is
// waiting again.
void readWaitingAccounts(Tx &tx, const EngineConfig &config, const QDateTime &now)
{
    for (WatchedAccount account : tx.readAll<WatchedAccount>(kind::watched)) {
        if (account.status != u"waiting")
            continue;
        readWatchedAccount(account, config, now);
        tx.write(kind::watched, account.id, account);
    }
}

// Collects the published posts of one workspace, with medians over them. A median at 24 hours or 7
// days covers only posts that have reached that age and is empty when there are none.
OwnClips ownClipsOf(const QList<Publication> &publications, const QString &workspaceId, const QDateTime &now)
{
    OwnClips own;
    QList<qint64> views;
    QList<qint64> at24;
    QList<qint64> at7;
    for (const Publication &p : publications) {
        if (p.workspaceId != workspaceId || p.status != u"published")
            continue;
        ++own.published;
        const double age = ageHours(p.publishedAt, now);
        // The same hash, floor and spread as in readPublication; they have to change together, or
        // the curve would no longer fit the stored views.
        const qint64 total = totalOf(stableHash(p.id), 400, 24000);
        OwnClip clip;
        clip.id = p.id;
        clip.title = p.title;
        clip.url = p.url;
        clip.platform = p.platform.value_or(QStringLiteral("youtube"));
        clip.postedAt = p.publishedAt;
        clip.views = p.views;
        clip.likes = p.likes;
        clip.comments = p.comments;
        if (age >= 24)
            clip.views24H = viewsAt(total, 24);
        if (age >= 168)
            clip.views7D = viewsAt(total, 168);
        clip.curve = curveOf(total, age);
        views.append(p.views.value_or(0));
        if (clip.views24H)
            at24.append(*clip.views24H);
        if (clip.views7D)
            at7.append(*clip.views7D);
        own.posts.append(clip);
    }
    own.medianViews = median(views);
    own.median24H = median(at24);
    own.median7D = median(at7);
    return own;
}

// `totalViews` covers published posts of any month, while the other sums take only those published
// in the current UTC month. The month's views are all the views these posts have, not the views
// gained by older posts during the month.
Performance performanceOf(const QList<Publication> &publications, const QString &workspaceId,
                          const QDateTime &now)
{
    Performance month;
    month.period = now.toUTC().toString(QStringLiteral("yyyy-MM"));
    for (const Publication &p : publications) {
        if (p.workspaceId != workspaceId || p.status != u"published")
            continue;
        month.totalViews += p.views.value_or(0);
        // The stored time begins with year and month, so comparing the prefix with "yyyy-MM" is
        // enough.
        if (!p.publishedAt || !p.publishedAt->startsWith(month.period))
            continue;
        ++month.published;
        month.views += p.views.value_or(0);
        month.likes += p.likes.value_or(0);
        month.comments += p.comments.value_or(0);
    }
    return month;
}

// The title is escaped so that characters such as < show as text; the one argument fills both
// places marked %1.
std::string publishedPage(const Publication &p)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body>"
                          "<h1>%1</h1><p>This is a page of tavo's stand-in engine. Nothing was uploaded: "
                          "the clip did not go to YouTube.</p></body></html>")
        .arg(escaped(p.title))
        .toStdString();
}

// The index is filled in first, as arg() replaces the lowest-numbered place marker left.
std::string watchedPostPage(const QString &accountId, int index)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>Stand-in post</title>"
                          "</head><body><h1>Stand-in post %1</h1><p>A made-up post of watched account %2. "
                          "tavo's stand-in engine does not read public accounts.</p></body></html>")
        .arg(index)
        .arg(escaped(accountId))
        .toStdString();
}

// Builds an uncompressed 24-bit BMP in memory: 54 bytes of headers, then the rows. The same key
// gives the same colour.
std::string thumbnailBmp(QStringView key)
{
    constexpr int width = 34;
    constexpr int height = 60;
    // BMP rows are padded to a multiple of four bytes: 34 pixels take 102 bytes, rounded up to
    // 104.
    constexpr int rowBytes = (width * 3 + 3) / 4 * 4;
    constexpr int pixels = rowBytes * height;
    const quint64 h = stableHash(key);
    const unsigned char r = 60 + h % 160, g = 60 + (h >> 8) % 160, b = 60 + (h >> 16) % 160;
    std::string bmp(54 + pixels, '\0');
    // Writes the lowest byte first, the order BMP headers use, whatever the byte order of the
    // machine.
    auto put = [&bmp](int at, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp[size_t(at + i)] = char((value >> (8 * i)) & 0xff);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, quint32(bmp.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixels, 4);
    for (int y = 0; y < height; ++y) {
        // A lighter band across the middle, so the picture is not one flat colour.
        const bool band = y > height / 3 && y < height * 2 / 3;
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(54 + y * rowBytes + x * 3);
            // BMP stores blue, green, red. A channel is 60 to 219, so the band's extra 60 could
            // reach 279 and is capped at 255 to keep it from wrapping to a dark value.
            bmp[at] = char(band ? std::min(255, b + 60) : b);
            bmp[at + 1] = char(band ? std::min(255, g + 60) : g);
            bmp[at + 2] = char(band ? std::min(255, r + 60) : r);
        }
    }
    return bmp;
}

} // namespace tavo::standin
