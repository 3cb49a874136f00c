// A long session in the real main window, offscreen, against the stand-in engine: what the app's resident
// size does while the user opens the clip editor on one clip after another (each on its Look tab, whose
// format cards draw the clip's poster blurred), opens and closes the cut playground, and works in the
// client's brand pane (a 5 MB logo, and keystrokes in its editors, each redrawing the pane and its preview).
//
// The session runs its rounds over the same work (two unless told). The first round shows what the app takes
// on for it; later rounds meet nothing new, so what they add is what the app keeps for doing the same again.
// Figures are the resident size (VmRSS, after handing freed memory back to the system) at each step, and the
// time a keystroke takes until the window is idle again.
//
//   long_session [--clips N] [--playgrounds N] [--keys N] [--rounds N]     (default 50, 20, 500, 2)
//
// Build it in Release without sanitizers (TAVO_BUILD_BENCH); it needs ffmpeg and the stand-in engine built
// beside it (share/tavo/bin).
#include "AppModel.h"
#include "BenchHome.h"
#include "BenchShell.h"
#include "BenchVideo.h"
#include "ProcStatus.h"
#include "Views/Client/BrandPane.h"
#include "Views/Client/ClientEditor.h"
#include "Views/Editor/ClipEditor.h"
#include "Views/Players/MediaBackend.h"
#include "Views/Playground/CutPlayground.h"
#include "Views/Root/RootView.h"
#include "Views/Shell/ClientPage.h"
#include "Views/Stage/StageLookPanel.h"
#include "Views/Theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tavo;
using namespace tavo::bench;

