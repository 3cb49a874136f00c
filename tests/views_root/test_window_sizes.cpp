// Every place of the main window, and every pane of the client page, at the window's smallest size (900 by
// 600) and at its first size (1280 by 820), and every sheet, tab and the settings window at the smallest size
// the app gives it, with content and with every disclosure open: each control shows whole, inside its room
// and where a click reaches it, and a text shortened for room ends in "…" with its whole text one hover away.
#include "../stage/ScriptedBackend.h"
#include "../support/Screenshots.h"
#include "../support/TestMain.h"
#include "Common/UserText.h"
#include "LayoutChecks.h"
#include "Records/Json.h"
#include "RootFixtures.h"

#include "Updater.h"
#include "Views/Client/ClientEditor.h"
#include "Views/Editor/ClipEditor.h"
#include "Views/Editor/ClipEditorModel.h"
#include "Views/Kit/MoreOptionsToggle.h"
#include "Views/Kit/ScreenFit.h"
#include "Views/Kit/SheetPlacement.h"
#include "Views/Learnings/NotesSheet.h"
#include "Views/Playground/CutPlayground.h"
#include "Views/Playground/CutPlaygroundModel.h"
#include "Views/Publishing/PublishSheet.h"
#include "Views/Review/SendReviewSheet.h"
#include "Views/Root/RootView.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Sheets/ResourceRequestSheet.h"
#include "Views/Theme.h"
#include "Views/Video/VideoView.h"
#include "Week.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>

using namespace tavo;

