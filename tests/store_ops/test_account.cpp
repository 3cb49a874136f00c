// Signing in through the browser and signing out, against the stand-in account server and the stand-in engine
// the store starts itself: each ends with an engine restart, with and without the account token.
#include "../support/TestMain.h"
#include "Fixtures.h"

#include "Keychain.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace tavo;

namespace {

struct EngineEnvironment {
    QJsonObject vars;
    QStringList secrets; // names only
};

std::optional<EngineEnvironment> environmentOf(const std::shared_ptr<EngineClient> &client)
{
    const auto answer = opstest::ask<QJsonObject>(client, "GET", "_standin/env");
    if (!answer)
        return std::nullopt;
    EngineEnvironment env;
    env.vars = answer->value(QStringLiteral("vars")).toObject();
    for (const QJsonValue &name : answer->value(QStringLiteral("secrets")).toArray())
        env.secrets.append(name.toString());
    return env;
}

} // namespace

class AccountTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<opstest::AccountServer> m_server;
    std::unique_ptr<opstest::StandinStore> m_standin;
    QList<QUrl> m_browsed;
    QNetworkAccessManager m_network;

    AppModel &store() { return *m_standin->store; }

    // Plays the browser on the last page the store opened: the connect page sends it back to tavo.
    QString callbackOfLastPage() { return opstest::callbackOf(m_network, m_browsed.last()); }

    QJsonArray signOutsSeen()
    {
        QNetworkReply *reply = opstest::getWithoutRedirects(
            m_network, QUrl(m_server->base() + QStringLiteral("/_standin/journal")));
        const QJsonArray entries =
            QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("entries")).toArray();
        reply->deleteLater();
        QJsonArray out;
        for (const QJsonValue &entry : entries) {
            if (entry.toObject().value(QStringLiteral("path")).toString() == u"/api/app/sign-out")
                out.append(entry);
        }
        return out;
    }

    bool restartedFrom(const std::shared_ptr<EngineClient> &before)
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            if (store().client() && store().client() != before && store().engineState().isReady())
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    bool signInThroughTheBrowser()
    {
        const qsizetype browsed = m_browsed.size();
        store().signIn();
        QDeadlineTimer deadline(30000);
        while (m_browsed.size() == browsed && !deadline.hasExpired())
            QTest::qWait(10);
        if (m_browsed.size() != browsed + 1)
            return false;
        const QString callback = callbackOfLastPage();
        if (!callback.startsWith(QLatin1String("tavo://signed-in?")))
            return false;
        store().handle(callback);
        return true;
    }

