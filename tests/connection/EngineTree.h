// A temporary machine for the engine's location, set-up and start: resources, an executable's folder, a home
// with the product folders, and the app's own environment.
#pragma once

#include "Engine/EngineProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Builds a throwaway machine on disk and describes it to EngineProcess through a Context whose
// folders all lie inside one temporary folder. A test makes a tree, adds just the files its case
// needs, then passes context() on, changed where the case asks for it. Only app/bin exists from
// the start; other folders appear when a file is written into them. The temporary folder goes away
// with the tree, so the tree must outlive whatever still uses its paths.
class EngineTree {
public:
    EngineTree() { QDir().mkpath(path(QStringLiteral("app/bin"))); }

    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString resources() const { return path(QStringLiteral("res")); }
    QString support() const { return path(QStringLiteral("home/.local/share/tavo")); }

    tavo::EngineProcess::Context context() const
    {
        tavo::EngineProcess::Context c;
        c.resourcesDir = resources();
        c.executableDir = path(QStringLiteral("app/bin"));
        c.homeDir = path(QStringLiteral("home"));
        c.supportDir = support();
        c.cachesDir = path(QStringLiteral("home/.cache/tavo"));
        c.libraryDir = path(QStringLiteral("home/Videos/tavo"));
        // needsSetupComparesTheMarkerExactly computes its stamp from this same version, so the two
        // must change together.
        c.version = QStringLiteral("1.0.0");
        c.environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        c.environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        // A folder inside the tree, so that a uv installed on the machine running the tests is not
        // found by way of the system folders.
        c.systemUvFolders = {path(QStringLiteral("sys/bin"))};
        c.startTimeout = std::chrono::seconds(20);
        return c;
    }

    // Makes the missing parent folders first, since QFile does not, and replaces what an existing
    // file held. A short write counts as a failure.
    static bool writeFile(const QString &file, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return f.write(content) == content.size();
    }
    // Gives the owner alone read, write and execute rights. Tests use it against writeFile to tell
    // a program from a plain file of the same name.
    static bool writeExecutable(const QString &file, const QByteArray &content)
    {
        return writeFile(file, content) &&
               QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
    }

    // A project folder as the engine ships it.
    bool addProject(const QString &folder, const QByteArray &lock = "version = 1\n") const
    {
        return writeFile(QDir(folder).filePath(QStringLiteral("pyproject.toml")),
                         "[project]\nname = \"engine\"\n") &&
               writeFile(QDir(folder).filePath(QStringLiteral("uv.lock")), lock);
    }
    bool addBundledEngine(const QByteArray &lock = "version = 1\n") const
    {
        return addProject(path(QStringLiteral("res/engine")), lock);
    }

private:
    QTemporaryDir m_dir;
};
