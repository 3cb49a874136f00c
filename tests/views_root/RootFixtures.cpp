/*
 * Builds records whose ids refer to one another, brings a store to the point where the shell
 * shows, and puts that store into windows. The ids "w1", "v1", "c1" and "ch1" are written out in
 * several builders, so renaming one means renaming it wherever it is repeated. The keyboard tests
 * call enterShell() on a new store, apply a snapshot, then build the window over it. The views are
 * given the store by reference, so those tests destroy the window before the store.
 */
#include "RootFixtures.h"

#include "Views/Root/RootView.h"
#include "Views/Shell/AppShell.h"
#include "Views/Theme.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QVBoxLayout>

namespace roottest {

tavo::Workspace client(const QString &id, const QString &name, const QString &color)
{
    tavo::Workspace w;
    w.id = id;
    w.name = name;
    w.color = color;
    return w;
}

tavo::Video video(const QString &id, const QString &clientId, const QString &title)
{
    tavo::Video v;
    v.id = id;
    v.workspaceId = clientId;
    v.source = QStringLiteral("youtube");
    v.title = title;
    v.createdAt = QStringLiteral("2026-12-01T10:00:00Z");
    return v;
}

// Title and path follow from the id: "c1" gives "Clip c1" and "/clips/c1.mp4". No file is made at
// that path.
tavo::Clip clip(const QString &id, const QString &videoId, const QString &status, const QString &review)
{
    tavo::Clip c;
    c.id = id;
    c.videoId = videoId;
    c.title = QStringLiteral("Clip ") + id;
    c.status = status;
    c.review = review;
    c.path = QStringLiteral("/clips/") + id + QStringLiteral(".mp4");
    c.createdAt = QStringLiteral("2026-12-01T10:00:00Z");
    return c;
}

// Its ids match twoClients(), and clipTitle repeats by hand the title clip() builds for "c1";
// change them together.
tavo::ResourceRequest logoRequest()
{
    tavo::ResourceRequest request;
    request.id = QStringLiteral("r1");
    request.workspaceId = QStringLiteral("w1");
    request.videoId = QStringLiteral("v1");
    request.clipId = QStringLiteral("c1");
    request.clipTitle = QStringLiteral("Clip c1");
    request.kind = QStringLiteral("logo");
    request.what = QStringLiteral("The guest's company logo");
    request.status = QStringLiteral("open");
    return request;
}

tavo::Channel acmeChannel(const QString &timezone)
{
    tavo::Channel channel;
    channel.id = QStringLiteral("ch1");
    channel.workspaceId = QStringLiteral("w1");
    channel.platform = QStringLiteral("youtube");
    channel.title = QStringLiteral("Acme Shorts");
    channel.role = QStringLiteral("main");
    channel.status = QStringLiteral("connected");
    channel.schedule.slots = {QStringLiteral("09:00"), QStringLiteral("17:00")};
    channel.schedule.timezone = timezone;
    channel.schedule.perDay = 1;
    return channel;
}

// Leaves publishedAt and views unset, so a test that wants a post already out fills them in
// itself, as withPosts() does for "pub0".
tavo::Publication acmePost(const QString &id, const QString &clipId, const QString &status,
                           const QString &scheduledAt, const QString &createdAt)
{
    tavo::Publication p;
    p.id = id;
    p.workspaceId = QStringLiteral("w1");
    p.clipId = clipId;
    p.channelId = QStringLiteral("ch1");
    p.platform = QStringLiteral("youtube");
    p.title = QStringLiteral("Post ") + clipId;
    p.privacy = QStringLiteral("public");
    p.status = status;
    p.scheduledAt = scheduledAt;
    p.createdAt = createdAt;
    return p;
}

// A clip names only its video, and the video names the client: "c6" belongs to Beta through "v2"
// and "w2". Tests that apply a changed snapshot over this one give it a higher `rev`.
tavo::Snapshot twoClients(qint64 rev)
{
    tavo::Snapshot s;
    s.rev = rev;
    s.workspaces = {client(QStringLiteral("w1"), QStringLiteral("Acme")),
                    client(QStringLiteral("w2"), QStringLiteral("Beta"), QStringLiteral("#E5484D"))};
    s.videos = {video(QStringLiteral("v1"), QStringLiteral("w1"), QStringLiteral("Episode one")),
                video(QStringLiteral("v2"), QStringLiteral("w2"), QStringLiteral("Beta talk"))};
    s.clips = {
        clip(QStringLiteral("c1"), QStringLiteral("v1"), QStringLiteral("ready"),
             QStringLiteral("unreviewed")),
        clip(QStringLiteral("c2"), QStringLiteral("v1"), QStringLiteral("ready"),
             QStringLiteral("unreviewed")),
        clip(QStringLiteral("c3"), QStringLiteral("v1"), QStringLiteral("rendering"),
             QStringLiteral("unreviewed")),
        clip(QStringLiteral("c4"), QStringLiteral("v1"), QStringLiteral("ready"), QStringLiteral("approved")),
        clip(QStringLiteral("c5"), QStringLiteral("v1"), QStringLiteral("ready"), QStringLiteral("approved")),
        clip(QStringLiteral("c6"), QStringLiteral("v2"), QStringLiteral("ready"),
             QStringLiteral("unreviewed"))};
    return s;
}

void enterShell(tavo::AppModel &store, tavo::EngineState state)
{
    store.setNotifier({});
    // Ten minutes in milliseconds (600000) for both, so that a banner does not run out while a
    // test is still looking at it.
    store.setBannerDurations(10 * 60 * 1000, 10 * 60 * 1000);
    store.setEngineState(std::move(state));
    store.setAccountChecked(true);
    store.setSignedIn(true);
    store.setOnboardingDone(true);
}

bool showActive(QWidget *w)
{
    w->show();
    // Shown already, with no window active (the one that was has gone), it is not activated by show().
    w->activateWindow();
    // activateWindow() only asks the window system; this sets Qt's own active window. The wait
    // below can still time out and answer false, so callers check the result.
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

// A const at namespace scope would be private to this file; the extern declaration in the header
// gives it external linkage.
const QString kLongFailure = QStringLiteral(
    "The engine stopped during startup. Details are in engine.log, in the folder of tavo's own data, "
    "next to the settings and the engine's copy.");

QString notShownWhole(const QLabel *label, const QString &text)
{
    if (!label)
        return QStringLiteral("no label");
    if (label->text() != text)
        return QStringLiteral("the label reads \"%1\"").arg(label->text());
    if (!label->wordWrap())
        return QStringLiteral("the label does not wrap");
    const int needed = label->heightForWidth(label->width());
    // One and a half lines separates one line from two: with a line spacing of 16 the limit is 24,
    // so a height of 16 is refused and 32 goes on. Without this, a short text would pass and prove
    // nothing about wrapping.
    if (needed <= QFontMetrics(label->font()).lineSpacing() * 3 / 2)
        return QStringLiteral("the message fits one line at %1 wide: too short to show wrapping")
            .arg(label->width());
    if (label->height() < needed)
        return QStringLiteral("%1 high where the text needs %2").arg(label->height()).arg(needed);
    // Compared with the window's rectangle only: a parent in between that clips the label is not
    // noticed here.
    const QRect inWindow(label->mapTo(label->window(), QPoint()), label->size());
    if (!label->window()->rect().contains(inWindow))
        return QStringLiteral("the label reaches out of the window");
    return {};
}

// The window owns the view, so `root` dangles once the returned pointer is reset; the caller
// clears it then.
std::unique_ptr<QMainWindow> mainWindow(tavo::AppModel &store, QSize size, tavo::RootView *&root)
{
    auto window = std::make_unique<QMainWindow>();
    // The window's identity and title as the application gives them: views find their window by them.
    window->setProperty("tavoWindowId", QStringLiteral("main"));
    window->setWindowTitle(QStringLiteral("tavo"));
    root = new tavo::RootView(store, window.get());
    window->setCentralWidget(root);
    window->resize(size);
    return window;
}

// Call it once per window, and on one without a layout: Qt does not replace a layout already set.
// The window owns the returned shell.
tavo::AppShell *showShell(QWidget &window, tavo::AppModel &store)
{
    window.resize(1280, 820);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *shell = new tavo::AppShell(store, &window);
    column->addWidget(shell);
    tavo::tavoTheme(&window);
    window.show();
    return shell;
}

// Compares the text exactly, including any "&" that marks a shortcut letter. The first match wins,
// and entries inside submenus are not searched.
QAction *actionNamed(QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace roottest
