// Signing in when the desktop has no browser to open the sign-in page with: xdg-open starts, finds none and
// exits with a failure, or there is no xdg-open and BROWSER names one that refuses. The sign-in ends with
// the sentence that says so and can be started again.
#include "../support/TestMain.h"
#include "AppModel.h"

#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tavo;

class SignInBrowserTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    QByteArray m_path;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toUtf8());
        QCoreApplication::setOrganizationName("tavo");
        QCoreApplication::setApplicationName("tavo");
        // xdg-open as it ends when no browser is installed: "no method available".
        QFile script(m_home.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 3\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_path = qgetenv("PATH");
        qputenv("PATH", m_home.path().toUtf8() + ':' + m_path);
    }

    void cleanupTestCase() { qputenv("PATH", m_path); }

    void noBrowserEndsTheSignIn_data()
    {
        QTest::addColumn<bool>("xdgOpen");
        QTest::newRow("xdg-open finds no browser") << true;
        // Without xdg-open the browser BROWSER names is run; "false" refuses at once.
        QTest::newRow("no xdg-open, BROWSER=false") << false;
    }
    void noBrowserEndsTheSignIn()
    {
        QFETCH(bool, xdgOpen);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        if (!xdgOpen) {
            QVERIFY(QFile::link(QStringLiteral("/usr/bin/false"), bin.filePath(QStringLiteral("false"))));
            qputenv("PATH", bin.path().toUtf8());
            qputenv("BROWSER", "false");
        }
        const auto restore = qScopeGuard([this] {
            qputenv("PATH", m_home.path().toUtf8() + ':' + m_path);
            qunsetenv("BROWSER");
        });
        AppModel store;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            store.setBanner(std::nullopt);
            store.signIn();
            QVERIFY(store.signingIn());
            QTRY_VERIFY_WITH_TIMEOUT(!store.signingIn(), 10000);
            QVERIFY(!store.accountService().isWaiting());
            QVERIFY(store.banner() && store.banner()->isError);
            QCOMPARE(store.banner()->message,
                     QStringLiteral("tavo couldn't open the sign-in page in your browser."));
        }
    }
};

TAVO_TEST_MAIN(SignInBrowserTest)
#include "test_sign_in_browser.moc"
