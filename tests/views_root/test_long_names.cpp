// The longest names a user can type (120 characters, with spaces and without) in every place that shows
// them: each window still shows every control where it can be clicked, and a text cut for room ends in "…".
#include "../support/Screenshots.h"
#include "../support/TestMain.h"
#include "LayoutChecks.h"
#include "RootFixtures.h"

#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/NameField.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Learnings/NotesSheet.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Playground/CutPlayground.h"
#include "Views/Publishing/PublishSheet.h"
#include "Views/Review/SendReviewSheet.h"
#include "Views/Root/RootView.h"
#include "Views/Shell/AppShell.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QSettings>

#include <functional>

using namespace tavo;

using roottest::isControl;
using roottest::notClickable;
using roottest::outOfRoom;

namespace {

// Length in QString units. longName() cuts to it, and the test compares the finished name's size
// with it before using the name.
constexpr int kLongest = 120;

// Repeats `words` until the text is long enough and cuts it to kLongest. With `spaces` false the
// blanks go first, so the result is one unbroken word that offers a wrapping label no place to
// break.
QString longName(const QString &words, bool spaces)
{
    // The blank at the end keeps the last word of one repeat apart from the first word of the
    // next.
    QString unit = words + u' ';
    if (!spaces)
        unit.remove(u' ');
    // For "Northwind Traders International" the unit is 32 long: 120 / 32 + 1 = 4 repeats give 128
    // characters, cut to 120. If the cut fell just after a blank, trimming would leave 119, so new
    // words need their length checked.
    return unit.repeated(kLongest / unit.size() + 1).left(kLongest).trimmed();
}

// Whether `text` holds (the start of) one of the user's `typed` texts, in any case.
bool holdsTyped(const QString &text, const QStringList &typed)
{
    // Compares just the first 12 characters, so a copy that was cut later on still counts. An
    // empty entry in `typed` would match every text, since any string contains the empty one;
    // callers must pass texts that are filled in.
    for (const QString &one : typed) {
        if (text.contains(one.left(12), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// What a label shows wrongly: a typed text shortened badly (the layout checks' rule: cut without "…" or
// without its whole text one hover away, or taller than its room), or one of the app's own texts cut to make
// room for a typed one.
QString labelProblem(const QLabel *label, const QStringList &typed)
{
    // An ElidedLabel is asked for its full text and not for what it shows, so that a name cut down
    // to a few letters is still recognised as typed.
    const auto *elided = qobject_cast<const ElidedLabel *>(label);
    const QString whole = elided ? elided->fullText() : label->text();
    if (holdsTyped(whole, typed))
        return roottest::shortenedBadly(label);
    // The app's own short texts beside a name keep their room: the name gives way.
    const auto *themed = qobject_cast<const ThemedLabel *>(label);
    // Applies to a ThemedLabel that is neither an ElidedLabel nor wrapped. For other labels
    // holding the app's own words the result is empty, which means no problem.
    if (themed && !elided && !themed->wordWrap() && themed->shownText() != whole)
        return QStringLiteral("label \"%1\" (%2) is cut to \"%3\"")
            .arg(whole, label->objectName(), themed->shownText());
    return {};
}

// Returns an empty string when the field is in order. The text must fit the field's width, or a
// NameField must show the start of it with an ellipsis.
QString fieldProblem(const QLineEdit *field, const QStringList &typed)
{
    // A field with the keyboard is passed over, so the test has to take the focus away before it
    // calls this.
    if (!holdsTyped(field->text(), typed) || field->hasFocus())
        return {};
    const QString where = QStringLiteral("field \"%1\": ").arg(field->objectName());
    const auto *named = qobject_cast<const NameField *>(field);
    const QString shown = named ? named->shownText() : field->text();
    // Holds back 8 pixels of the width: in a field 200 wide, a text of up to 192 passes as whole.
    const int room = field->width() - 8;
    if (field->fontMetrics().horizontalAdvance(shown) <= room)
        return {};
    // The shown text must also begin with the name's first three characters. Ending in "…" is not
    // enough if the field has dropped the beginning.
    if (!named || !shown.endsWith(QChar(0x2026)) || !shown.startsWith(field->text().left(3)))
        return where + QStringLiteral("shows a part of the name without an ellipsis");
    return {};
}

// Everything wrong with `window` for the user's `typed` texts: empty when every control shows where it can
// be clicked, every text holding a typed one shows whole or ends in "…", and the app's own texts stay whole.
QStringList problemsWith(QWidget *window, const QStringList &typed)
{
    // Problems are gathered instead of stopping at the first, so one failing row names everything
    // that is wrong in that window.
    QStringList problems;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // isVisible() is false until the window itself is shown, so calling this too early would
        // skip every widget and find nothing. The second test leaves out children that are windows
        // of their own, such as a dialog with this window as its parent.
        if (!w->isVisible() || w->window() != window)
            continue;
        if (isControl(w)) {
            // Both checks answer with an empty string when all is well, so one control can add two
            // lines: one for its room and one for being clickable.
            for (const QString &problem : {outOfRoom(w), notClickable(w)}) {
                if (!problem.isEmpty())
                    problems.append(problem);
            }
        }
        if (const auto *label = qobject_cast<const QLabel *>(w)) {
            const QString problem = labelProblem(label, typed);
            if (!problem.isEmpty())
                problems.append(problem);
            // A label with a typed text must also lie within its room. This is asked apart from
            // labelProblem(), which judges how the text itself was shortened.
            if (holdsTyped(label->text(), typed)) {
                const QString out = outOfRoom(label);
                if (!out.isEmpty())
                    problems.append(out);
            }
        }
        if (const auto *field = qobject_cast<const QLineEdit *>(w)) {
            const QString problem = fieldProblem(field, typed);
            if (!problem.isEmpty())
                problems.append(problem);
        }
    }
    return problems;
}

// The places the test opens. Those up to VideoPage are screens inside the main window, reached
// through the store; those from PublishSheet on are widgets the test builds and shows itself.
enum class Where {
    Library,
    Review,
    Approved,
    Calendar,
    ClientPage,
    Billing,
    Performance,
    VideoPage,
    PublishSheet,
    SendSheet,
    Playground,
    NotesSheet,
    FirstRunVideo,
};

} // namespace

// Lets a Where pass through the QVariant behind the test table's column and QFETCH. The macro has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Where)

class LongNamesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    // Declared before the window, so that even without cleanup() the window would be destroyed
    // first and the store after it.
    std::unique_ptr<AppModel> m_store;
    std::unique_ptr<QMainWindow> m_window;
    RootView *m_root = nullptr;

    AppModel &store() { return *m_store; }

    // Two clients whose first one, its videos, clips and channel all carry `name`-like texts.
    Snapshot withLongNames(const QString &name)
    {
        // The snapshot's number is one past the store's present revision, or 1 when the store has
        // none yet.
        Snapshot s = roottest::twoClients(store().rev().value_or(0) + 1);
        s.workspaces.first().name = name;
        BillingPlan plan;
        plan.clientName = name;
        s.workspaces.first().plan = plan;
        // The titles follow the form of `name`: if it has blanks they have them too, otherwise
        // each is one long word. A row thus tests a single form throughout.
        s.videos.first().title =
            longName(QStringLiteral("Episode twelve with the founders"), name.contains(u' '));
        for (Clip &clip : s.clips)
            clip.title = longName(QStringLiteral("Why pricing is the whole product"), name.contains(u' '));
        Channel channel;
        channel.id = QStringLiteral("ch1");
        channel.workspaceId = s.workspaces.first().id;
        channel.platform = QStringLiteral("youtube");
        channel.title = longName(QStringLiteral("Northwind Traders Shorts"), name.contains(u' '));
        channel.role = QStringLiteral("main");
        s.channels = QList<Channel>{channel};
        Publishing publishing;
        // Carries the same title as the Channel above. The test later reads the channel's name
        // from here when it lists the typed texts.
        publishing.channel = YouTubeChannel{QStringLiteral("UC1"), channel.title,
                                            QStringLiteral("2026-03-01T10:00:00Z"), true};
        s.workspaces.first().publishing = publishing;
        return s;
    }

    // The clips handed to the publish and send sheets. It reads m_store directly because store()
    // is not const.
    QList<Clip> approvedClips() const
    {
        QList<Clip> approved;
        for (const Clip &clip : m_store->allClips()) {
            if (clip.review == u"approved")
                approved.append(clip);
        }
        return approved;
    }

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }

    void init()
    {
        // Cleared before the store is built, so that nothing an earlier row saved can reach this
        // one.
        QSettings().clear();
        m_store = std::make_unique<AppModel>();
        roottest::enterShell(store());
        store().setReadyWait(1, 1);
        // The application's own first size.
        m_window = roottest::mainWindow(store(), QSize(1280, 820), m_root);
    }

    void cleanup()
    {
        // The order matters: the window goes while the store it was built on still exists, then
        // deletions put off with deleteLater() are carried out, and the store goes last. Dropping
        // the store earlier would leave widgets with a dangling reference.
        m_window.reset();
        m_root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_store.reset();
    }

    void everyPlaceTakesTheLongestName_data()
    {
        // Thirteen places, each with a spaced name and with one long word, make 26 rows. A new
        // place needs an entry in Where, one here and a case in the test's switch.
        QTest::addColumn<Where>("place");
        QTest::addColumn<bool>("spaces");
        const QList<std::pair<const char *, Where>> places = {
            {"library", Where::Library},
            {"review", Where::Review},
            {"approved", Where::Approved},
            {"calendar", Where::Calendar},
            {"client page", Where::ClientPage},
            {"billing", Where::Billing},
            {"performance", Where::Performance},
            {"video page", Where::VideoPage},
            {"publish sheet", Where::PublishSheet},
            {"send sheet", Where::SendSheet},
            {"playground", Where::Playground},
            {"notes sheet", Where::NotesSheet},
            {"first run, video step", Where::FirstRunVideo},
        };
        for (const auto &[title, place] : places) {
            // The part before the first comma also goes into the screenshot's name, so that part
            // should differ from place to place.
            QTest::addRow("%s, with spaces", title) << place << true;
            QTest::addRow("%s, one word", title) << place << false;
        }
    }
    // Loads the long names, opens the place, lets its layout settle and then hands the window to
    // problemsWith(). The names are in the store before the place opens, so each view is first
    // laid out with them.
    void everyPlaceTakesTheLongestName()
    {
        QFETCH(Where, place);
        QFETCH(bool, spaces);
        const QString name = longName(QStringLiteral("Northwind Traders International"), spaces);
        // Guards the test's own input: a name shortened by trimming would otherwise test less than
        // the longest one unnoticed.
        QCOMPARE(name.size(), kLongest);
        store().apply(withLongNames(name));
        // Review links and publishing are open to the account, so the sheets show their forms.
        EngineSettings settings;
        settings.share = ShareStatus{true, QString()};
        store().setSettings(settings);
        QWidget *window = m_window.get();
        // Owns the sheet or the onboarding view. It is destroyed when the test function returns,
        // before cleanup() deletes the main window that is the parent of most of them, so none is
        // deleted twice.
        std::unique_ptr<QWidget> own;
        switch (place) {
        case Where::Library:
            store().go(Screen::of(Screen::Kind::Library));
            break;
        case Where::Review:
            store().go(Screen::of(Screen::Kind::Review));
            break;
        case Where::Approved:
            store().go(Screen::of(Screen::Kind::Approved));
            break;
        case Where::Calendar:
            store().go(Screen::of(Screen::Kind::Calendar));
            break;
        case Where::ClientPage:
            store().go(Screen::of(Screen::Kind::Client));
            break;
        case Where::Billing:
            store().go(Screen::of(Screen::Kind::Billing));
            break;
        case Where::Performance:
            store().go(Screen::of(Screen::Kind::Performance));
            break;
        case Where::VideoPage:
            store().go(Screen::video(QStringLiteral("v1")));
            break;
        case Where::PublishSheet:
            own = std::make_unique<PublishSheet>(store(), approvedClips(), m_window.get());
            break;
        case Where::SendSheet:
            own = std::make_unique<SendReviewSheet>(store(), approvedClips(), std::nullopt, m_window.get());
            break;
        case Where::Playground: {
            PlaygroundRequest request;
            // The playground gets the name as a file name: "/videos/" and ".mp4" around 120
            // characters make a path of 132.
            request.file = QStringLiteral("/videos/") + name + QStringLiteral(".mp4");
            own = std::make_unique<CutPlayground>(store(), request, m_window.get());
            break;
        }
        case Where::NotesSheet:
            own = std::make_unique<NotesSheet>(store(), m_window.get());
            break;
        case Where::FirstRunVideo:
            own = std::make_unique<OnboardingView>(store(), OnboardingView::Step::Video);
            // This view has no parent window to go by, so it gets the main window's size by hand.
            own->resize(1280, 820);
            break;
        }
        // Shown in every row, also when a sheet is what gets checked, because the sheets have this
        // window as their parent.
        QVERIFY(roottest::showActive(m_window.get()));
        if (own) {
            // `own` holds the widget, so closing it must not delete it as well.
            own->setAttribute(Qt::WA_DeleteOnClose, false);
            own->show();
            QVERIFY(QTest::qWaitForWindowExposed(own.get()));
            window = own.get();
        }
        // Fields at rest, as once the user moves on from the one that took the keyboard.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        // The checks read positions and sizes, which are final only once the layouts have run. It
        // comes after the focus is cleared, since fieldProblem() would pass over the field that
        // had it.
        QVERIFY(roottest::settleLayouts());
        const Workspace &client = store().workspaces().first();
        // The texts are read back from the store, so the checks look for what the views were
        // really given.
        QStringList typed = {name, store().allVideos().first().title, store().allClips().first().title};
        if (client.publishing && client.publishing->channel)
            typed.append(client.publishing->channel->name);
        const QStringList problems = problemsWith(window, typed);
        // The row "client page, with spaces" gives "long-name-client-page-spaces". "first run,
        // video step" has a comma of its own and is cut to "first run".
        const QString shot = QStringLiteral("long-name-%1-%2")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()).section(u',', 0, 0))
                                 .arg(spaces ? QStringLiteral("spaces") : QStringLiteral("one-word"))
                                 .replace(u' ', u'-');
        // Saved before the verdict, so a failing row leaves its picture too.
        testsupport::saveScreenshot(window, shot);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
};

TAVO_TEST_MAIN(LongNamesTest)
#include "test_long_names.moc"
