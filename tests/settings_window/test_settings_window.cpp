// The settings window's texts and choices, and its blocks over a store that holds what the test sets.
#include "../support/Screenshots.h"
#include "../support/TestMain.h"
#include "AppModel.h"
#include "Engine/Keychain.h"
#include "Updater.h"
#include "Views/Kit/MoreOptionsToggle.h"
#include "Views/Kit/Tag.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/Spinner.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsTexts.h"
#include "Views/Settings/SettingsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <ctime>

using namespace tavo;

namespace {

// The box around the pixels where `a` and `b`, drawn at one size, differ; empty where they are alike.
QRect differing(const QImage &a, const QImage &b)
{
    // The box starts as a null rectangle, and uniting that with a one-pixel rectangle gives the
    // pixel itself, so the first difference sets the box and later ones widen it. Differences at
    // (2,3) and (5,4) give a box at 2,3 that is 4 wide and 2 high. The loops take their bounds
    // from `a`, so `b` must be at least as large.
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
        }
    }
    // With no difference the rectangle is still null, so `isEmpty()` tells callers that the
    // pictures match.
    return box;
}

// `button` drawn at `size` with `text` and, or without, its menu's arrow.
template <typename Button> QImage drawn(Button *button, const QSize &size, const QString &text, bool arrow)
{
    // Menu, text and size limits are remembered here and put back at the end, so the same button
    // can be drawn several times in a row without one picture affecting the next.
    QMenu *menu = button->menu();
    const QString was = button->text();
    // A button without a menu draws no arrow, so the menu is taken off for the picture and set
    // again below.
    if (!arrow)
        button->setMenu(nullptr);
    button->setText(text);
    // `setFixedSize` overwrites both the minimum and the maximum size, so both have to be kept to
    // undo it.
    const QSize least = button->minimumSize();
    const QSize most = button->maximumSize();
    button->setFixedSize(size);
    // `grab` renders a widget that is not on screen too, which lets a caller picture a button that
    // is still hidden.
    const QImage picture = button->grab().toImage();
    button->setMinimumSize(least);
    button->setMaximumSize(most);
    button->setText(was);
    button->setMenu(menu);
    return picture;
}

EngineSettings settingsWith(const QString &provider, const QString &model)
{
    // Fields other than the AI choice keep their defaults; tests that need more set them on the
    // returned value.
    EngineSettings s;
    s.llm = LLMChoice{provider, model};
    return s;
}

AccountStanding standingOf(qint64 used, qint64 allowance, const QString &resets,
                           std::optional<QString> email = {})
{
    // Amounts are whole cents, so 125 stands for $1.25. The reset day stays the text it was given,
    // which lets a test pass something that is no date at all.
    AccountStanding a;
    a.usedCents = used;
    a.allowanceCents = allowance;
    a.resetsOn = resets;
    a.email = std::move(email);
    return a;
}

void setTimeZone(const char *zone)
{
    // Changing the variable alone is not enough: the C library keeps the zone it read earlier
    // until `tzset` reads TZ again. The zone belongs to the whole process, so a test that changes
    // it has to set it back.
    qputenv("TZ", zone);
    ::tzset();
}

// Why the texts under `root` are not shown whole: a wrapping text laid out shorter than its lines need at its
// width, or two texts of one column drawn over each other. Empty when they are.
QString textsNotWhole(QWidget *root)
{
    // The search is recursive, so labels nested in rows and tiles below `root` are checked as
    // well.
    const QList<ThemedLabel *> labels = root->findChildren<ThemedLabel *>();
    for (ThemedLabel *label : labels) {
        // `isVisibleTo` asks whether the label would show if `root` did, so folded or hidden parts
        // are skipped; their geometry may never have been laid out and would raise false alarms.
        if (!label->isVisibleTo(root) || label->text().isEmpty())
            continue;
        // The height needed is worked out for the width the label has now. A text needing 48
        // pixels at that width but given 32 is reported as squeezed.
        if (label->wordWrap() && label->height() < label->heightForWidth(label->width()))
            return QStringLiteral("squeezed: ") + label->text();
        // Geometry is relative to the parent widget, so rectangles can be compared only between
        // labels with the same parent. Empty labels are left out because they draw no text that
        // could cover another.
        for (ThemedLabel *other : labels) {
            if (other != label && other->parentWidget() == label->parentWidget() &&
                other->isVisibleTo(root) && !other->text().isEmpty() &&
                label->geometry().intersects(other->geometry()))
                return QStringLiteral("overlapping: ") + label->text() + QStringLiteral(" / ") +
                       other->text();
        }
    }
    return {};
}

