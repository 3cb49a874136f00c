/*
 * Turns an updater phase, version strings and byte counts into the words, button lists and flags
 * that the update panel and the toolbar button draw. Apart from the default QLocale that fileSize
 * reads, a result depends on the arguments alone, so calls can come in any order and be repeated
 * on each refresh. The functions have to agree on a phase: title, subtitle, showsProgress and
 * buttons each treat Idle as a check already running.
 */
#include "UpdateTexts.h"

#include <QLocale>

#include <cmath>

namespace tavo::UpdateTexts {

using Kind = AppUpdater::Phase::Kind;

QString title(const AppUpdater::Phase &phase)
{
    // There is no default label, so a compiler with switch warnings on points here when Kind gains
    // a value. The empty string after the switch answers only a value outside the listed ones.
    switch (phase.kind) {
    case Kind::Idle:
    case Kind::Checking:
        return QStringLiteral("Checking for updates");
    case Kind::Available:
        return QStringLiteral("tavo ") + phase.version + QStringLiteral(" is here");
    case Kind::Downloading:
        return QStringLiteral("Downloading the update");
    case Kind::Preparing:
        return QStringLiteral("Getting it ready");
    case Kind::Ready:
        return QStringLiteral("Ready to install");
    case Kind::Installing:
        return QStringLiteral("Installing");
    case Kind::UpToDate:
        return QStringLiteral("You're up to date");
    case Kind::Failed:
        return QStringLiteral("The update didn't finish");
    }
    return {};
}

QString subtitle(const AppUpdater::Phase &phase, const QString &currentVersion)
{
    switch (phase.kind) {
    case Kind::Idle:
    case Kind::Checking:
        return QStringLiteral("Looking for a newer version.");
    case Kind::Available:
        return QStringLiteral("You have ") + currentVersion +
               QStringLiteral(". Your videos, clips and settings stay as they are.");
    case Kind::Downloading:
    case Kind::Preparing:
        return QStringLiteral("Keep working. tavo will ask before it restarts.");
    case Kind::Ready:
        return QStringLiteral(
            "tavo restarts to finish installing. Anything still cutting starts again after the "
            "restart.");
    case Kind::Installing:
        return QStringLiteral("tavo will reopen in a moment.");
    case Kind::UpToDate:
        return QStringLiteral("tavo ") + currentVersion + QStringLiteral(" is the latest version.");
    case Kind::Failed:
        // The message is passed through as it stands, so whoever sets a failed phase words it for
        // the user.
        return phase.message;
    }
    return {};
}

QString fileSize(quint64 bytes)
{
    const QLocale locale;
    // The scales start at KB, so smaller counts are written out in whole bytes; 0 gives "0 bytes".
    if (bytes < 1000)
        return bytes == 1 ? QStringLiteral("1 byte") : locale.toString(bytes) + QStringLiteral(" bytes");
    static const struct {
        double unit;
        int digits;
        const char *name;
    } scales[] = {{1e3, 0, "KB"}, {1e6, 1, "MB"}, {1e9, 2, "GB"}, {1e12, 2, "TB"}};
    int i = 0;
    // Stops at the largest unit that is not above the count, or at TB, the last one. 12,345,678
    // passes MB and stops there because it is below 1e9.
    while (i + 1 < int(std::size(scales)) && double(bytes) >= scales[i + 1].unit)
        ++i;
    // The shown value may round up into the next unit (999,999 bytes is 1 MB, not 1,000 KB).
    double value = double(bytes) / scales[i].unit;
    // Rounds to the unit's own decimals: 12.345678 MB times 10 is 123.45678, rounded 123, shown as
    // 12.3.
    const double factor = std::pow(10.0, scales[i].digits);
    value = std::round(value * factor) / factor;
    // The value is worked out again from the bytes because the next unit can have other decimals:
    // 999,960,000 bytes round to 1000.0 MB, then become 0.99996 GB and round to 1. At TB there is
    // no next unit, so the number just grows.
    if (value >= 1000 && i + 1 < int(std::size(scales))) {
        ++i;
        value = std::round(double(bytes) / scales[i].unit * std::pow(10.0, scales[i].digits)) /
                std::pow(10.0, scales[i].digits);
    }
    QString number = locale.toString(value, 'f', scales[i].digits);
    if (scales[i].digits > 0) {
        const QString point = locale.decimalPoint();
        // Drops zeros after the decimal point, so 1.50 becomes 1.5. The loop ends at the point
        // itself, which is why 20.0 comes out as 20 and not 2.
        while (number.endsWith(locale.zeroDigit()) && number.contains(point))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + QLatin1Char(' ') + QLatin1String(scales[i].name);
}

QString byteText(quint64 received, quint64 expected)
{
    QString text = fileSize(received);
    if (expected != 0)
        text += QStringLiteral(" of ") + fileSize(expected);
    return text;
}

std::optional<double> progress(quint64 received, quint64 expected)
{
    // An expected count of 0 stands for an unknown length; leaving here also avoids dividing by
    // it.
    if (expected == 0)
        return std::nullopt;
    // Capped so that a download larger than announced can't push the bar past its end.
    return qMin(1.0, double(received) / double(expected));
}

bool showsProgress(const AppUpdater::Phase &phase)
{
    switch (phase.kind) {
    case Kind::Idle:
    case Kind::Checking:
    case Kind::Downloading:
    case Kind::Preparing:
    case Kind::Installing:
        return true;
    default:
        return false;
    }
}

QList<Button> buttons(const AppUpdater::Phase &phase)
{
    switch (phase.kind) {
    case Kind::Idle:
    case Kind::Checking:
    case Kind::Downloading:
        return {Button::Cancel};
    case Kind::Available:
        // Skip has to come first: UpdateView adds the stretch right after it, which keeps Skip at
        // the leading edge and pushes the other two to the trailing one.
        return {Button::Skip, Button::Later, Button::UpdateNow};
    case Kind::Ready:
        return {Button::Later, Button::RestartTavo};
    case Kind::UpToDate:
    case Kind::Failed:
        return {Button::Done};
    case Kind::Preparing:
    case Kind::Installing:
        // These two phases offer no button, and UpdateView then builds no button row.
        return {};
    }
    return {};
}

QString label(Button button)
{
    switch (button) {
    case Button::Cancel:
        return QStringLiteral("Cancel");
    case Button::Skip:
        return QStringLiteral("Skip This Version");
    case Button::Later:
        return QStringLiteral("Later");
    case Button::UpdateNow:
        return QStringLiteral("Update Now");
    case Button::RestartTavo:
        return QStringLiteral("Restart tavo");
    case Button::Done:
        return QStringLiteral("Done");
    }
    return {};
}

bool showsNotes(const AppUpdater::Phase &phase, const std::optional<QString> &notes)
{
    // UpdateView dereferences the notes whenever this is true, so it must stay false for an unset
    // optional.
    return phase.kind == Kind::Available && notes && !notes->isEmpty();
}

QString toolbarText(const QString &version)
{
    return QStringLiteral("Update to ") + version;
}

QString toolbarHelp(const QString &version)
{
    return QStringLiteral("tavo ") + version + QStringLiteral(" is available");
}

} // namespace tavo::UpdateTexts
