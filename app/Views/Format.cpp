/*
 * Turns amounts, seconds and date texts into short display strings, handing the locale's part to
 * LocaleFormat. Missing or unreadable input ends in a dash for durations and in an empty string
 * for dates.
 */
#include "Format.h"

#include "Common/LocaleFormat.h"

#include <algorithm>
#include <cmath>

namespace tavo {

namespace {
const QString dash = QStringLiteral("\u2013");
}

QString Format::usd(double dollars)
{
    // 0.004 reads "<$0.01", while 0.005 goes on to the formatter. Zero and negative amounts skip
    // this branch.
    if (dollars > 0 && dollars < 0.005)
        return QStringLiteral("<$0.01");
    return LocaleFormat::currency(dollars, u"USD", 2);
}

QString Format::timecode(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        return dash;
    // Rounding comes before the split into units, so 59.6 becomes 60 and reads 1:00, and 3599.5
    // reads 1:00:00.
    const double rounded = std::round(*seconds); // halves away from zero
    // Beyond what 64 bits of whole seconds hold there is no meaningful time to show.
    if (rounded >= 9.2e18)
        return dash;
    const qint64 total = qint64(rounded);
    if (total < 3600)
        return QString::asprintf("%lld:%02lld", total / 60, total % 60);
    return QString::asprintf("%lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
}

QString Format::relative(const std::optional<QString> &date, const QDateTime &now)
{
    if (!date)
        return {};
    const std::optional<QDateTime> when = parseInternetDateTime(*date);
    if (!when)
        return {};
    return LocaleFormat::relative(std::min(*when, now), now);
}

QString Format::dateTime(const std::optional<QString> &instant)
{
    if (!instant)
        return {};
    const std::optional<QDateTime> when = parseInternetDateTime(*instant);
    if (!when)
        return {};
    return LocaleFormat::skeleton(when->toLocalTime(), u"dMMMjmm");
}

QString Format::elapsed(const std::optional<QString> &start, const std::optional<QString> &end,
                        const QDateTime &now)
{
    const std::optional<QDateTime> from = start ? parseInternetDateTime(*start) : std::nullopt;
    if (!from)
        return dash;
    const std::optional<QDateTime> to = end ? parseInternetDateTime(*end) : std::nullopt;
    // A negative difference is passed on as it is; timecode() turns it into the dash.
    const qint64 millis = from->msecsTo(to.value_or(now));
    return timecode(double(millis) / 1000.0);
}

} // namespace tavo