namespace windowsizes {

enum class Shown {
    Library,
    VideoPage,
    Review,
    Approved,
    Calendar,
    ClientStrategy,
    ClientBrand,
    ClientBrandPinned,
    ClientChannels,
    Billing,
    Performance
};

enum class Sheet {
    EditorWords,
    EditorLook,
    EditorVisuals,
    EditorAsk,
    Notes,
    Playground,
    PlaygroundLongName,
    Publish,
    SendToClient,
    Picture,
    Settings,
    SettingsMore
};

// The built caption styles, as the engine lists them: the catalogue and the looks made for clips.
QList<CaptionStyleInfo> captionStyles()
{
    QList<CaptionStyleInfo> styles;
    const QStringList names = {QStringLiteral("Simple Lime"), QStringLiteral("Bold Box"),
                               QStringLiteral("Neon Glow"),   QStringLiteral("Karaoke Sweep"),
                               QStringLiteral("Clean Lower"), QStringLiteral("Typewriter Pop")};
    for (const QString &name : names) {
        CaptionStyleInfo style;
        style.id = name.toLower().replace(u' ', u'_');
        style.name = name;
        style.description = name + QStringLiteral(": big words, one at a time, lit as they are said.");
        style.y = 1300;
        styles.append(style);
    }
    return styles;
}

// The current client's channel, a week planned on it with one post uploading and one published, a clip
// waiting for the week and a pause of posting: every place has something to show.
Snapshot withContent()
{
    Snapshot s = roottest::twoClients();
    s.channels = QList<Channel>{roottest::acmeChannel(QStringLiteral("America/New_York"))};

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
        return roottest::acmePost(id, clipId, status, at(day, QStringLiteral("09:00")),
                                  QStringLiteral("2026-12-01T10:00:00Z"));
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
    // The current client's framing follows the speaker, as a new client's does: the brand pane shows whom
    // the crop keeps.
    s.workspaces.first().brand.layout = QStringLiteral("fill");
    // Captions picked per clip with the client's highlight, and a headline at the start, as a new client has.
    s.workspaces.first().brand.captions.enabled = true;
    s.workspaces.first().brand.captions.style = QStringLiteral("word_level");
    s.workspaces.first().brand.hook.enabled = true;
    s.workspaces.first().brand.hook.seconds = 4;
    // The clips got built caption looks, so the brand pane lists the looks made for the client.
    const QList<CaptionStyleInfo> styles = captionStyles();
    for (qsizetype i = 0; i < s.clips.size(); ++i)
        s.clips[i].captionStyle = styles.at(i % styles.size()).id;
    // A picture the engine asks for while it renders a clip.
    s.requests = QList<ResourceRequest>{roottest::logoRequest()};
    return s;
}

// A store past set-up with `withContent()`, the caption styles and the engine's settings, review links and
// publishing open, as they are once the engine has answered.
std::unique_ptr<AppModel> storeWithContent(const std::function<void(Snapshot &)> &change = {})
{
    auto store = std::make_unique<AppModel>();
    roottest::enterShell(*store);
    store->setReadyWait(1, 1);
    Snapshot snapshot = withContent();
    if (change)
        change(snapshot);
    store->apply(snapshot);
    store->setCaptionStyles(captionStyles());
    EngineSettings settings;
    settings.share = ShareStatus{true, QString()};
    store->setSettings(settings);
    return store;
}

// Settles the layouts of what shows; the check reads a window only once nothing in it still moves.
void settle()
{
    QVERIFY(roottest::settleLayouts());
}

// Twenty words of the clip c1, for the editor's words tab.
ClipTranscript transcript()
{
    ClipTranscript t;
    t.clipId = QStringLiteral("c1");
    QList<TranscriptWord> words;
    for (int i = 0; i < 20; ++i)
        words.append({QStringLiteral("word%1").arg(i), 10 + i * 0.5, 10.3 + i * 0.5});
    t.words = words;
    return t;
}

// A screen as the app meets it: its free area (the whole screen: the tray reserves none of it) and the frame
// the window manager draws around each window (a title bar and a thin border), as measured under Openbox.
struct Screen {
    QRect available;
    QMargins frame;
};

const QList<std::pair<const char *, Screen>> &screens()
{
    static const QList<std::pair<const char *, Screen>> all = {
        {"1366x768", {QRect(0, 0, 1366, 768), QMargins(1, 20, 1, 1)}},
        {"900x600", {QRect(0, 0, 900, 600), QMargins(1, 20, 1, 1)}},
    };
    return all;
}

// The screen of that name in `screens()`.
Screen screenNamed(const QString &wanted)
{
    for (const auto &[name, screen] : screens()) {
        if (QString::fromLatin1(name) == wanted)
            return screen;
    }
    return {};
}

// The buttons of `window` that a user must be able to reach, by their texts, that are not whole on screen:
// hidden, cut by the window or by a part that scrolls.
QStringList outOfReach(QWidget *window, const QStringList &texts)
{
    QStringList problems;
    for (const QString &text : texts) {
        QAbstractButton *found = nullptr;
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            if (button->isVisibleTo(window) && button->text() == text)
                found = button;
        }
        if (!found) {
            problems << QStringLiteral("\"%1\" does not show").arg(text);
            continue;
        }
        const QRect shown = found->visibleRegion().boundingRect();
        const QRect inWindow(found->mapTo(window, QPoint(0, 0)), found->size());
        if (shown != found->rect() || !window->rect().contains(inWindow))
            problems << QStringLiteral("\"%1\" is cut: %2 of it shows, at %3,%4 in a window %5 by %6")
                            .arg(text)
                            .arg(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height()))
                            .arg(inWindow.x())
                            .arg(inWindow.y())
                            .arg(window->width())
                            .arg(window->height());
    }
    return problems;
}

// Where the frame of `window`, as big as its inside and `frame` around it, is larger than `available`. Its
// place on the screen is the test platform's own here (it has no window manager): where the app centres a
// window and moves a sheet onto its screen is checked with the functions that work it out.
QString offScreen(const QWidget *window, const Screen &screen)
{
    const QSize framed = window->size().grownBy(screen.frame);
    if (framed.width() <= screen.available.width() && framed.height() <= screen.available.height())
        return {};
    return QStringLiteral("its frame, %1 by %2, is larger than the free area, %3 by %4")
        .arg(framed.width())
        .arg(framed.height())
        .arg(screen.available.width())
        .arg(screen.available.height());
}

// What the editor and the publish sheet need to open at full size: the first clip a 10 s cut of its video,
// and the current client's channel connected, so that the publish sheet shows its form.
void readyToEditAndPublish(Snapshot &s)
{
    Clip &clip = s.clips.first();
    clip.startS = 10;
    clip.endS = 20;
    clip.durationS = 10;
    Publishing publishing;
    publishing.channel = YouTubeChannel{QStringLiteral("UC1"), QStringLiteral("Acme Shorts"),
                                        QStringLiteral("2026-03-01T10:00:00Z"), true};
    s.workspaces.first().publishing = publishing;
}

} // namespace windowsizes