namespace {

// The resident size in MiB, after freed memory went back to the system.
double residentMiB()
{
    settle(200);
    malloc_trim(0);
    return procStatus().residentMiB;
}

// A PNG of noise of about `megabytes`: it does not compress, so the file is as large as its pixels.
bool makeLogo(const QString &path, double megabytes)
{
    const int side = int(std::sqrt(megabytes * 1024 * 1024 / 4));
    QImage logo(side, side, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<quint32 *>(logo.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = random.generate();
    }
    return logo.save(path, "PNG", 0);
}

JobOptionsPatch cutOptions(qint64 clips)
{
    Strategy strategy;
    strategy.focusMode = QStringLiteral("prefer");
    strategy.maxClips = clips;
    strategy.minS = 2;
    strategy.maxS = 3;
    JobOptionsPatch options;
    options.strategy = strategy;
    options.brief = QString();
    return options;
}

template <class T> T *visibleChild(QWidget *root)
{
    for (T *child : root->findChildren<T *>()) {
        if (child->isVisible())
            return child;
    }
    return nullptr;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class Session {
public:
    Session(AppModel &store, RootView &root, QString files)
        : m_store(store), m_root(root), m_files(std::move(files))
    {
    }

    bool prepare(int clips)
    {
        // Videos of ten clips each until there are enough, every clip rendered with its poster.
        const int videos = (clips + 9) / 10;
        for (int v = 0; v < videos; ++v) {
            const QString path = m_files + QStringLiteral("/talk-%1.mp4").arg(v);
            if (!makeVideo(path, 40, QSize(320, 180), 10)) {
                say("ffmpeg made no video");
                return false;
            }
            m_store.add(QUrl::fromLocalFile(path), cutOptions(10));
        }
        const bool rendered = spinUntil(
            [&] {
                return std::count_if(m_store.allClips().cbegin(), m_store.allClips().cend(),
                                     [](const Clip &c) {
                                         return c.status == u"ready" && c.path && c.posterPath;
                                     }) >= clips;
            },
            600000);
        if (!rendered) {
            say("the stand-in rendered %lld clips of %d", qint64(m_store.allClips().size()), clips);
            return false;
        }
        for (const Clip &clip : m_store.allClips()) {
            if (clip.status == u"ready" && m_clips.size() < clips)
                m_clips.append(clip.id);
            if (!m_videoId.isEmpty())
                continue;
            m_videoId = clip.videoId;
        }

        const QString logo = m_files + QStringLiteral("/logo.png");
        if (!makeLogo(logo, 5)) {
            say("could not write the logo");
            return false;
        }
        say("logo: %.1f MB", double(QFileInfo(logo).size()) / 1e6);
        m_store.setLogo(*m_store.workspace(), QUrl::fromLocalFile(logo));
        return spinUntil([&] { return m_store.workspace() && m_store.workspace()->brand.logo.path; }, 60000);
    }

    // Each clip in the editor, on its Look tab, drawn, then closed.
    bool editors()
    {
        for (const QString &id : std::as_const(m_clips)) {
            m_store.setEditorClipId(id);
            auto *sheet = qobject_cast<ClipEditor *>(m_root.editorSheet());
            if (!sheet || !spinUntil([&] { return sheet->isVisible(); }, 20000)) {
                say("the editor did not open on %s", qPrintable(id));
                return false;
            }
            QTest::keyClick(sheet, Qt::Key_2, Qt::ControlModifier);
            settle(100);
            if (!sheet->lookPanel() || !sheet->lookPanel()->isVisible()) {
                say("the editor did not show its Look tab");
                return false;
            }
            sheet->grab();
            m_store.setEditorClipId(std::nullopt);
            settle(50);
        }
        return true;
    }

    // The playground on a video, loaded, drawn and closed.
    bool playgrounds(int count)
    {
        for (int i = 0; i < count; ++i) {
            PlaygroundRequest request;
            request.videoId = m_videoId;
            m_store.setPlayground(request);
            settle(150);
            auto *sheet = visibleChild<CutPlayground>(&m_root);
            if (!sheet) {
                say("the playground did not open");
                return false;
            }
            sheet->grab();
            m_store.setPlayground(std::nullopt);
            settle(50);
        }
        return true;
    }

    // Keystrokes in the brand pane's editors, each timed until the window is idle again.
    bool typing(int keys, std::vector<double> &times)
    {
        m_store.setSelection(SidebarItem::of(SidebarItem::Kind::Workspace));
        settle(200);
        auto *page = visibleChild<ClientPage>(&m_root);
        if (!page || !page->editor()) {
            say("no client page");
            return false;
        }
        page->editor()->setPane(ClientEditor::Pane::Brand);
        settle(200);
        auto *pane = visibleChild<BrandPane>(&m_root);
        QList<QAbstractSpinBox *> fields;
        for (QAbstractSpinBox *field :
             pane ? pane->findChildren<QAbstractSpinBox *>() : QList<QAbstractSpinBox *>())
            if (field->isEnabled())
                fields.append(field);
        if (fields.isEmpty()) {
            say("no brand editor to type in");
            return false;
        }
        QElapsedTimer clock;
        for (int key = 0; key < keys; ++key) {
            QAbstractSpinBox *field = fields.at(key % fields.size());
            clock.start();
            QTest::keyClick(field, (key / fields.size()) % 2 ? Qt::Key_Down : Qt::Key_Up);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(); // the pane and its preview repaint
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        m_store.setSelection(SidebarItem::of(SidebarItem::Kind::Library));
        settle(300);
        return true;
    }

    qsizetype clipCount() const { return m_clips.size(); }

private:
    AppModel &m_store;
    RootView &m_root;
    QString m_files;
    QStringList m_clips;
    QString m_videoId;
};

} // namespace

int main(int argc, char **argv)
{
    int clips = 50;
    int playgrounds = 20;
    int keys = 500;
    int rounds = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray name = argv[i];
        const int value = std::max(1, std::atoi(argv[i + 1]));
        if (name == "--clips")
            clips = value;
        else if (name == "--playgrounds")
            playgrounds = value;
        else if (name == "--keys")
            keys = value;
        else if (name == "--rounds")
            rounds = value;
    }

    // A home of the bench's own: settings, the engine's copy and its database.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    benchhome::useHome(home, "job-step=5");

    // The window paints as the app's does.
    MediaBackend::beforeTheApplication();
    QApplication app(argc, argv);
    AppModel store;
    if (!startSignedIn(store))
        return 77;
    QMainWindow window;
    RootView *root = showMainWindow(window, store);

    Session session(store, *root, home.path());
    if (!session.prepare(clips))
        return 1;
    settle(500);
    const double start = residentMiB();
    say("long session: %lld clips in the editor, %d playgrounds, %d keystrokes in the brand pane, per round",
        qint64(session.clipCount()), playgrounds, keys);
    say("resident at the start: %.1f MiB", start);

    double previous = start;
    std::vector<std::vector<double>> keystrokes(rounds);
    for (int round = 0; round < rounds; ++round) {
        if (!session.editors())
            return 1;
        const double afterEditors = residentMiB();
        if (!session.playgrounds(playgrounds))
            return 1;
        const double afterPlaygrounds = residentMiB();
        if (!session.typing(keys, keystrokes[round]))
            return 1;
        const double afterTyping = residentMiB();
        say("round %d: editors %.1f MiB (%+.1f), playgrounds %.1f MiB (%+.1f), typing %.1f MiB (%+.1f); "
            "keystroke median %.1f ms, max %.1f ms",
            round + 1, afterEditors, afterEditors - previous, afterPlaygrounds,
            afterPlaygrounds - afterEditors, afterTyping, afterTyping - afterPlaygrounds,
            median(keystrokes[round]), *std::max_element(keystrokes[round].begin(), keystrokes[round].end()));
        previous = afterTyping;
    }
    say("resident at the end: %.1f MiB (%+.1f over the session)", previous, previous - start);

    closeMainWindow(window, root, store);
    return 0;
}