// Whether the scroll area's page reaches down to the bottom of `widget`, so it can be scrolled into view.
bool reachable(QScrollArea *area, QWidget *widget)
{
    // The widget's bottom edge is mapped into the page's coordinates. A row at y 500 that is 40
    // high needs a page at least 540 high; on a page of 530 its last 10 pixels could not be
    // scrolled to.
    return widget->mapTo(area->widget(), QPoint(0, widget->height())).y() <= area->widget()->height();
}

} // namespace

// Qt Test runs each private slot as a test, except `initTestCase`, which it runs once before the
// others, and the `_data` slots, which fill the table for the test of the same name. Tests build
// their own store or updater, so what they share is the process: environment, time zone, locale,
// key store and tooltip.
class SettingsWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private Q_SLOTS:
    // A tile hands the pointer's rest to the part of its label under it: a title cut for room shows whole
    // there; a part with nothing to show sends the help event back up to the tile, which then answers with
    // its own tooltip once, rather than handing it down again and again.
    // A tile's title reads whole, on more lines where the tile is narrow; only a word wider than the whole
    // tile is cut, and its tooltip holds the whole title then, before the tile's own.
    void aTileShowsItsTitleWhole()
    {
        // With the effects off the tooltip appears at once, so it can be checked right after the
        // help event without waiting for an animation.
        QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
        QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
        const QString words = QStringLiteral("One look for every clip");
        const QString longWord = QStringLiteral("Supercalifragilistic");
        // The three passes cover a title that fits on one line at 400, the same title wrapped at
        // 70, and a single word that cannot be wrapped and has to be cut at 70.
        for (const auto &[title, width] : {std::pair{words, 400}, {words, 70}, {longWord, 70}}) {
            QWidget window;
            auto *text = new TileText({title, {}, {}, {}, false});
            auto *tile = new ChoiceTile(text, 10, &window);
            tile->setToolTip(QStringLiteral("Pin one style"));
            tile->setGeometry(0, 0, width, 90);
            window.resize(width, 90);
            window.show();
            // The labels have their real widths only once the window is laid out and exposed, and
            // the shown text below is measured from that width.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            const QString shown = text->titleLabel()->shownText(text->titleLabel()->width());
            // A line break is expected just for the title of several words in the narrow tile; the
            // long word has no space to break at.
            QCOMPARE(shown.contains(u'\n'), title == words && width < 100);
            // Breaks are turned back into spaces on a copy, so a title that was merely wrapped
            // equals the original again and any difference left means that letters were lost.
            const bool cut = QString(shown).replace(u'\n', u' ') != title;
            QCOMPARE(cut, title == longWord);
            // The event goes to the tile, not to the label, so the point is given in the tile's
            // coordinates and the tile has to find the label under it.
            const QPoint onTitle = text->titleLabel()->mapTo(tile, text->titleLabel()->rect().center());
            QHelpEvent help(QEvent::ToolTip, onTitle, tile->mapToGlobal(onTitle));
            QApplication::sendEvent(tile, &help);
            QVERIFY(QToolTip::isVisible());
            // The two checks exclude each other: a cut title gives a tooltip with the title and
            // without the tile's own text, a whole title the reverse.
            QCOMPARE(QToolTip::text().contains(title), cut);
            QCOMPARE(QToolTip::text().contains(QStringLiteral("Pin one style")), !cut);
            QToolTip::hideText();
        }
    }

    void initTestCase()
    {
        // Both variables point into the temporary directory before a test builds a store, so paths
        // resolved from them stay out of the real home folder.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
        // The expected texts are in US English form, such as "Mar 1", so the default locale is
        // fixed rather than taken from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void allowanceLines_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("allowance");
        QTest::addColumn<QString>("resets");
        QTest::addColumn<QString>("line");
        // 125 and 1000 cents read as $1.25 and $10.00, and a valid date adds the "starts again"
        // ending.
        QTest::newRow("reset day") << QByteArray("UTC") << 125ll << 1000ll << "2025-03-01"
                                   << "$1.25 of $10.00 used this month, starts again Mar 1.";
        // A text that is no date drops the ending but keeps the amounts.
        QTest::newRow("no date") << QByteArray("UTC") << 125ll << 1000ll << "soon"
                                 << "$1.25 of $10.00 used this month.";
        // An allowance of zero is still written out as an amount.
        QTest::newRow("nothing used") << QByteArray("Europe/Berlin") << 0ll << 0ll << "2025-12-31"
                                      << "$0.00 of $0.00 used this month, starts again Dec 31.";
        // The day the server names, not the evening before it, west of UTC.
        QTest::newRow("west of UTC") << QByteArray("America/Los_Angeles") << 125ll << 1000ll << "2025-03-01"
                                     << "$1.25 of $10.00 used this month, starts again Mar 1.";
        // This has the shape of a date, but February has no 30th day, so it is treated like a text
        // that is no date.
        QTest::newRow("not a day") << QByteArray("UTC") << 5ll << 1000ll << "2025-02-30"
                                   << "$0.05 of $10.00 used this month.";
    }
    void allowanceLines()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, used);
        QFETCH(qint64, allowance);
        QFETCH(QString, resets);
        QFETCH(QString, line);
        // The zone has to be in place before the line is made, since a conversion to local time
        // would show there.
        setTimeZone(zone.constData());
        QCOMPARE(AccountBlock::standing(standingOf(used, allowance, resets)), line);
        // Back to UTC, so that the next row and later tests do not run in this row's zone.
        setTimeZone("UTC");
        QCOMPARE(AccountBlock::standing(std::nullopt),
                 QStringLiteral("Allowance unknown until tavo can reach its server."));
    }

    void modelChoice_data()
    {
        // `tile` is the object name of the tile that should be marked and `note` the text below
        // the tiles; an empty text means none is expected.
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("note");
        const QString signIn = "Sign in above before the next cut.";
        QTest::newRow("quick") << "gemini"
                               << "models/gemini-2.5-flash" << true << "flash"
                               << "";
        // A name with a version suffix still counts as the quick tile, and the "models/" in front
        // is not required.
        QTest::newRow("quick by fallback") << "gemini"
                                           << "gemini-2.5-flash-001" << true << "flash"
                                           << "";
        // The name begins like the quick model's but is a different model, so matching by prefix
        // alone would mark the wrong tile. The note drops "models/" from the name.
        QTest::newRow("lite") << "gemini"
                              << "models/gemini-2.5-flash-lite" << true << ""
                              << "Set by hand to gemini-2.5-flash-lite under More options.";
        QTest::newRow("balanced") << "claude"
                                  << "claude-haiku-5-5" << true << "haiku"
                                  << "";
        // Names are compared with their case, so this spelling marks no tile and is reported as
        // set by hand.
        QTest::newRow("exact case") << "claude"
                                    << "Claude-Haiku-5-5" << true << ""
                                    << "Set by hand to Claude-Haiku-5-5 under More options.";
        // Being signed out does not unmark the tile; it only adds the request to sign in.
        QTest::newRow("careful, signed out") << "claude"
                                             << "claude-sonnet-5-5" << false << "sonnet" << signIn;
        // This model matches no tile either, but the request to sign in comes before the "Set by
        // hand" note.
        QTest::newRow("other, signed out") << "claude"
                                           << "some-other-model" << false << "" << signIn;
        // Ollama needs no sign-in, so even signed out the note is the one about the hand-set
        // model.
        QTest::newRow("ollama") << "ollama"
                                << "llama3" << false << ""
                                << "Set by hand to llama3 under More options.";
    }
    void modelChoice()
    {
        QFETCH(QString, provider);
        QFETCH(QString, model);
        QFETCH(bool, signedIn);
        QFETCH(QString, tile);
        QFETCH(QString, note);
        const auto settings = std::optional(settingsWith(provider, model));
        const auto chosen = PickerChoice::chosen(settings);
        // No choice is turned into an empty text, so it can be compared with the table's empty
        // `tile`.
        QCOMPARE(chosen ? chosen->id : QString(), tile);
        const auto shown = PickerChoice::note(signedIn, settings);
        QCOMPARE(shown ? shown->text : QString(), note);
        QCOMPARE(shown && shown->signIn, note.startsWith("Sign in"));

        // The block marks the same tile and shows the same note.
        AppModel store;
        // The store is filled before the view is built, so this checks what the view shows from
        // the start, not how it follows a change.
        store.setSignedIn(signedIn);
        store.setSettings(*settings);
        PickerChoiceView view(store);
        for (ChoiceTile *t : view.tiles())
            QCOMPARE(t->isSelected(), t->objectName() == tile);
        // The view is never shown here, so `isVisible` would be false in any case; `isVisibleTo`
        // tells whether the note itself is hidden.
        QCOMPARE(view.note()->isVisibleTo(&view), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(view.note()->text(), note);
    }

    void nothingChosenWithoutSettings()
    {
        QVERIFY(!PickerChoice::chosen(std::nullopt));
        QVERIFY(!PickerChoice::note(false, std::nullopt)); // no provider: nothing hosted to sign in for
    }

    void statusLine_data()
    {
        // `state` is an index into the `states` array of the test below, not a value of the
        // engine's own. Index 4 is the ready state again, but without settings.
        QTest::addColumn<int>("state");
        QTest::addColumn<std::optional<bool>>("captions");
        QTest::addColumn<std::optional<bool>>("vision");
        QTest::addColumn<QString>("line");
        QTest::newRow("setting up") << 0 << std::optional<bool>() << std::optional<bool>() << "Setting up";
        QTest::newRow("starting") << 2 << std::optional<bool>() << std::optional<bool>() << "Starting";
        QTest::newRow("failed") << 1 << std::optional<bool>() << std::optional<bool>()
                                << "The port is taken.";
        QTest::newRow("captions only") << 3 << std::optional(true) << std::optional(false)
                                       << "Running · captions · framing helper missing";
        QTest::newRow("both") << 3 << std::optional(true) << std::optional(true)
                              << "Running · captions · speaker framing";
        // A running engine without settings reads as having neither helper, the same as if both
        // were known to be missing.
        QTest::newRow("no settings") << 4 << std::optional<bool>() << std::optional<bool>()
                                     << "Running · captions missing · framing helper missing";
    }
    void statusLine()
    {
        QFETCH(int, state);
        QFETCH(std::optional<bool>, captions);
        QFETCH(std::optional<bool>, vision);
        QFETCH(QString, line);
        // The order has to match the numbers in the table: 0 setting up, 1 failed, 2 starting, 3
        // and 4 ready.
        const EngineState states[] = {EngineState::settingUp({}), EngineState::failed("The port is taken."),
                                      EngineState::starting(), EngineState::ready(), EngineState::ready()};
        std::optional<EngineSettings> settings;
        // Rows 0 to 2 do get settings, with both helper fields unset, so their lines show that the
        // state alone decides the text until the engine runs.
        if (state != 4) {
            settings = settingsWith("gemini", "m");
            settings->ffmpegLibass = captions;
            settings->vision = vision;
        }
        QCOMPARE(EngineOptions::engineDetail(states[state], settings), line);
    }

    void accountBlock()
    {
        AppModel store;
        AccountBlockView view(store);
        // The checks below use `isVisible`, which is true only for widgets whose window is shown.
        view.show();
        QCOMPARE(view.row()->titleLabel()->text(), QStringLiteral("Not signed in"));
        QVERIFY(view.signInButton()->isVisible() && !view.spinner()->isVisible());
        store.setSigningIn(true);
        QVERIFY(!view.signInButton()->isVisible() && view.spinner()->isVisible());
        store.setSigningIn(false); // a failed sign-in brings the button back
        QVERIFY(view.signInButton()->isVisible());
        // Signed in as a sign-in leaves it: the token kept, so the check the block starts on signing in
        // agrees whenever it reads the key store; its server refuses the connection, which keeps the user
        // signed in.
        QVERIFY(Keychain::write(Keychain::Account::AccountToken, QStringLiteral("token")));
        // The guard runs when the function is left, also when a failed check returns early, so the
        // token does not reach the tests that follow.
        const auto forgetToken =
            qScopeGuard([] { Keychain::write(Keychain::Account::AccountToken, std::nullopt); });
        // Set before `setSignedIn`, because signing in starts the check that contacts this server.
        qputenv("TAVO_SERVER", "http://127.0.0.1:9");
        const auto defaultServer = qScopeGuard([] { qunsetenv("TAVO_SERVER"); });
        store.setSignedIn(true);
        QCOMPARE(view.row()->titleLabel()->text(), QStringLiteral("Signed in"));
        // Signed in but with no account data yet, so the title is general and the allowance is
        // unknown; the account set below replaces both texts.
        QCOMPARE(view.row()->detailLabel()->text(),
                 QStringLiteral("Allowance unknown until tavo can reach its server."));
        QVERIFY(view.signOutButton()->isVisible());
        store.setAccount(standingOf(125, 1000, "2025-03-01", QStringLiteral("ana@example.com")));
        QCOMPARE(view.row()->titleLabel()->text(), QStringLiteral("ana@example.com"));
        QCOMPARE(view.row()->detailLabel()->text(),
                 QStringLiteral("$1.25 of $10.00 used this month, starts again Mar 1."));
    }

    void publishingRow()
    {
        AppModel store;
        ConnectionsView view(store);
        view.show();
        QCOMPARE(view.row()->detailLabel()->text(), QStringLiteral("Sign in above to publish to YouTube."));
        // Signing in alone is not enough: without settings that report a YouTube client the row
        // says that publishing is not available, and the tag stays hidden.
        store.setSignedIn(true);
        QCOMPARE(view.row()->detailLabel()->text(), QStringLiteral("Not available for your account yet."));
        QVERIFY(!view.readyTag()->isVisible());
        EngineSettings s = settingsWith("gemini", "m");
        s.youtubeClient = true;
        // The view was built before this change, so the new text and the tag show that it follows
        // the store.
        store.setSettings(s);
        QCOMPARE(view.row()->detailLabel()->text(),
                 QStringLiteral("Ready. Connect each client's channel on its Channels page."));
        QVERIFY(view.readyTag()->isVisible());
    }

    void updatesBlock()
    {
        // With a version but neither key nor feed the updater counts as a developer build.
        AppUpdater::Setup dev;
        dev.currentVersion = "1.4.2";
        AppUpdater developer(dev);
        UpdateBlockView devView(developer);
        QCOMPARE(devView.row()->titleLabel()->text(), QStringLiteral("tavo 1.4.2"));
        QCOMPARE(devView.row()->detailLabel()->text(),
                 QStringLiteral("This is a developer build, so it doesn't update itself."));
        // For a developer build both accessors return null, so callers must check them before use.
        QVERIFY(!devView.button() && !devView.automaticSwitch());

        // The same version with a key and a feed added is what makes the button and the switch
        // appear.
        AppUpdater::Setup setup = dev;
        setup.publicKey = QString(44, 'k');
        setup.feed = QStringLiteral("https://updates.example/feed.json");
        AppUpdater updater(setup);
        UpdateBlockView view(updater);
        QCOMPARE(view.row()->detailLabel()->text(),
                 QStringLiteral("Checked not yet. Every update is verified before it is installed."));
        QCOMPARE(view.button()->text(), QStringLiteral("Check Now"));
        // The time is taken from the current clock, so the line reads "yesterday" on whatever day
        // the test runs.
        updater.setLastChecked(QDateTime::currentDateTime().addDays(-1));
        QCOMPARE(view.row()->detailLabel()->text(),
                 QStringLiteral("Checked yesterday. Every update is verified before it is installed."));
        updater.setAvailableVersion(QStringLiteral("2.0"));
        QCOMPARE(view.button()->text(), QStringLiteral("Update to 2.0…"));
        auto *box = qobject_cast<QCheckBox *>(view.automaticSwitch());
        // Automatic checks are on from the start. The null check comes first because the cast
        // gives null if the switch is no check box.
        QVERIFY(box && box->isChecked());
        box->click();
        QVERIFY(!updater.automaticChecks());
    }

    void rowsAndTilesTakeTheHeightTheirTextNeeds()
    {
        AppModel store;
        AppUpdater::Setup setup;
        setup.currentVersion = "1.4.2";
        AppUpdater updater(setup);
        SettingsView view(store, updater);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        EngineOptionsView *engine = view.engineOptions();
        // The options have to be unfolded first: `textsNotWhole` skips hidden labels, so a folded
        // block would pass without being checked.
        engine->toggle()->click();
        engine->engineRow()->setDetail(
            QStringLiteral("Running · captions · framing helper missing · a longer status that wraps onto "
                           "several lines in the row"));
        // The run of 60 letters offers no space to wrap at, unlike the status text above, so the
        // row is tried with both kinds of long text.
        engine->libraryRow()->setDetail(QStringLiteral("/home/someone/a/deeply/nested/folder/of/videos/") +
                                        QString(60, u'x') + QStringLiteral("/tavo"));
        // The layouts settle over a few passes of the event loop; a squeezed row never comes right.
        QTRY_VERIFY2(textsNotWhole(&view).isEmpty(), qPrintable(textsNotWhole(&view)));
        // Tall rows help little if the page did not grow with them, so the last of them must still
        // be within the scrolled page.
        QTRY_VERIFY(reachable(&view, engine->libraryRow()));
        testsupport::saveScreenshot(view.widget(), QStringLiteral("settings-this-computer"));
        // The three model tiles carry wrapping details, at the window's width and in a narrow one.
        for (ChoiceTile *tile : view.picker()->tiles())
            QTRY_VERIFY2(textsNotWhole(tile).isEmpty(), qPrintable(textsNotWhole(tile)));
        // A second picker over the same store is made narrow, so its details need more lines than
        // in the settings window.
        PickerChoiceView narrow(store);
        narrow.resize(330, 300);
        narrow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&narrow));
        for (ChoiceTile *tile : narrow.tiles())
            QTRY_VERIFY2(textsNotWhole(tile).isEmpty(), qPrintable(textsNotWhole(tile)));
        testsupport::saveScreenshot(&narrow, QStringLiteral("settings-model-tiles-narrow"));
    }

    void engineOptionsFolded()
    {
        AppModel store;
        EngineOptionsView view(store);
        view.show();
        QVERIFY(!view.body()->isVisible());
        // No settings: the model row is hidden, the browser reads "Don't", the library is the default folder.
        view.toggle()->click();
        QVERIFY(view.body()->isVisible());
        QVERIFY(!view.modelField()->isVisible());
        QCOMPARE(view.browserPicker()->currentText(), QStringLiteral("Don't"));
        QVERIFY(view.libraryRow()->detailLabel()->text().endsWith(QStringLiteral("/Videos/tavo")));
        QVERIFY(!view.chooseButton()->isVisible());
        // The "Choose" menu, once it shows, draws its label and its arrow side by side: the arrow never lies
        // over the label's end.
        auto *choose = view.chooseButton();
        // The size is taken while the button still has its label and menu, and is then used for
        // the three pictures, since `differing` needs them equally large.
        const QSize size = choose->sizeHint();
        // The three pictures add one thing at a time: nothing, the arrow, then arrow and label.
        // Comparing neighbours gives the box of just the arrow and the box of just the label.
        const QImage plain = drawn(choose, size, QString(), false);
        const QImage withArrow = drawn(choose, size, QString(), true);
        const QImage whole = drawn(choose, size, choose->text(), true);
        const QRect arrow = differing(plain, withArrow);
        const QRect label = differing(withArrow, whole);
        // An empty box intersects nothing, so without this check the next one would pass even if
        // arrow or label had not been drawn.
        QVERIFY(!arrow.isEmpty() && !label.isEmpty());
        QVERIFY2(
            !arrow.intersects(label),
            qPrintable(QStringLiteral("the arrow at %1,%2 %3 by %4 lies over the label at %5,%6 %7 by %8")
                           .arg(arrow.x())
                           .arg(arrow.y())
                           .arg(arrow.width())
                           .arg(arrow.height())
                           .arg(label.x())
                           .arg(label.y())
                           .arg(label.width())
                           .arg(label.height())));
        // "safari" is not offered here: it selects nothing.
        EngineSettings s = settingsWith("gemini", "models/gemini-2.5-flash");
        // The settings arrive after the view was built, so the checks below also show that the
        // fields follow the store.
        s.youtubeCookies = QStringLiteral("safari");
        store.setSettings(s);
        // An index of -1 is how a combo box says that nothing is selected; the earlier "Don't"
        // must not stay, as it would misstate the engine's setting.
        QCOMPARE(view.browserPicker()->currentIndex(), -1);
        // The field keeps the full name with "models/", unlike the note under the tiles, which
        // shortens it.
        QCOMPARE(view.modelField()->text(), QStringLiteral("models/gemini-2.5-flash"));
        // The settings hold the provider's id in small letters, while the picker shows its display
        // name.
        QCOMPARE(view.providerPicker()->currentText(), QStringLiteral("Gemini"));
    }
};

TAVO_TEST_MAIN(SettingsWindowTest)
#include "test_settings_window.moc"
