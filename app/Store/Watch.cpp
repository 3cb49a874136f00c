/*
 * Reads and writes the per-id watch settings directly in a QSettings store, keeping no copy of its
 * own. Setters store what they are given and then emit changed(); unusable values are replaced by
 * defaults only when read.
 */
#include "Watch.h"

namespace tavo {

QString Watch::rawValue(Autopilot mode)
{
    switch (mode) {
    case Autopilot::Off:
        return QStringLiteral("off");
    case Autopilot::Watch:
        return QStringLiteral("watch");
    case Autopilot::Full:
        return QStringLiteral("full");
    }
    // Reached only when the mode holds a value outside the three enumerators.
    return QStringLiteral("off");
}

std::optional<Watch::Autopilot> Watch::autopilotFromRawValue(const QString &raw)
{
    // Searching through rawValue keeps both directions in step; a mode left out of allAutopilots()
    // could be stored but would read back as Off.
    for (Autopilot mode : allAutopilots()) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

const QList<Watch::Autopilot> &Watch::allAutopilots()
{
    static const QList<Autopilot> modes{Autopilot::Off, Autopilot::Watch, Autopilot::Full};
    return modes;
}

Watch &Watch::shared()
{
    // Lives as long as the process, like the settings it reads.
    static Watch *instance =
        new Watch(std::make_unique<QSettings>(QStringLiteral("tavo"), QStringLiteral("tavo")));
    return *instance;
}

Watch::Watch(std::unique_ptr<QSettings> store) : m_store(std::move(store)) {}

Watch::Autopilot Watch::autopilot(const QString &id) const
{
    // A missing key gives an empty text, which matches no mode.
    return autopilotFromRawValue(m_store->value(autopilotKey(id)).toString()).value_or(Autopilot::Off);
}

void Watch::setAutopilot(Autopilot mode, const QString &id)
{
    m_store->setValue(autopilotKey(id), rawValue(mode));
    // Emitted after the write, so a directly connected slot already reads the new value.
    Q_EMIT changed();
}

qint64 Watch::minimumMinutes(const QString &id) const
{
    return readInteger(minimumMinutesKey(id), kDefaultMinimumMinutes);
}

void Watch::setMinimumMinutes(qint64 minutes, const QString &id)
{
    m_store->setValue(minimumMinutesKey(id), minutes);
    Q_EMIT changed();
}

qint64 Watch::everyHours(const QString &id) const
{
    return readInteger(everyHoursKey(id), kDefaultEveryHours);
}

void Watch::setEveryHours(qint64 hours, const QString &id)
{
    m_store->setValue(everyHoursKey(id), hours);
    Q_EMIT changed();
}

qint64 Watch::readInteger(const QString &key, qint64 fallback) const
{
    // Missing or unreadable is 0, and anything below 1 takes the default.
    bool ok = false;
    const qint64 value = m_store->value(key).toLongLong(&ok);
    // With a fallback of 15, a stored 0 or -3 gives 15, while 1 stays 1.
    return ok && value >= 1 ? value : fallback;
}

} // namespace tavo