Q_DECLARE_METATYPE(windowsizes::Shown)
Q_DECLARE_METATYPE(windowsizes::Sheet)

class WindowSizesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<AppModel> m_store;
    std::unique_ptr<QMainWindow> m_window;

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<opstest::Home>();
        // The look the application installs as it starts, its interface font with it: controls that take
        // the application's font measure their texts as the user sees them.
        installTheme();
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
            {"library", windowsizes::Shown::Library},
            {"video page", windowsizes::Shown::VideoPage},
            {"review", windowsizes::Shown::Review},
            {"approved", windowsizes::Shown::Approved},
            {"calendar", windowsizes::Shown::Calendar},
            {"client page strategy", windowsizes::Shown::ClientStrategy},
            {"client page brand", windowsizes::Shown::ClientBrand},
            {"client page brand with one look", windowsizes::Shown::ClientBrandPinned},
            {"client page channels", windowsizes::Shown::ClientChannels},
            {"billing", windowsizes::Shown::Billing},
            {"performance", windowsizes::Shown::Performance},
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
        m_store = windowsizes::storeWithContent([place](Snapshot &s) {
            // One look pinned for every clip: the pane shows the catalogue of styles.
            if (place == windowsizes::Shown::ClientBrandPinned)
                s.workspaces.first().brand.captions.styleId = QStringLiteral("bold_box");
        });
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
        case windowsizes::Shown::ClientStrategy:
        case windowsizes::Shown::ClientBrand:
        case windowsizes::Shown::ClientBrandPinned:
        case windowsizes::Shown::ClientChannels:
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
        if (auto *editor = window->findChild<ClientEditor *>()) {
            // The pane as the user picks it, with its button.
            const ClientEditor::Pane pane =
                place == windowsizes::Shown::ClientChannels   ? ClientEditor::Pane::Channels
                : place == windowsizes::Shown::ClientStrategy ? ClientEditor::Pane::Strategy
                                                              : ClientEditor::Pane::Brand;
            editor->paneButton(pane)->click();
            QCOMPARE(editor->pane(), pane);
        }
        windowsizes::settle();
        // What a place folds away behind a disclosure shows whole too, once the user opens it.
        roottest::openDisclosures(window);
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

    void everySheetShowsWhole_data()
    {
        QTest::addColumn<windowsizes::Sheet>("sheet");
        QTest::newRow("clip editor, words") << windowsizes::Sheet::EditorWords;
        QTest::newRow("clip editor, look") << windowsizes::Sheet::EditorLook;
        QTest::newRow("clip editor, visuals") << windowsizes::Sheet::EditorVisuals;
        QTest::newRow("clip editor, ask") << windowsizes::Sheet::EditorAsk;
        QTest::newRow("notes sheet") << windowsizes::Sheet::Notes;
        QTest::newRow("cut playground") << windowsizes::Sheet::Playground;
        QTest::newRow("cut playground, a longer client name") << windowsizes::Sheet::PlaygroundLongName;
        QTest::newRow("publish") << windowsizes::Sheet::Publish;
        QTest::newRow("send to client") << windowsizes::Sheet::SendToClient;
        QTest::newRow("picture sheet") << windowsizes::Sheet::Picture;
        QTest::newRow("settings window") << windowsizes::Sheet::Settings;
        QTest::newRow("settings window, more options") << windowsizes::Sheet::SettingsMore;
    }
    // Each sheet over the main window at the smallest size the app lets it take: its minimum, or the size it
    // is fixed at.
    void everySheetShowsWhole()
    {
        QFETCH(windowsizes::Sheet, sheet);
        QSettings().clear();
        opstest::HeldEngine engine;
        m_store = windowsizes::storeWithContent([sheet](Snapshot &s) {
            // A name of 17 characters, which the sentences naming the client hold whole.
            if (sheet == windowsizes::Sheet::PlaygroundLongName)
                s.workspaces.first().name = QStringLiteral("Northwind Podcast");
            windowsizes::readyToEditAndPublish(s);
            // The clip the editor opens has a picture laid over it, so that its visuals tab opens.
            ClipInsert insert;
            insert.s = 12;
            insert.e = 13;
            insert.anchor = QStringLiteral("forty-two");
            ClipEdit edit;
            edit.inserts = QList<ClipInsert>{insert};
            s.clips.first().edit = edit;
        });
        m_store->setClient(engine.client());
        RootView *root = nullptr;
        m_window = roottest::mainWindow(*m_store, QSize(1280, 820), root);
        m_window->setMinimumSize(900, 600);
        QVERIFY(roottest::showActive(m_window.get()));

        QList<Clip> approved;
        for (const Clip &clip : m_store->allClips()) {
            if (clip.review == u"approved")
                approved.append(clip);
        }
        std::unique_ptr<AppUpdater> updater;
        std::unique_ptr<QWidget> own;
        switch (sheet) {
        case windowsizes::Sheet::EditorWords:
        case windowsizes::Sheet::EditorLook:
        case windowsizes::Sheet::EditorVisuals:
        case windowsizes::Sheet::EditorAsk:
            own = std::make_unique<ClipEditor>(*m_store, QStringLiteral("c1"), m_window.get(),
                                               std::make_unique<ScriptedBackend>());
            break;
        case windowsizes::Sheet::Notes:
            own = std::make_unique<NotesSheet>(*m_store, m_window.get());
            break;
        case windowsizes::Sheet::Playground:
        case windowsizes::Sheet::PlaygroundLongName: {
            PlaygroundRequest request;
            request.file = QStringLiteral("/videos/Episode twelve with the founders.mp4");
            own = std::make_unique<CutPlayground>(*m_store, request, m_window.get());
            break;
        }
        case windowsizes::Sheet::Publish:
            own = std::make_unique<PublishSheet>(*m_store, approved, m_window.get());
            break;
        case windowsizes::Sheet::SendToClient:
            own = std::make_unique<SendReviewSheet>(*m_store, approved, std::nullopt, m_window.get());
            break;
        case windowsizes::Sheet::Picture:
            own = std::make_unique<ResourceRequestSheet>(*m_store, m_store->resourceRequests().first(),
                                                         m_window.get());
            break;
        case windowsizes::Sheet::Settings:
        case windowsizes::Sheet::SettingsMore: {
            // As the application makes its settings window: the view at its fixed size.
            AppUpdater::Setup setup;
            setup.currentVersion = QStringLiteral("1.4.2");
            updater = std::make_unique<AppUpdater>(setup);
            own = std::make_unique<QWidget>(nullptr, Qt::Window);
            auto *layout = new QVBoxLayout(own.get());
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSizeConstraint(QLayout::SetFixedSize);
            auto *view = new SettingsView(*m_store, *updater, own.get());
            layout->addWidget(view);
            if (sheet == windowsizes::Sheet::SettingsMore)
                view->engineOptions()->toggle()->click();
            break;
        }
        }
        own->setAttribute(Qt::WA_DeleteOnClose, false);
        own->show();
        QVERIFY(QTest::qWaitForWindowExposed(own.get()));
        // The least the app lets the window manager give it: its minimum, set by the app or by its layout.
        if (own->minimumSize() != own->maximumSize())
            own->resize(own->minimumSize().isEmpty() ? own->minimumSizeHint() : own->minimumSize());
        if (auto *editor = qobject_cast<ClipEditor *>(own.get())) {
            QVERIFY(engine.waitForRequests(1));
            for (qsizetype i = 0; i < engine.requests().size(); ++i) {
                if (engine.requests().at(i).target.contains("transcript"))
                    engine.replyWith(i, windowsizes::transcript());
            }
            const StageTab tab = sheet == windowsizes::Sheet::EditorLook      ? StageTab::look
                                 : sheet == windowsizes::Sheet::EditorVisuals ? StageTab::visuals
                                 : sheet == windowsizes::Sheet::EditorAsk     ? StageTab::ask
                                                                              : StageTab::words;
            editor->model().showTab(tab);
            QCOMPARE(editor->model().tab(), tab);
        }
        // Every disclosure opened, but the settings window's, which has a row of each.
        if (sheet != windowsizes::Sheet::Settings) {
            windowsizes::settle();
            roottest::openDisclosures(own.get());
        }
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        windowsizes::settle();
        QStringList problems = roottest::layoutProblems(own.get());
        // The link to the client's look is a sentence naming the client: it reads whole, on more lines if
        // need be, never with the name cut.
        if (auto *link = own->findChild<QAbstractButton *>(QStringLiteral("lookLink"));
            link && link->isVisible()) {
            const QString whole = UserText::forControl(Playground::lookLink(m_store->workspace()));
            if (link->text().replace(u'\n', u' ') != whole)
                problems.append(
                    QStringLiteral("the look link shows \"%1\" for \"%2\"").arg(link->text(), whole));
            if (link->height() < link->sizeHint().height())
                problems.append(QStringLiteral("the look link is %1 high where its lines need %2")
                                    .arg(link->height())
                                    .arg(link->sizeHint().height()));
        }
        testsupport::saveScreenshot(own.get(), QStringLiteral("sheet-%1-%2x%3")
                                                   .arg(QString::fromLatin1(QTest::currentDataTag()))
                                                   .arg(own->width())
                                                   .arg(own->height())
                                                   .replace(QStringLiteral(", "), QStringLiteral("-"))
                                                   .replace(u' ', u'-'));
        own.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // The size and place a window gets on a screen: what it asks for, bounded by the free area with the frame
    // around it, and centred there; its minimum stays where the screen holds it.
    void windowsFitTheirScreen_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("inside");
        QTest::addColumn<QSize>("fittedMinimum");
        const QMargins frame(1, 20, 1, 1);
        QTest::newRow("a large screen holds the first size")
            << QSize(1280, 820) << QSize(900, 600) << QRect(0, 0, 1920, 1080) << frame
            << QRect(320, 139, 1280, 820) << QSize(900, 600);
        QTest::newRow("a laptop's screen") << QSize(1280, 820) << QSize(900, 600) << QRect(0, 0, 1366, 768)
                                           << frame << QRect(43, 20, 1280, 747) << QSize(900, 600);
        QTest::newRow("a screen with a panel, smaller than the minimum")
            << QSize(1280, 820) << QSize(900, 600) << QRect(0, 22, 900, 578) << frame
            << QRect(1, 42, 898, 557) << QSize(898, 557);
        QTest::newRow("a second screen to the right")
            << QSize(1280, 820) << QSize(900, 600) << QRect(1920, 0, 900, 600) << QMargins()
            << QRect(1920, 0, 900, 600) << QSize(900, 600);
    }
    void windowsFitTheirScreen()
    {
        QFETCH(QSize, wanted);
        QFETCH(QSize, minimum);
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, inside);
        QFETCH(QSize, fittedMinimum);
        QCOMPARE(ScreenFit::place(wanted, available, frame), inside);
        QVERIFY(available.contains(inside.marginsAdded(frame)));
        QCOMPARE(ScreenFit::minimum(minimum, available, frame), fittedMinimum);
    }

    void everyWindowOnEveryScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("window");
        // -1: the main window at the first run; else the sheet over the main window.
        const QList<std::pair<const char *, int>> windows = {
            {"main window, first run", -1},
            {"clip editor", int(windowsizes::Sheet::EditorWords)},
            {"notes sheet", int(windowsizes::Sheet::Notes)},
            {"cut playground", int(windowsizes::Sheet::Playground)},
            {"publish", int(windowsizes::Sheet::Publish)},
            {"send to client", int(windowsizes::Sheet::SendToClient)},
            {"picture sheet", int(windowsizes::Sheet::Picture)},
        };
        for (const auto &[name, screen] : windowsizes::screens()) {
            for (const auto &[title, window] : windows)
                QTest::addRow("%s on %s", title, name) << QString::fromLatin1(name) << window;
        }
    }
    // Each window and sheet on a laptop's screen and on a small one, with the window manager's frame: it lies
    // on the screen's free area, shows whole, and the buttons that act are in reach.
    void everyWindowOnEveryScreen()
    {
        QFETCH(QString, screen);
        QFETCH(int, window);
        const windowsizes::Screen on = windowsizes::screenNamed(screen);
        QSettings().clear();
        opstest::HeldEngine engine;
        const bool firstRun = window < 0;
        m_store = windowsizes::storeWithContent([firstRun](Snapshot &s) {
            if (firstRun) {
                // A new user's: no video yet.
                s.videos.clear();
                s.clips.clear();
                s.plans.reset();
                s.publications.reset();
                s.requests.reset();
                return;
            }
            windowsizes::readyToEditAndPublish(s);
        });
        m_store->setClient(engine.client());
        RootView *root = nullptr;
        m_window = roottest::mainWindow(*m_store, QSize(1280, 820), root);
        // The app's menus take their row, as they do in the app.
        for (const char *menu : {"tavo", "File", "Go"})
            m_window->menuBar()->addMenu(QString::fromLatin1(menu));
        ScreenFit::fit(m_window.get(), QSize(1280, 820), QSize(900, 600), on.available, on.frame);
        QVERIFY(roottest::showActive(m_window.get()));
        windowsizes::settle();

        QWidget *shown = m_window.get();
        QStringList acting;
        std::unique_ptr<QDialog> sheet;
        if (firstRun) {
            acting = {QStringLiteral("Cut It"), QStringLiteral("Or choose a video file…")};
        } else {
            QList<Clip> approved;
            for (const Clip &clip : m_store->allClips()) {
                if (clip.review == u"approved")
                    approved.append(clip);
            }
            switch (windowsizes::Sheet(window)) {
            case windowsizes::Sheet::EditorWords:
                sheet = std::make_unique<ClipEditor>(*m_store, QStringLiteral("c1"), m_window.get(),
                                                     std::make_unique<ScriptedBackend>());
                acting = {QStringLiteral("Done"), QStringLiteral("Reject"), QStringLiteral("Approve"),
                          QStringLiteral("Discard")};
                break;
            case windowsizes::Sheet::Notes:
                sheet = std::make_unique<NotesSheet>(*m_store, m_window.get());
                acting = {QStringLiteral("Done")};
                break;
            case windowsizes::Sheet::Playground: {
                PlaygroundRequest request;
                request.file = QStringLiteral("/videos/Episode twelve with the founders.mp4");
                sheet = std::make_unique<CutPlayground>(*m_store, request, m_window.get());
                acting = {QStringLiteral("Cancel"), QStringLiteral("Cut It")};
                break;
            }
            case windowsizes::Sheet::Publish:
                sheet = std::make_unique<PublishSheet>(*m_store, approved, m_window.get());
                acting = {QStringLiteral("Cancel")};
                break;
            case windowsizes::Sheet::SendToClient:
                sheet = std::make_unique<SendReviewSheet>(*m_store, approved, std::nullopt, m_window.get());
                acting = {QStringLiteral("Cancel")};
                break;
            case windowsizes::Sheet::Picture:
                sheet = std::make_unique<ResourceRequestSheet>(*m_store, m_store->resourceRequests().first(),
                                                               m_window.get());
                acting = {QStringLiteral("Use This"), QStringLiteral("Later"),
                          QStringLiteral("Skip This Graphic")};
                break;
            default:
                QFAIL("no such sheet in this table");
            }
            sheet->setAttribute(Qt::WA_DeleteOnClose, false);
            sheet->show();
            QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
            // As on the screen of this row: the test's own screen is another.
            SheetPlacement::fitToScreen(sheet.get(), on.available, on.frame);
            if (auto *editor = qobject_cast<ClipEditor *>(sheet.get())) {
                QVERIFY(engine.waitForRequests(1));
                for (qsizetype i = 0; i < engine.requests().size(); ++i) {
                    if (engine.requests().at(i).target.contains("transcript"))
                        engine.replyWith(i, windowsizes::transcript());
                }
                // A change, so that the footer offers to discard and apply it.
                StageDraft draft = editor->model().draft();
                draft.emphasis.append(12.0);
                editor->model().setDraft(draft);
            }
            windowsizes::settle();
            shown = sheet.get();
        }
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        windowsizes::settle();
        QStringList problems;
        if (const QString off = windowsizes::offScreen(shown, on); !off.isEmpty())
            problems << off;
        problems << windowsizes::outOfReach(shown, acting);
        problems << roottest::layoutProblems(shown);
        testsupport::saveScreenshot(shown, QStringLiteral("screen-%1")
                                               .arg(QString::fromLatin1(QTest::currentDataTag()))
                                               .replace(QStringLiteral(", "), QStringLiteral("-"))
                                               .replace(u' ', u'-'));
        sheet.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    void videoPageFitsItsColumn_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("panel");
        for (const auto &[name, screen] : windowsizes::screens()) {
            for (const char *layout : {"grid", "list"}) {
                for (const bool panel : {false, true})
                    QTest::addRow("%s, %s, clip panel %s", name, layout, panel ? "open" : "closed")
                        << QString::fromLatin1(name) << QString::fromLatin1(layout) << panel;
            }
        }
    }
    // A video's page in the main window at its first size on a laptop's screen and on a small one, as a grid
    // and as a list, with the clip panel closed and open: the page's column is no wider than its view (it
    // scrolls down, never sideways, so nothing lies out of reach), and every control shows whole.
    void videoPageFitsItsColumn()
    {
        QFETCH(QString, screen);
        QFETCH(QString, layout);
        QFETCH(bool, panel);
        const windowsizes::Screen on = windowsizes::screenNamed(screen);
        QSettings().clear();
        QSettings().setValue(QStringLiteral("clipLayout"), layout);
        m_store = windowsizes::storeWithContent([](Snapshot &s) {
            // A cut that ended with a sentence the page keeps under its title, and a long title.
            Job job;
            job.id = QStringLiteral("j1");
            job.videoId = QStringLiteral("v1");
            job.status = QStringLiteral("succeeded");
            job.message = QStringLiteral("No more clips of this length in the video.");
            s.videos[0].latestJob = job;
            s.videos[0].title =
                QStringLiteral("Episode one: the founders on pricing, hiring and the long road");
            s.videos[0].durationS = 5400;
            for (Clip &clip : s.clips)
                clip.score = 79;
        });
        m_store->setToldEndings({QStringLiteral("j1")});
        RootView *root = nullptr;
        m_window = roottest::mainWindow(*m_store, QSize(1280, 820), root);
        for (const char *menu : {"tavo", "File", "Go"})
            m_window->menuBar()->addMenu(QString::fromLatin1(menu));
        ScreenFit::fit(m_window.get(), QSize(1280, 820), QSize(900, 600), on.available, on.frame);
        m_store->go(Screen::video(QStringLiteral("v1")));
        QVERIFY(roottest::showActive(m_window.get()));
        windowsizes::settle();
        auto *page = m_window->findChild<VideoView *>();
        QVERIFY(page);
        QCOMPARE(page->layoutName(), layout);
        if (panel)
            page->open(QStringLiteral("c1"));
        windowsizes::settle();
        QTest::qWait(50);
        windowsizes::settle();
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();

        QStringList problems;
        const QScrollArea *scroller = page->scroller();
        if (scroller->widget()->width() > scroller->viewport()->width()) {
            problems << QStringLiteral("the page's column is %1 wide in a view %2 wide")
                            .arg(scroller->widget()->width())
                            .arg(scroller->viewport()->width());
            for (QWidget *section : scroller->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (section->isVisible())
                    problems << QStringLiteral("  %1 \"%2\" needs at least %3")
                                    .arg(QString::fromLatin1(section->metaObject()->className()),
                                         section->objectName())
                                    .arg(section->minimumSizeHint().width());
            }
        }
        problems << roottest::layoutProblems(m_window.get());
        testsupport::saveScreenshot(m_window.get(), QStringLiteral("video-page-%1")
                                                        .arg(QString::fromLatin1(QTest::currentDataTag()))
                                                        .replace(QStringLiteral(", "), QStringLiteral("-"))
                                                        .replace(u' ', u'-'));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
};

TAVO_TEST_MAIN(WindowSizesTest)
#include "test_window_sizes.moc"
