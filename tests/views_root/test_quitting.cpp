// Quitting while something is under way: each function ends the application's event loop as a quit does, so
// the class runs in a process of its own, where nothing comes after it that the quit could have ended.
#include "../store_ops/Fixtures.h"
#include "../support/TestMain.h"
#include "RootFixtures.h"

#include "AppModel.h"
#include "AppQuit.h"
#include "Engine/WorkPool.h"
#include "Views/Review/ApprovedView.h"
#include "Views/Root/RootView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>

using namespace tavo;

class QuittingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<AppModel> m_store;

    // Runs the application's loop until a quit, asked for as soon as it runs, ends it: 0 then. A quit that
    // is refused leaves the loop running, which this ends with 1 after a while.
    static int quitInTheLoop()
    {
        QTimer refused;
        refused.setSingleShot(true);
        QObject::connect(&refused, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        refused.start(10000);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QApplication::exec();
    }

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }

    void init()
    {
        QSettings().clear();
        m_store = std::make_unique<AppModel>();
        roottest::enterShell(*m_store);
        m_store->setReadyWait(1, 1);
    }

    void cleanup() { m_store.reset(); }

    // A quit with a picture request open quits: the sheet goes without putting the request off, which waits
    // for the next start.
    void aPictureRequestOpen()
    {
        Snapshot snapshot = roottest::twoClients();
        snapshot.requests = QList<ResourceRequest>{roottest::logoRequest()};
        m_store->apply(snapshot);
        RootView *root = nullptr;
        const auto window = roottest::mainWindow(*m_store, QSize(1100, 720), root);
        QVERIFY(roottest::showActive(window.get()));
        QVERIFY(root->requestSheet() && root->requestSheet()->isVisible());
        QCOMPARE(quitInTheLoop(), 0);
        QVERIFY(m_store->laterRequests().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!root->requestSheet());
    }

    // A quit during an export stops it there and then: nothing copies on behind the closed window, and the
    // copy in progress leaves no part of itself. The app's quit asks it to stop.
    void anExportUnderWay()
    {
        QTemporaryDir sources, folder;
        Snapshot snapshot = roottest::twoClients();
        snapshot.clips.clear();
        for (int i = 0; i < 12; ++i) {
            QFile source(sources.filePath(QStringLiteral("clip-%1.mp4").arg(i)));
            QVERIFY(source.open(QIODevice::WriteOnly) && source.resize(48 << 20));
            Clip clip = roottest::clip(QStringLiteral("c%1").arg(i), QStringLiteral("v1"),
                                       QStringLiteral("ready"), QStringLiteral("approved"));
            clip.path = source.fileName();
            clip.createdAt = QStringLiteral("2026-12-01T10:%1:00Z").arg(59 - i, 2, 10, QLatin1Char('0'));
            snapshot.clips << clip;
        }
        m_store->apply(snapshot);
        ApprovedView view(*m_store);
        QCOMPARE(view.list().size(), 12);
        m_store->setBanner(std::nullopt);
        view.exportTo(folder.path());
        const AppQuit quitting(*m_store);
        QCOMPARE(quitInTheLoop(), 0);
        const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        workPool().waitForDone();
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), left);
        QVERIFY2(left.size() < 12, qPrintable(left.join(u", ")));
        for (const QString &name : left) {
            QVERIFY2(name.startsWith(u"clip-") && name.endsWith(u".mp4"), qPrintable(name));
            QCOMPARE(QFileInfo(folder.filePath(name)).size(), qint64(48 << 20));
        }
        QCoreApplication::processEvents();
        QCOMPARE(m_store->banner(), std::nullopt);
    }
};

TAVO_TEST_MAIN(QuittingTest)
#include "test_quitting.moc"
