// Puts the C library's number formatting (printf and friends; Qt's own formatting never reads it) under a
// locale whose decimal separator is a comma, for as long as the object lives. Many machines carry no such
// locale: one is compiled into a temporary folder with localedef when the system's locale sources are there.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <string>

namespace testsupport {

class CommaLocale {
public:
    CommaLocale()
    {
        if (const char *now = std::setlocale(LC_NUMERIC, nullptr))
            m_previous = now;
        m_hadLocpath = qEnvironmentVariableIsSet("LOCPATH");
        m_locpath = qgetenv("LOCPATH");
        for (const char *name :
             {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
            if (take(name))
                return;
        }
        if (compile() && take("de_DE.UTF-8"))
            return;
        m_why = QStringLiteral("no locale with a decimal comma here, and none could be compiled (needs the "
                               "\"locales\" package's sources and localedef)");
    }
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, m_previous.c_str());
        if (m_hadLocpath)
            qputenv("LOCPATH", m_locpath);
        else
            qunsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale &) = delete;
    CommaLocale &operator=(const CommaLocale &) = delete;

    bool active() const { return m_active; }
    // Why it is not active.
    const QString &why() const { return m_why; }

private:
    bool take(const char *name)
    {
        if (!std::setlocale(LC_NUMERIC, name))
            return false;
        const lconv *conventions = std::localeconv();
        m_active =
            conventions && conventions->decimal_point && std::string(conventions->decimal_point) == ",";
        if (!m_active)
            std::setlocale(LC_NUMERIC, m_previous.c_str());
        return m_active;
    }

    bool compile()
    {
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        if (localedef.isEmpty() || !QFile::exists(QStringLiteral("/usr/share/i18n/locales/de_DE")) ||
            !m_folder.isValid())
            return false;
        QProcess run;
        run.start(localedef, {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                              QStringLiteral("UTF-8"), m_folder.filePath(QStringLiteral("de_DE.UTF-8"))});
        if (!run.waitForFinished(120'000) || run.exitStatus() != QProcess::NormalExit)
            return false;
        // glibc reads LOCPATH at each setlocale.
        qputenv("LOCPATH", QFile::encodeName(m_folder.path()));
        return true;
    }

    std::string m_previous = "C";
    bool m_hadLocpath = false;
    QByteArray m_locpath;
    QTemporaryDir m_folder;
    bool m_active = false;
    QString m_why;
};

} // namespace testsupport
