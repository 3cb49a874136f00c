// Per-client watch settings for the client's main channel, kept in the user settings: whether new episodes
// are cut on their own, only announced, or left alone; how short an episode may be before it is skipped; and
// how many hours pass between two looks. No engine request carries them.
#pragma once

#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

namespace tavo {

class Watch : public QObject {
    Q_OBJECT
public:
    enum class Autopilot {
        Off,   // "off": nothing happens on its own
        Watch, // "watch": a new episode is announced for the user to start
        Full,  // "full": a new episode is cut, then waits for review
    };
    static QString rawValue(Autopilot mode);
    // None for any text but the three raw values (compared exactly).
    static std::optional<Autopilot> autopilotFromRawValue(const QString &raw);
    static const QList<Autopilot> &allAutopilots();

    static constexpr qint64 kDefaultMinimumMinutes = 15;
    static constexpr qint64 kDefaultEveryHours = 6;

    // The one instance, on the application's settings ("tavo", "tavo"), made on first use.
    static Watch &shared();

    // Settings read from and written to `store` (tests give their own).
    explicit Watch(std::unique_ptr<QSettings> store);
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;

    // A missing or unknown text reads as Off.
    Autopilot autopilot(const QString &id) const;
    void setAutopilot(Autopilot mode, const QString &id);
    // Stored as written; a missing value or one below 1 reads as 15.
    qint64 minimumMinutes(const QString &id) const;
    void setMinimumMinutes(qint64 minutes, const QString &id);
    // Stored as written; a missing value or one below 1 reads as 6.
    qint64 everyHours(const QString &id) const;
    void setEveryHours(qint64 hours, const QString &id);

Q_SIGNALS:
    // After every write, equal or not: the watch block and the sidebar's watch line read the settings again.
    void changed();

public:
    static QString autopilotKey(const QString &id) { return QStringLiteral("watch.autopilot.") + id; }
    static QString minimumMinutesKey(const QString &id) { return QStringLiteral("watch.minMinutes.") + id; }
    static QString everyHoursKey(const QString &id) { return QStringLiteral("watch.every.") + id; }

private:
    qint64 readInteger(const QString &key, qint64 fallback) const;

    std::unique_ptr<QSettings> m_store;
};

} // namespace tavo
