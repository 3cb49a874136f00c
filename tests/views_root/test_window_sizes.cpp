// Every place of the main window at the window's smallest size (900 by 600) and at its first size (1280 by
// 820), with content: each control shows whole, inside its room and where a click reaches it, and a text
// shortened for room ends in "…" with its whole text one hover away.
#include "../support/Screenshots.h"
#include "../support/TestMain.h"
#include "LayoutChecks.h"
#include "RootFixtures.h"

#include "Views/Root/RootView.h"
#include "Week.h"

#include <QMainWindow>
#include <QSettings>

using namespace tavo;

namespace windowsizes {

enum class Shown { Library, VideoPage, Review, Approved, Calendar, ClientPage, Billing, Performance };

// The current client's channel, a week planned on it with one post uploading and one published, a clip
// waiting for the week and a pause of posting: every place has something to show.
Snapshot withContent()
{
    Snapshot s = roottest::twoClients();
    Channel channel;
    channel.id = QStringLiteral("ch1");
    channel.workspaceId = QStringLiteral("w1");
    channel.platform = QStringLiteral("youtube");
    channel.title = QStringLiteral("Acme Shorts");
    channel.role = QStringLiteral("main");
    channel.status = QStringLiteral("connected");
    channel.schedule.slots = {QStringLiteral("09:00"), QStringLiteral("17:00")};
    channel.schedule.timezone = QStringLiteral("America/New_York");
    channel.schedule.perDay = 1;
    s.channels = QList<Channel>{channel};

    const QString week = Week::monday(QDateTime::currentDateTime());
    const QList<QString> days = Week::days(week);
    const auto at = [&](int day, const QString &time) {
        return Week::utc(days[day], time, QTimeZone(QByteArrayLiteral("America/New_York")))
            .value_or(QString());
    };
    PostingPlan plan;
    plan.id = QStringLiteral("p1");
    plan.workspaceId = QStringLiteral("w1");
    plan.weekStart = week;
    plan.status = QStringLiteral("proposed");
    plan.createdAt = QStringLiteral("2026-12-01T10:00:00Z");
    plan.items = {PlanItem{QStringLiteral("c4"), QStringLiteral("ch1"), at(1, QStringLiteral("09:00")),
                           QStringLiteral("A good slot"), std::nullopt},
                  PlanItem{QStringLiteral("c5"), QStringLiteral("ch1"), at(3, QStringLiteral("17:00")),
                           QStringLiteral("A good slot"), std::nullopt}};
    s.plans = QList<PostingPlan>{plan};

    const auto publication = [&](const QString &id, const QString &clipId, const QString &status, int day) {
        Publication p;
        p.id = id;
        p.workspaceId = QStringLiteral("w1");
        p.clipId = clipId;
        p.channelId = QStringLiteral("ch1");
        p.platform = QStringLiteral("youtube");
        p.title = QStringLiteral("Post ") + clipId;
        p.privacy = QStringLiteral("public");
        p.status = status;
        p.scheduledAt = at(day, QStringLiteral("09:00"));
        p.createdAt = QStringLiteral("2026-12-01T10:00:00Z");
        return p;
    };
    Publication uploading =
        publication(QStringLiteral("pub1"), QStringLiteral("c1"), QStringLiteral("uploading"), 2);
    uploading.progress = 37;
    Publication published =
        publication(QStringLiteral("pub2"), QStringLiteral("c2"), QStringLiteral("published"), 0);
    published.views = 12400;
    published.url = QStringLiteral("https://example.com/watch/pub2");
    s.publications = QList<Publication>{uploading, published};
    // An approved clip not yet on the week waits in the calendar's strip; a pause of posting shows its
    // banner above the grid.
    s.clips.append(roottest::clip(QStringLiteral("c7"), QStringLiteral("v1"), QStringLiteral("ready"),
                                  QStringLiteral("approved")));
    s.quota = QuotaPause{QStringLiteral("2031-03-05T14:30:00Z"), QStringLiteral("Daily upload limit"),
                         std::nullopt};
    return s;
}

void settle()
{
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace windowsizes

Q_DECLARE_METATYPE(windowsizes::Shown)

class WindowSizesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<AppModel> m_store;
    std::unique_ptr<QMainWindow> m_window;

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<opstest::Home>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void cleanup()
    {
        if (m_window) {
            // The page on show is put away first, as when the user leaves it: the billing page stores the
            // plan it shows then.
            m_store->go(Screen::of(Screen::Kind::Library));
            windowsizes::settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_store.reset();
    }

    void everyPlaceShowsWhole_data()
    {
        QTest::addColumn<windowsizes::Shown>("place");
        QTest::addColumn<QSize>("size");
        const QList<std::pair<const char *, windowsizes::Shown>> places = {
            {"library", windowsizes::Shown::Library},   {"video page", windowsizes::Shown::VideoPage},
            {"review", windowsizes::Shown::Review},     {"approved", windowsizes::Shown::Approved},
            {"calendar", windowsizes::Shown::Calendar}, {"client page", windowsizes::Shown::ClientPage},
            {"billing", windowsizes::Shown::Billing},   {"performance", windowsizes::Shown::Performance},
        };
        for (const auto &[title, place] : places) {
            QTest::addRow("%s, smallest", title) << place << QSize(900, 600);
            QTest::addRow("%s, first size", title) << place << QSize(1280, 820);
        }
    }
    void everyPlaceShowsWhole()
    {
        QFETCH(windowsizes::Shown, place);
        QFETCH(QSize, size);
        QSettings().clear();
        m_store = std::make_unique<AppModel>();
        roottest::enterShell(*m_store);
        m_store->setReadyWait(1, 1);
        m_store->apply(windowsizes::withContent());
        RootView *root = nullptr;
        m_window = roottest::mainWindow(*m_store, size, root);
        QMainWindow *window = m_window.get();
        // As the application sets it: the window never gets smaller than this.
        window->setMinimumSize(900, 600);
        switch (place) {
        case windowsizes::Shown::Library:
            m_store->go(Screen::of(Screen::Kind::Library));
            break;
        case windowsizes::Shown::VideoPage:
            m_store->go(Screen::video(QStringLiteral("v1")));
            break;
        case windowsizes::Shown::Review:
            m_store->go(Screen::of(Screen::Kind::Review));
            break;
        case windowsizes::Shown::Approved:
            m_store->go(Screen::of(Screen::Kind::Approved));
            break;
        case windowsizes::Shown::Calendar:
            m_store->go(Screen::of(Screen::Kind::Calendar));
            break;
        case windowsizes::Shown::ClientPage:
            m_store->go(Screen::of(Screen::Kind::Client));
            break;
        case windowsizes::Shown::Billing:
            m_store->go(Screen::of(Screen::Kind::Billing));
            break;
        case windowsizes::Shown::Performance:
            m_store->go(Screen::of(Screen::Kind::Performance));
            break;
        }
        QVERIFY(roottest::showActive(window));
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        windowsizes::settle();
        QCOMPARE(window->size(), size);
        const QStringList problems = roottest::layoutProblems(window);
        testsupport::saveScreenshot(
            window,
            QStringLiteral("window-%1-%2x%3")
                .arg(QString::fromLatin1(QTest::currentDataTag()).section(u',', 0, 0).replace(u' ', u'-'))
                .arg(size.width())
                .arg(size.height()));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
};

TAVO_TEST_MAIN(WindowSizesTest)
#include "test_window_sizes.moc"
