// The benchmarks that start the app's store run it in a home of their own, against the stand-in engine
// started from the build beside them, so nothing of the user's settings, key store or engine is read or
// changed.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace benchhome {

// Points every per-user folder into the folder `home` and the store at nobody on loopback for the account
// server (no benchmark signs in for real). `standin` is the stand-in engine's TAVO_STANDIN setting (its job
// pace).
inline void useHome(const QString &home, const QByteArray &standin)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/cache")));
    for (const char *name : {"TAVO_BACKEND", "VIRTUAL_ENV"})
        qunsetenv(name);
    qputenv("TAVO_SERVER", "http://127.0.0.1:9");
    qputenv("TAVO_STANDIN", standin);
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline void useHome(const QTemporaryDir &home, const QByteArray &standin)
{
    useHome(home.path(), standin);
}

} // namespace benchhome