public Q_SLOTS:
    // The browser, as far as the desktop service is concerned.
    void browse(const QUrl &url) { m_browsed.append(url); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        m_home = std::make_unique<opstest::Home>();
        qputenv("TAVO_STANDIN_ACCOUNT_EMAIL", "editor@example.com");
        qputenv("TAVO_STANDIN_YOUTUBE_CLIENT", "yt-client-id:yt-client-secret");
        m_server = std::make_unique<opstest::AccountServer>();
        QVERIFY2(m_server->running(), "the stand-in account server did not start");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "browse");
        m_standin = std::make_unique<opstest::StandinStore>();
        QVERIFY2(m_standin->start(), "the store did not start the stand-in engine");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        m_standin.reset();
        m_server.reset();
        m_home.reset();
    }

    void init()
    {
        if (m_standin)
            store().setBanner(std::nullopt);
    }

    void cleanup()
    {
        if (m_standin)
            QVERIFY(opstest::allAnswered(store()));
    }

    // Signed out at launch: the engine runs without the account token.
    void startsSignedOut()
    {
        QVERIFY(store().accountChecked());
        QVERIFY(!store().signedIn());
        const auto env = environmentOf(store().client());
        QVERIFY(env);
        QVERIFY(!env->secrets.contains(QStringLiteral("TAVO_ACCOUNT_TOKEN")));
        QVERIFY(env->secrets.contains(QStringLiteral("TAVO_ENGINE_TOKEN")));
    }

    // A callback that is not the waiting sign-in's fails with the account service's sentence.
    void failedSignInChangesNothing()
    {
        const auto before = store().client();
        const qsizetype browsed = m_browsed.size();
        store().signIn();
        QTRY_COMPARE(m_browsed.size(), browsed + 1);
        QVERIFY(store().signingIn());
        store().handle(QStringLiteral("tavo://signed-in?state=not-the-one&code=x"));
        QTRY_VERIFY(!store().signingIn());
        QVERIFY(store().banner() && store().banner()->isError);
        QCOMPARE(store().banner()->message, AccountService::kUnfinished);
        QVERIFY(!store().signedIn());
        QCOMPARE(store().client(), before);
    }

    // Cancelling the browser sign-in shows nothing; cancelling when none waits does nothing.
    void cancellingASignIn()
    {
        store().signIn();
        QVERIFY(store().signingIn());
        store().cancelSignIn();
        QVERIFY(opstest::allAnswered(store()));
        QVERIFY(!store().signingIn());
        QCOMPARE(store().banner(), std::nullopt);
        store().cancelSignIn();
        QVERIFY(!store().signingIn());
    }

    // A token the key store cannot keep is not a sign-in: the banner says so and the engine keeps running.
    void tokenThatCannotBeSaved()
    {
        // A folder where the key store file should be; the file a sign-in before left there waits aside.
        const QString keys = Keychain::filePath();
        const QString aside = keys + QStringLiteral(".aside");
        const bool hadFile = QFileInfo(keys).isFile();
        QVERIFY(!hadFile || QFile::rename(keys, aside));
        const auto restore = qScopeGuard([&] {
            QDir(keys).removeRecursively();
            if (hadFile)
                QFile::rename(aside, keys);
        });
        QVERIFY(QDir().mkpath(keys));
        const auto before = store().client();
        QVERIFY(signInThroughTheBrowser());
        QTRY_VERIFY(!store().signingIn());
        QCOMPARE(store().banner(),
                 std::optional(Banner{
                     QStringLiteral("tavo couldn't save your sign-in on this computer. Try again."), true}));
        QVERIFY(!store().signedIn());
        QCOMPARE(store().account(), std::nullopt);
        QVERIFY(opstest::allAnswered(store())); // the sign-in has ended without a restart
        QCOMPARE(store().client(), before);
    }

    // Signing in stores the token and restarts the engine with it and the account's hosted clients;
    // signing out tells the server, forgets the token and restarts the engine without it.
    void signInAndOutRestartTheEngine()
    {
        const auto signedOutEngine = store().client();
        QSignalSpy activation(&store(), &AppModel::activationRequested);

        const qsizetype browsed = m_browsed.size();
        store().signIn();
        store().signIn(); // a second call while one waits opens nothing
        QTRY_COMPARE(m_browsed.size(), browsed + 1);
        QCOMPARE(store().operationsRunning(), 1); // the first sign-in, waiting for the browser
        QCOMPARE(m_browsed.size(), browsed + 1);
        const QString callback = callbackOfLastPage();
        QVERIFY2(callback.startsWith(QLatin1String("tavo://signed-in?")), qPrintable(callback));
        store().handle(callback);
        QCOMPARE(activation.count(), 1);

        QTRY_COMPARE(store().banner(),
                     std::optional(Banner{QStringLiteral("Signed in as editor@example.com"), false}));
        QVERIFY(store().signedIn());
        QCOMPARE(store().account()->email, std::optional<QString>(QStringLiteral("editor@example.com")));
        QVERIFY(Keychain::read(Keychain::Account::AccountToken));
        QVERIFY(restartedFrom(signedOutEngine));
        QVERIFY(!store().signingIn());
        QCOMPARE(store().hostedYouTubeClient() ? store().hostedYouTubeClient()->id : QString(),
                 QStringLiteral("yt-client-id"));
        const auto signedIn = environmentOf(store().client());
        QVERIFY(signedIn);
        QVERIFY(signedIn->secrets.contains(QStringLiteral("TAVO_ACCOUNT_TOKEN")));
        QCOMPARE(signedIn->vars.value(QStringLiteral("TAVO_YOUTUBE_CLIENT_ID")).toString(),
                 QStringLiteral("yt-client-id"));
        QVERIFY(signedIn->secrets.contains(QStringLiteral("TAVO_YOUTUBE_CLIENT_SECRET")));

        const auto signedInEngine = store().client();
        const qsizetype signOuts = signOutsSeen().size();
        store().setBanner(std::nullopt); // the sign-in's own banner; signing out adds none
        store().signOut();
        QVERIFY(restartedFrom(signedInEngine));
        QVERIFY(!store().signedIn());
        QCOMPARE(store().account(), std::nullopt);
        QVERIFY(!store().hostedYouTubeClient());
        QVERIFY(store().accountChecked());
        QCOMPARE(Keychain::read(Keychain::Account::AccountToken), std::nullopt);
        const QJsonArray seen = signOutsSeen();
        QCOMPARE(seen.size(), signOuts + 1);
        const QJsonObject request = seen.last().toObject();
        QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        QCOMPARE(QJsonDocument::fromJson(request.value(QStringLiteral("body")).toString().toUtf8()).object(),
                 QJsonObject());
        QVERIFY(request.value(QStringLiteral("headers")).toArray().contains(QStringLiteral("Authorization")));
        const auto signedOut = environmentOf(store().client());
        QVERIFY(signedOut);
        QVERIFY(!signedOut->secrets.contains(QStringLiteral("TAVO_ACCOUNT_TOKEN")));
        QVERIFY(!signedOut->vars.contains(QStringLiteral("TAVO_YOUTUBE_CLIENT_ID")));
        QCOMPARE(store().banner(), std::nullopt);
    }

    // Without a token nothing goes to the account server, and the engine still restarts.
    void signOutWithoutAToken()
    {
        QCOMPARE(Keychain::read(Keychain::Account::AccountToken), std::nullopt);
        const auto before = store().client();
        const qsizetype signOuts = signOutsSeen().size();
        store().signOut();
        QVERIFY(restartedFrom(before));
        QCOMPARE(signOutsSeen().size(), signOuts);
        QVERIFY(!store().signedIn());
    }

    // The account check: a token the server refuses (401) is forgotten; a server that cannot be reached keeps
    // the user signed in with the token.
    void accountCheckOutcomes()
    {
        const QString refused = QStringLiteral("a-token-the-server-never-gave");
        QVERIFY(Keychain::write(Keychain::Account::AccountToken, refused));
        QCoro::waitFor(store().refreshAccount());
        QVERIFY(store().accountChecked());
        QVERIFY(!store().signedIn());
        QCOMPARE(store().account(), std::nullopt);
        QVERIFY(!store().hostedYouTubeClient());
        QCOMPARE(Keychain::read(Keychain::Account::AccountToken), std::nullopt);

        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        qputenv("TAVO_SERVER", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
        const QString kept = QStringLiteral("a-token-kept-while-offline");
        QVERIFY(Keychain::write(Keychain::Account::AccountToken, kept));
        QCoro::waitFor(store().refreshAccount());
        qputenv("TAVO_SERVER", m_server->base().toUtf8());
        QVERIFY(store().accountChecked());
        QVERIFY(store().signedIn());
        QCOMPARE(Keychain::read(Keychain::Account::AccountToken), std::optional(kept));
        // Signed out again, without the token, as the functions after this one expect the store.
        QVERIFY(Keychain::write(Keychain::Account::AccountToken, std::nullopt));
        QCoro::waitFor(store().refreshAccount());
        QVERIFY(!store().signedIn());
    }

    // Signed in, launched while the account server is away: the engine starts without the hosted clients.
    // The check is tried again until the server answers, and the engine is then started again with what it
    // brings, without a restart of the app; not under a cut, though, which a restart would start over.
    void hostedClientsArriveOnceTheServerIsBack()
    {
        QVERIFY(signInThroughTheBrowser());
        QTRY_VERIFY(!store().signingIn() && store().engineState().isReady());
        QVERIFY(store().hostedYouTubeClient());
        QVERIFY(opstest::allAnswered(store()));

        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        const auto restore = qScopeGuard([&] {
            qputenv("TAVO_SERVER", m_server->base().toUtf8());
            qunsetenv("TAVO_STANDIN");
        });
        qputenv("TAVO_SERVER", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
        // The engine's cuts wait between their steps, so one is under way for as long as the test needs; its
        // answers come late, so that the server is back while an add is on its way.
        qputenv("TAVO_STANDIN", "job-step=600000,slow=1500");
        m_standin.reset();
        m_standin = std::make_unique<opstest::StandinStore>();
        // Waits of 20 ms stand for the app's 10 s; a server that fails its answers would be given up to 60 s.
        store().setAccountRetry(20, 60000);
        QElapsedTimer away;
        away.start();
        QVERIFY2(m_standin->start(), "the store did not start the stand-in engine");
        QVERIFY(store().signedIn());
        QCOMPARE(store().account(), std::nullopt);
        QVERIFY(!store().hostedYouTubeClient());
        QVERIFY(store().settings() && !store().settings()->hasYoutubeClient());
        const auto launched = store().client();
        const auto without = environmentOf(launched);
        QVERIFY(without);
        QVERIFY(!without->vars.contains(QStringLiteral("TAVO_YOUTUBE_CLIENT_ID")));

        QTemporaryDir files;
        QFile video(files.filePath(QStringLiteral("talk.mp4")));
        QVERIFY(video.open(QIODevice::WriteOnly) && video.write("a cut that waits") > 0);
        video.close();

        // However long the server was away (here 300 times the first wait, where doubled waits would have
        // grown past 5 s), its answer comes within a few tries of its return. It comes back while an add is on
        // its way: its answer is taken at once, though the add's answer comes before the snapshot that shows
        // the cut it started, and the engine goes on with that cut.
        QTest::qWait(std::max(0, 6000 - int(away.elapsed())));
        store().add(video.fileName());
        qputenv("TAVO_SERVER", m_server->base().toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(store().account(), 2000);
        QVERIFY(store().operationsRunning() > 0);
        QCOMPARE(store().hostedYouTubeClient() ? store().hostedYouTubeClient()->id : QString(),
                 QStringLiteral("yt-client-id"));
        QVERIFY(opstest::allAnswered(store()));
        QTRY_COMPARE(store().activeJobs().size(), 1);
        QVERIFY(opstest::caughtUp(store()));
        QCOMPARE(store().client(), launched);
        QCOMPARE(store().activeJobs().size(), 1);

        // The cut ends (cancelled here): the engine starts again, with the account's hosted clients.
        store().cancel(store().activeJobs().first());
        QVERIFY(restartedFrom(launched));
        const auto with = environmentOf(store().client());
        QVERIFY(with);
        QCOMPARE(with->vars.value(QStringLiteral("TAVO_YOUTUBE_CLIENT_ID")).toString(),
                 QStringLiteral("yt-client-id"));
        QVERIFY(store().settings() && store().settings()->hasYoutubeClient());
        QVERIFY(store().signedIn());

        // Signed out again, as at the start of the functions before this one.
        const auto signedIn = store().client();
        store().signOut();
        QVERIFY(restartedFrom(signedIn));
    }
};

TAVO_TEST_MAIN(AccountTest)
#include "test_account.moc"
