// The client page's rules and views without an engine: the texts and the parsing of typed posting times and
// languages, the places line, the brief's two lines, the watch settings and their block, the page's empty
// state, swatches and removal rule, and the connect rows' looks, on snapshots applied to the store.
#include "../support/Screenshots.h"
#include "../support/TestMain.h"
#include "../views_root/RootFixtures.h"
#include "Views/Client/BrandPane.h"
#include "Views/Client/ReferenceFields.h"

#include "Common/LocaleFormat.h"
#include "Views/Client/BriefEditor.h"
#include "Views/Client/ChannelCard.h"
#include "Views/Client/ChannelsPane.h"
#include "Views/Client/ClientCopy.h"
#include "Views/Client/ClientEditor.h"
#include "Views/Client/PiecedTextField.h"
#include "Views/Client/StrategyPane.h"
#include "Views/Client/WatchBlock.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/WindowCommands.h"
#include "Views/Settings/ChipInput.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Shell/ClientPage.h"
#include "Views/Sidebar/StatusFoot.h"
#include "Watch.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tavo;

namespace {

// Builds a channel whose schedule is fixed: one slot at 09:00, New York time, two posts a day.
// Tests that read the slots field or the time zone label depend on these values, so changing them
// here changes what those tests must expect.
Channel channel(const QString &id, const QString &clientId, const QString &title, const QString &role,
                const QString &status)
{
    Channel c;
    c.id = id;
    c.workspaceId = clientId;
    c.platform = QStringLiteral("youtube");
    c.title = title;
    c.role = role;
    c.status = status;
    c.schedule.slots = {QStringLiteral("09:00")};
    c.schedule.timezone = QStringLiteral("America/New_York");
    c.schedule.perDay = 2;
    return c;
}

// Takes the date as text and leaves it unparsed, so a test can pass one without a zone. No date
// and no views are both nullopt; views of 0 is a known number and means something else.
Publication publication(const QString &clientId, const QString &status, std::optional<QString> at,
                        std::optional<qint64> views)
{
    Publication p;
    p.workspaceId = clientId;
    p.status = status;
    p.publishedAt = std::move(at);
    p.views = views;
    return p;
}

// The fraction is a part of one, so 0.5 is shown as 50%. A nullopt country stands for an entry
// that has no name to show.
Channel::Share share(std::optional<QString> country, double fraction)
{
    Channel::Share s;
    s.country = std::move(country);
    s.share = fraction;
    return s;
}

} // namespace

// Each test starts from a new store with two clients and builds the views it needs on top. The
// views hold the store by reference, so they have to be gone before cleanup() destroys it; making
// them as locals, or as children of a local window, takes care of that.
class ClientPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    // Replaced for each test and each data row, so tests go through store() and keep no reference
    // from one run to the next.
    std::unique_ptr<AppModel> m_store;
    QTemporaryDir m_settingsDir;
    int m_settingsFiles = 0;
    AppModel &store() { return *m_store; }

    // Gives a test watch settings of its own, apart from Watch::shared(). The counter is raised
    // before the name is made, so the files are 1.ini, 2.ini and so on, and nothing written
    // through one Watch is read by the next. The Watch owns its QSettings.
    std::unique_ptr<Watch> freshWatch()
    {
        return std::make_unique<Watch>(std::make_unique<QSettings>(
            m_settingsDir.filePath(QString::number(++m_settingsFiles) + QStringLiteral(".ini")),
            QSettings::IniFormat));
    }

private Q_SLOTS:
    // Runs before the data methods, which matters because one of them writes a clip under m_home.
    // The default locale is set here once for the whole process, so a test that changes it has to
    // put it back.
    void initTestCase()
    {
        m_home = std::make_unique<opstest::Home>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The order counts: the settings are cleared before the store is made, so it cannot start from
    // a client chosen in an earlier test, and the two clients are applied last, to a store that is
    // already in the shell. Qt Test calls this before each data row too.
    void init()
    {
        QSettings().clear(); // the chosen client and the watch settings are the user's settings
        m_store = std::make_unique<AppModel>();
        roottest::enterShell(store());
        store().apply(roottest::twoClients());
    }

    void cleanup()
    {
        // Widgets handed to deleteLater() are destroyed now, while the store they refer to still
        // exists. Resetting the store first would leave them with a dangling reference.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_store.reset();
    }

    // ---- typed posting times and languages

    void saveSlots_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<std::optional<QStringList>>("sent");
        const QStringList stored{QStringLiteral("09:00")};
        // Only the shape is tested here, one or two digits, a colon and two digits. So 25:99
        // passes and is sent, while "noon" and "7" are dropped without holding back the rest.
        QTest::newRow("valid kept in order, ranges untested")
            << "8:30, 19:00, 25:99, noon, 7" << stored
            << std::optional(QStringList{"8:30", "19:00", "25:99"});
        QTest::newRow("tabs trimmed, repeats kept")
            << "\t10:00 ,10:00" << stored << std::optional(QStringList{"10:00", "10:00"});
        // nullopt means that nothing is sent. A blank field does not clear the stored times,
        // unlike the languages field, where it does.
        QTest::newRow("only commas and spaces") << " , ,, " << stored << std::optional<QStringList>();
        // Three digits before the colon are too many. With all three pieces dropped the result is
        // nullopt and not an empty list, which would wipe the schedule.
        QTest::newRow("no valid time") << "noon, 7, 123:45" << stored << std::optional<QStringList>();
        // Tabs and spaces are trimmed but a line break is not, so a plain trimmed() would wrongly
        // let this through. So would a pattern ending in $, which also matches just before a final
        // line break.
        QTest::newRow("a final line break is no time") << "09:30\n" << stored << std::optional<QStringList>();
        // These are the Arabic-Indic digits for 09:30. QChar::isDigit() accepts them, so the test
        // for digits has to be limited to 0 to 9.
        QTest::newRow("other digits are no time") << "٠٩:٣٠" << stored << std::optional<QStringList>();
        // The comparison with the stored list comes after the filtering: "later" is dropped, 09:00
        // is left, and that is what is stored already.
        QTest::newRow("the stored list unchanged")
            << "09:00, later" << stored << std::optional<QStringList>();
    }
    void saveSlots()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, stored);
        QFETCH(std::optional<QStringList>, sent);
        QCOMPARE(ChannelCard::slotsToSend(typed, stored), sent);
    }

    void slotsProblem_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("said");
        // Covers both ends of the day, 00:00 and 23:59, an hour of one digit, and white space on
        // either side of a comma.
        QTest::newRow("all times") << "8:30, 19:00,\t23:59 ,00:00" << QString();
        QTest::newRow("blank") << " , ,, " << QString();
        QTest::newRow("a word") << "8:30, noon"
                                << "\u201Cnoon\u201D isn't a time of day. Type times like 08:30, 19:00.";
        // Here the range does count. 25:99 has the right shape and is sent by slotsToSend(), but
        // slotsProblem() names it along with the word, and two pieces turn the sentence into the
        // plural.
        QTest::newRow("out of range and a word")
            << "25:99, noon"
            << "\u201C25:99\u201D and \u201Cnoon\u201D aren't times of day. Type times like 08:30, 19:00.";
        // 24:00 is refused because the last time of the day is 23:59. Three pieces are joined by a
        // comma and then "and", with no comma before the "and".
        QTest::newRow("minutes past the hour") << "9:60, 24:00, 7"
                                               << "\u201C9:60\u201D, \u201C24:00\u201D and \u201C7\u201D "
                                                  "aren't times of day. Type times like 08:30, 19:00.";
    }
    void slotsProblem()
    {
        QFETCH(QString, typed);
        QFETCH(QString, said);
        // No problem comes back as nullopt, which is turned into an empty string so that the table
        // needs just one column of text.
        QCOMPARE(ChannelCard::slotsProblem(typed).value_or(QString()), said);
    }

    // Leaving the field with what is no time says so under it, whether by Tab or Return, and sends nothing
    // on Tab; mending the text puts the line away.
    void slotsSayWhatIsNoTimeWhenLeft()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *card = new ChannelCard(store(), channel("a", "w1", "Acme", "main", "active"), &window);
        auto *other = new QLineEdit(&window);
        layout->addWidget(card);
        // A second field in the window gives the focus somewhere to go when Tab leaves the slots
        // field.
        layout->addWidget(other);
        window.show();
        // Keyboard focus is given by the window system and may arrive late, so the test waits for
        // the window first and then polls hasFocus() instead of checking it once.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLineEdit *field = card->slotsField();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("25:99, noon"));
        QVERIFY(card->slotsErrorLabel()->isHidden()); // not while typing
        QTest::keyClick(field, Qt::Key_Tab);
        QTRY_VERIFY(!field->hasFocus());
        QVERIFY(card->slotsErrorLabel()->isVisible());
        QCOMPARE(card->slotsErrorLabel()->text(),
                 QStringLiteral("\u201C25:99\u201D and \u201Cnoon\u201D aren't times of day. Type times like "
                                "08:30, 19:00."));
        QCOMPARE(field->text(), QStringLiteral("25:99, noon")); // kept as typed
        // Leaving the field with two pieces that are no times must start no operation, although
        // 25:99 by itself would pass slotsToSend().
        QCOMPARE(store().operationsRunning(), 0);

        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // Setting the focus from code does not select the text, as tabbing into a line edit would.
        // The cursor is still at the end, so four Backspaces take off "noon" one letter at a time
        // and leave "25:99, ".
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QStringLiteral("7"));
        QVERIFY(card->slotsErrorLabel()->isVisible()); // still wrong: stays while typing
        // Return judges the text while the field keeps its focus. The line is written anew and
        // names "7" in place of "noon".
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(card->slotsErrorLabel()->text(),
                 QStringLiteral("\u201C25:99\u201D and \u201C7\u201D aren't times of day. Type times like "
                                "08:30, 19:00."));
        // Typing replaces the selected text. Neither Tab nor Return follows, so the line has to go
        // away through the text changes alone.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("8:30, 19:00"));
        QVERIFY(card->slotsErrorLabel()->isHidden());
    }

    void saveLanguages_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<std::optional<QStringList>>("sent");
        QTest::newRow("empty pieces dropped")
            << "English, , Hindi " << QStringList{} << std::optional(QStringList{"English", "Hindi"});
        // An empty list and nullopt differ here: the empty list is sent and clears what was
        // stored, while nullopt sends nothing.
        QTest::newRow("cleared clears") << "" << QStringList{"English"} << std::optional(QStringList{});
        QTest::newRow("blank pieces only clear")
            << " , \t" << QStringList{"English"} << std::optional(QStringList{});
        // The pieces are compared after splitting and trimming, so a missing space after the comma
        // is no change.
        QTest::newRow("unchanged sends nothing")
            << "English,Hindi" << QStringList{"English", "Hindi"} << std::optional<QStringList>();
        QTest::newRow("empty stays empty") << "" << QStringList{} << std::optional<QStringList>();
    }
    void saveLanguages()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, stored);
        QFETCH(std::optional<QStringList>, sent);
        QCOMPARE(ChannelCard::languagesToSend(typed, stored), sent);
    }

    void countries_data()
    {
        QTest::addColumn<QList<Channel::Share>>("shares");
        QTest::addColumn<QString>("line");
        // By size the shares are nameless 50%, Canada 50%, United States 20%, India 10% and United
        // Kingdom 5%. The cut to three comes first and the nameless entry goes afterwards, which
        // leaves two. Dropping it before the cut would bring India into the line.
        QTest::newRow("a nameless top entry is dropped after the cut")
            << QList<Channel::Share>{share(QStringLiteral("IN"), 0.1), share(std::nullopt, 0.5),
                                     share(QStringLiteral("US"), 0.2), share(QStringLiteral("CA"), 0.5),
                                     share(QStringLiteral("GB"), 0.05)}
            << "Canada 50% · United States 20%";
        // 12.5 becomes 13; rounding halves to even would give 12. The code is in lower case, so
        // this row also shows that the case of a country code doesn't matter.
        QTest::newRow("halves away from zero")
            << QList<Channel::Share>{share(QStringLiteral("in"), 0.125)} << "India 13%";
        QTest::newRow("a half percent")
            << QList<Channel::Share>{share(QStringLiteral("DE"), 0.005)} << "Germany 1%";
        // 0.4 rounds down to 0, and the entry is still shown instead of being left out.
        QTest::newRow("below a half")
            << QList<Channel::Share>{share(QStringLiteral("FR"), 0.004)} << "France 0%";
        QTest::newRow("an unknown code shows itself")
            << QList<Channel::Share>{share(QStringLiteral("QQ"), 0.3)} << "QQ 30%";
        QTest::newRow("none") << QList<Channel::Share>{} << "";
    }
    void countries()
    {
        QFETCH(QList<Channel::Share>, shares);
        QFETCH(QString, line);
        QCOMPARE(ChannelCard::countries(shares), line);
    }

    void regionNamesAreEnglishInEveryLocale()
    {
        QCOMPARE(LocaleFormat::regionName(u"IN"), QStringLiteral("India"));
        // Numeric area codes have names too, and a text that is no code comes back unchanged, so a
        // caller has something to show in any of these cases.
        QCOMPARE(LocaleFormat::regionName(u"419"), QStringLiteral("Latin America"));
        QCOMPARE(LocaleFormat::regionName(u"not a code"), QStringLiteral("not a code"));
        // A name taken from the default locale's language would now be "Indien". The default is
        // shared by the whole process and initTestCase() sets it just once, so it is put back
        // below for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The app's words are English in every locale.
        QCOMPARE(LocaleFormat::regionName(u"IN"), QStringLiteral("India"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void cardDetailLine()
    {
        // A channel without a handle or a number of posts shows its platform alone. The parts that
        // exist are joined in a fixed order: handle, platform, count.
        Channel c = channel(QStringLiteral("ch"), QStringLiteral("w1"), QStringLiteral("Acme"),
                            QStringLiteral("main"), QStringLiteral("active"));
        QCOMPARE(ChannelCard::detailLine(c), QStringLiteral("YouTube"));
        c.handle = QStringLiteral("@acme");
        c.published = 3;
        c.platform = QStringLiteral("tiktok");
        QCOMPARE(ChannelCard::detailLine(c), QStringLiteral("@acme · TikTok · 3 posted"));
    }

    // ---- the brief's lines

    void learning_data()
    {
        QTest::addColumn<QList<Publication>>("publications");
        QTest::addColumn<QString>("line");
        const QString old = QStringLiteral("2026-12-01T08:00:00Z");
        const QString oldFraction = QStringLiteral("2026-12-01T08:00:00.250+01:00");
        QList<Publication> five;
        // The first of the five has a fraction of a second and an offset, 08:00:00.250+01:00,
        // which is 07:00:00.250 in UTC. If that form could not be read, the line would say 4 so
        // far.
        for (int i = 0; i < 5; ++i)
            five.append(
                publication(QStringLiteral("w1"), QStringLiteral("published"), i ? old : oldFraction, 10));
        QTest::newRow("five")
            << five << "Once 6 clips are published here, picks lean towards what got views (5 so far).";
        QList<Publication> six = five;
        // The sixth clip has 0 views, and it counts: what is asked is whether the views are known,
        // not whether there were any.
        six.append(publication(QStringLiteral("w1"), QStringLiteral("published"), old, 0));
        QTest::newRow("six") << six
                             << "Clip picks lean towards what got views in this client's 6 published clips.";
        // Adds six publications that each fail in one way. The five good ones stay, so counting
        // even one of the six by mistake would reach the threshold and change the sentence.
        QList<Publication> notCounted = five;
        // 47 hours before now, without views, scheduled, another client's, no zone, no date.
        notCounted << publication(QStringLiteral("w1"), QStringLiteral("published"), "2026-12-08T11:00:00Z",
                                  10)
                   << publication(QStringLiteral("w1"), QStringLiteral("published"), old, std::nullopt)
                   << publication(QStringLiteral("w1"), QStringLiteral("scheduled"), old, 10)
                   << publication(QStringLiteral("w2"), QStringLiteral("published"), old, 10)
                   << publication(QStringLiteral("w1"), QStringLiteral("published"), "2026-12-01T08:00:00",
                                  10)
                   << publication(QStringLiteral("w1"), QStringLiteral("published"), std::nullopt, 10);
        QTest::newRow("not counted")
            << notCounted << "Once 6 clips are published here, picks lean towards what got views (5 so far).";
        // From 8 December 10:00 to 10 December 10:00 is exactly 48 hours, so the limit itself is
        // included. The row above uses 11:00 on the same day, which is 47 hours and too recent.
        QList<Publication> settled = five;
        settled << publication(QStringLiteral("w1"), QStringLiteral("published"), "2026-12-08T10:00:00Z", 10);
        QTest::newRow("48 hours to the second")
            << settled << "Clip picks lean towards what got views in this client's 6 published clips.";
    }
    void learning()
    {
        QFETCH(QList<Publication>, publications);
        QFETCH(QString, line);
        // The present moment is passed in, so the ages in the table stay the same on whatever day
        // the tests run.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-10T10:00:00Z"), Qt::ISODate);
        QCOMPARE(BriefEditor::learning(publications, QStringLiteral("w1"), now), line);
    }

    void reads()
    {
        const QString plain =
            QStringLiteral("Before it picks, tavo reads up on the show and the guest (for YouTube "
                           "links), outlines the episode and makes sure each clip lands its payoff.");
        Workspace client = roottest::client(QStringLiteral("w1"), QStringLiteral("Acme"));
        QCOMPARE(BriefEditor::reads(client, QStringLiteral("w1")), plain);
        // A synthesis can exist with a count of 0. The sentence depends on the count and not on
        // whether the object is there.
        client.strategy.referencesRead = ReferenceSynthesis{};
        QCOMPARE(BriefEditor::reads(client, QStringLiteral("w1")), plain); // none read
        // With two references read, the extra clause goes in between the outline and the payoff,
        // and the rest of the sentence closes around it.
        client.strategy.referencesRead->references = 2;
        const QString withReferences = BriefEditor::reads(client, QStringLiteral("w1"));
        QVERIFY(withReferences.contains(QStringLiteral(
            "outlines the episode, looks for the kind of moment in this client's references and")));
        QCOMPARE(BriefEditor::reads(client, QStringLiteral("w2")), plain); // the store's current is another
        QCOMPARE(BriefEditor::reads(std::nullopt, QStringLiteral("w1")), plain);
    }

    void aDraftWithoutTheEngineKeepsThePrompt()
    {
        const Workspace client = store().workspaces().first();
        ClientCopy copy(client);
        BriefEditor brief(store(), copy);
        QTest::keyClicks(brief.promptField(), QStringLiteral("A chess podcast"));
        // The editor is never shown here, so isVisible() would be false for its children.
        // isHidden() tells whether a widget was itself put away.
        QVERIFY(!brief.writeButton()->isHidden());
        brief.draft();
        // The draft ends through the event loop, so the test polls until it is over before reading
        // the error.
        QTRY_VERIFY(!brief.isDrafting());
        QCOMPARE(brief.errorLabel()->text(), QStringLiteral("The engine isn't running yet."));
        QVERIFY(!brief.errorLabel()->isHidden());
        QCOMPARE(brief.promptField()->toPlainText(), QStringLiteral("A chess podcast"));
        // A failed draft must leave the client's copy exactly as it was, as well as keeping the
        // typed prompt.
        QCOMPARE(copy.value(), client);

        // The brief's box grows with its text from 90 to 170 high.
        QCOMPARE(brief.briefField()->height(), 90);
        // Text set from code passes through the same path as typing: the box grows to its limit
        // and the copy receives the text, final line break included.
        brief.briefField()->setPlainText(QStringLiteral("line\n").repeated(20));
        QCOMPARE(brief.briefField()->height(), 170);
        QCOMPARE(copy.value().strategy.brief, QStringLiteral("line\n").repeated(20));
    }

    // A brief of a megabyte on one line shows in pieces of a bounded length; what is typed at its end
    // reaches the copy with the brief whole, and a brief set elsewhere (a draft) replaces it.
    void aBriefOfAMegabyteOnOneLine()
    {
        Workspace client = store().workspaces().first();
        QString line;
        // The phrase is 44 characters long, so the loop stops at 23832 repeats, 1048608
        // characters, the first length that is not below 1048576. The line holds no line break.
        while (line.size() < (1 << 20))
            line += QStringLiteral("the show, its guest and the moment it lands ");
        client.strategy.brief = line;
        ClientCopy copy(client);
        BriefEditor brief(store(), copy);
        PiecedTextField *field = brief.briefField();
        int longest = 0;
        // A block's length includes the separator at its end, which is taken off to get the number
        // of characters shown.
        for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next())
            longest = std::max(longest, block.length() - 1);
        QVERIFY2(longest <= 2 * PiecedTextField::kPieceLength, qPrintable(QString::number(longest)));
        // The document now has many blocks, but text() has to join them without the breaks that
        // were put in for display. Otherwise those breaks would reach the saved brief.
        QCOMPARE(field->text(), line);
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, QStringLiteral("More."));
        QCOMPARE(copy.value().strategy.brief, line + QStringLiteral("More."));
        // This change does not come from the field. It has to follow the copy here, while after
        // its own typing it keeps the text it has.
        copy.strategy().edit([](Strategy &s) { s.brief = QStringLiteral("Weekly chess interviews"); });
        QCOMPARE(field->text(), QStringLiteral("Weekly chess interviews"));
    }

    // The audience comes into being with its first edit and stays, even emptied; filling a field or writing
    // what is there already is no change of the copy.
    void theAudienceStartsWithItsFirstEdit()
    {
        ClientCopy copy(store().workspaces().first());
        // The spy is connected before the fields are made, so a change caused by merely filling
        // them would be counted as well.
        QSignalSpy changed(&copy, &ClientCopy::changed);
        AudienceFields fields(copy);
        // Setting an equal strategy must not count as a change, and it must not bring an audience
        // into being either.
        copy.strategy().set(copy.value().strategy);
        QCOMPARE(changed.size(), 0);
        QVERIFY(!copy.value().audience);
        QCOMPARE(fields.nicheField()->placeholderText(),
                 QStringLiteral("Personal finance, founders, fitness"));
        QTest::keyClicks(fields.nicheField(), QStringLiteral("x"));
        QTest::keyClick(fields.nicheField(), Qt::Key_Backspace);
        // One change for the typed letter and one for its removal. The niche is empty again, but
        // the audience stays.
        QCOMPARE(changed.size(), 2);
        QVERIFY(copy.value().audience);
        QCOMPARE(copy.value().audience->niche, QString());
        // Text set from code is not yet a list of chips; commit() splits it at the comma and
        // writes both languages to the copy.
        fields.languagesInput()->field()->setText(QStringLiteral("English, Hindi"));
        fields.languagesInput()->commit();
        QCOMPARE(copy.value().audience->languages, (QList<QString>{"English", "Hindi"}));
    }

    // ---- watch settings

    void lastLooked()
    {
        const QString none = QStringLiteral("Connect the client's main channel to watch it.");
        QCOMPARE(WatchBlock::lastLooked({}), none);
        const Channel clips = channel("a", "w1", "Clips only", "clips", "active");
        const Channel signedOut = channel("b", "w1", "Gone", "main", "reconnect");
        const Channel test = channel("c", "w1", "Trial", "test", "active");
        const Channel main = channel("d", "w1", "Acme", "main", "active");
        // Neither channel will do: one is active but has the clips role, and the other is a main
        // channel that must be signed in again. The answer is the same as for no channels at all.
        QCOMPARE(WatchBlock::lastLooked({clips, signedOut}), none);
        // A test channel can be watched as well as a main one. Both are active here, and the one
        // that stands earlier in the list is named.
        QCOMPARE(WatchBlock::lastLooked({clips, test, main}),
                 QStringLiteral("Watching Trial. tavo looks while the app is open."));
    }

    void watchBlockDefaultsAndBounds()
    {
        const std::unique_ptr<Watch> watch = freshWatch();
        Snapshot s = roottest::twoClients(2);
        s.channels = QList<Channel>{channel("d", "w1", "Acme", "main", "active")};
        store().apply(s);
        WatchBlock block(store(), *watch);
        // The tiles run Off, "Tell me", Full, and the indexes below depend on that order. Nothing
        // is stored for this client yet, so Off is selected and the details are put away.
        QCOMPARE(block.tiles().size(), 3);
        QVERIFY(block.tiles().at(0)->isSelected());
        QVERIFY(block.details()->isHidden());

        block.tiles().at(1)->click(); // "Tell me"
        QCOMPARE(watch->autopilot(QStringLiteral("w1")), Watch::Autopilot::Watch);
        QVERIFY(block.tiles().at(1)->isSelected());
        QVERIFY(!block.details()->isHidden());
        // 15 minutes and 6 hours are what the steppers show before anything has been stored.
        QCOMPARE(block.minutesStepper()->text(), QStringLiteral("Skip anything under 15 minutes"));
        QCOMPARE(block.hoursStepper()->text(), QStringLiteral("Look every 6 hours"));
        QCOMPARE(block.lastLookedLabel()->text(),
                 QStringLiteral("Watching Acme. tavo looks while the app is open."));

        // One step is 5 minutes, so 15 becomes 20, and it is written to the settings at once.
        block.minutesStepper()->stepUp();
        QCOMPARE(watch->minimumMinutes(QStringLiteral("w1")), 20);
        // The hours run from 1 to 24. Each end is set first and then stepped past, and the stored
        // value must stay at the limit. The minutes are tried in the same way at 180.
        block.hoursStepper()->setValue(1);
        block.hoursStepper()->stepDown();
        QCOMPARE(watch->everyHours(QStringLiteral("w1")), 1);
        block.hoursStepper()->setValue(24);
        block.hoursStepper()->stepUp();
        QCOMPARE(watch->everyHours(QStringLiteral("w1")), 24);
        block.minutesStepper()->setValue(180);
        block.minutesStepper()->stepUp();
        QCOMPARE(watch->minimumMinutes(QStringLiteral("w1")), 180);

        // A stored minimum of 0 shows 15 and steps from there.
        watch->setMinimumMinutes(0, QStringLiteral("w1"));
        QCOMPARE(block.minutesStepper()->value(), 15);
        // 15 less one step is 10. That this is possible shows that 15 is not the stepper's lower
        // limit, so a stored 0 is shown as the default and not merely raised to the nearest
        // allowed value.
        block.minutesStepper()->stepDown();
        QCOMPARE(watch->minimumMinutes(QStringLiteral("w1")), 10);

        // "Off" hides the steppers and keeps what they stored.
        block.tiles().at(0)->click();
        QVERIFY(block.details()->isHidden());
        QCOMPARE(watch->minimumMinutes(QStringLiteral("w1")), 10);

        // Another client keeps its own.
        store().setWorkspaceId(QStringLiteral("w2"));
        QVERIFY(block.tiles().at(0)->isSelected());
        // This write goes to the settings directly and not through a tile, so the block has to
        // follow the settings' own signal to select the third tile.
        watch->setAutopilot(Watch::Autopilot::Full, QStringLiteral("w2"));
        QVERIFY(block.tiles().at(2)->isSelected());
        // The one channel belongs to w1, so for w2 the block asks for a connection, even though
        // its autopilot is on.
        QCOMPARE(block.lastLookedLabel()->text(),
                 QStringLiteral("Connect the client's main channel to watch it."));
        QCOMPARE(watch->autopilot(QStringLiteral("w1")), Watch::Autopilot::Off);
    }

    // The sidebar's line reads the shared settings and follows every write, "Tell me" chosen on the page
    // included.
    void theSidebarFollowsTheWatchBlock()
    {
        Snapshot s = roottest::twoClients(2);
        s.channels = QList<Channel>{channel("d", "w1", "Acme", "main", "active")};
        store().apply(s);
        // Both views below use the one shared Watch, as no other is passed to the block. Its
        // stored values were cleared by init(), so the test begins with watching off.
        QSignalSpy changed(&Watch::shared(), &Watch::changed);
        StatusFoot foot(store());
        WatchBlock block(store());
        QCOMPARE(foot.watchText(), QString());
        block.tiles().at(1)->click();
        QCOMPARE(foot.watchText(), QStringLiteral("Watching Acme"));
        Watch::shared().setAutopilot(Watch::Autopilot::Watch, QStringLiteral("w1"));
        Watch::shared().setEveryHours(3, QStringLiteral("w1"));
        // The click writes once, and the two direct calls add one each, including the one that
        // sets the mode already chosen. A listener must therefore cope with a signal that brings
        // nothing new.
        QCOMPARE(changed.size(), 3); // every write, an equal one too
        block.tiles().at(0)->click();
        QCOMPARE(foot.watchText(), QString());
    }

    // ---- the page

    void pageShowsTheCurrentClientOrNone()
    {
        // No client has this id, so the page falls back to the first one, w1, instead of showing
        // its empty state.
        store().setWorkspaceId(QStringLiteral("gone"));
        ClientPage page(store());
        QVERIFY(page.editor());
        QCOMPARE(page.editor()->clientId(), QStringLiteral("w1"));
        // A snapshot without clients takes the editor away, and editor() then returns null.
        // Callers have to test it before use.
        Snapshot none;
        none.rev = 3;
        store().apply(none);
        QVERIFY(!page.editor());
        QVERIFY(!page.emptyState()->isHidden());
    }

    void swatchRing_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<int>("marked");
        // The case of the digits is ignored when a colour is matched with the palette, but the
        // hash has to be there, as the third row shows. A mark of -1 means that no swatch is
        // ringed.
        QTest::newRow("lower-case first") << "#f4c21b" << 0;
        QTest::newRow("sixth") << "#3D63C9" << 5;
        QTest::newRow("without the hash") << "F4C21B" << -1;
        QTest::newRow("outside the palette") << "#123456" << -1;
    }
    void swatchRing()
    {
        QFETCH(QString, color);
        QFETCH(int, marked);
        Workspace client = roottest::client(QStringLiteral("w1"), QStringLiteral("Acme"), color);
        ClientEditor editor(store(), client);
        QCOMPARE(editor.swatches().size(), 8);
        // All eight are checked and not just the marked one, so a second ring would fail the test.
        // With -1 the comparison is false for each index.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(editor.swatches().at(i)->isMarked(), i == marked);
    }

    void removalNeedsTwoClients()
    {
        ClientEditor editor(store(), store().workspaces().first());
        QVERIFY(editor.removeAction()->isEnabled());
        Snapshot one = roottest::twoClients(5);
        // The last client is taken out and the one being edited stays. The open editor has to
        // switch its remove action off as soon as the snapshot is applied, without being made
        // again.
        one.workspaces.removeLast();
        store().apply(one);
        QVERIFY(!editor.removeAction()->isEnabled());
    }

    // The menu: the client's folder in the file manager (an empty path shows nothing) and tavo's notes.
    void menuShowsTheFolderAndTheNotes()
    {
        QList<QUrl> revealed;
        // Stands in for opening the file manager and notes the addresses, so a test run opens no
        // window outside the app.
        store().setRevealer([&](const QUrl &url) { revealed.append(url); });
        Workspace client = store().workspaces().first();
        ClientEditor unplaced(store(), client);
        const QList<QAction *> items = unplaced.menu()->actions();
        QCOMPARE(items.at(0)->text(), QStringLiteral("Show Folder in File Manager"));
        items.at(0)->trigger();
        QVERIFY(revealed.isEmpty());
        // Changes the local record only. The first editor was made with an empty folder and keeps
        // it, which is why a second one is made to show the path.
        client.folder = QStringLiteral("/clients/acme");
        ClientEditor placed(store(), client);
        placed.menu()->actions().at(0)->trigger();
        QCOMPARE(revealed, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/clients/acme"))});
        // The menu doesn't open the notes itself. It raises a request on the shared command
        // center, and that is where the test listens.
        QSignalSpy notes(&WindowCommands::center(), &WindowCommands::tavoOpenNotes);
        QCOMPARE(items.at(1)->text(), QStringLiteral("tavo's Notes…"));
        items.at(1)->trigger();
        QCOMPARE(notes.size(), 1);
        // The revealer captures a local list by reference, so it is taken out before that list
        // goes out of scope.
        store().setRevealer({});
    }

    void paneSwitcherIsOneExclusiveGroup()
    {
        ClientEditor editor(store(), store().workspaces().first());
        QCOMPARE(editor.paneGroup()->objectName(), QStringLiteral("Pane"));
        QVERIFY(editor.paneGroup()->exclusive());
        QVERIFY(editor.paneButton(ClientEditor::Pane::Strategy)->isChecked());
        editor.paneButton(ClientEditor::Pane::Channels)->click();
        QCOMPARE(editor.pane(), ClientEditor::Pane::Channels);
        // Clicking a switcher button also replaces the widget below it, so paneWidget() has to be
        // asked again after each switch.
        QVERIFY(qobject_cast<ChannelsPane *>(editor.paneWidget()));
        QVERIFY(!editor.paneButton(ClientEditor::Pane::Strategy)->isChecked());
        // Looking at another pane is not an edit and must leave nothing waiting to be saved.
        QVERIFY(!editor.hasPendingSave());
    }

    // Every control of the brand and strategy panes shows whole in the main window's default size: the
    // brand pane's "Read It" beside its two fields, and the chip fields' prompts.
    void panesShowTheirControlsWhole()
    {
        QMainWindow window;
        auto *editor = new ClientEditor(store(), store().workspaces().first());
        window.setCentralWidget(editor);
        window.resize(1280 - 220, 820);
        QVERIFY(roottest::showActive(&window));
        testsupport::saveScreenshot(&window, QStringLiteral("client-strategy"));
        editor->paneButton(ClientEditor::Pane::Brand)->click();
        // The new pane gets its final geometry through posted layout events. Measuring before they
        // are handled would read the widths from before the layout.
        QApplication::processEvents();
        auto *brand = qobject_cast<BrandPane *>(editor->paneWidget());
        QVERIFY(brand);
        QPushButton *read = brand->referenceFields()->readButton();
        QVERIFY(read->isVisible());
        // The size hint is the width the text needs; anything narrower would cut it off.
        QVERIFY2(read->width() >= read->sizeHint().width(), qPrintable(QString::number(read->width())));
        // Whole inside the scrolling column's viewport, with room before its scroll bar.
        auto *scroll = brand->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // The button sits in nested widgets, so its position is mapped to the viewport before
        // comparing. isVisible() is no help for this, as it stays true for a widget that lies
        // outside the scrolled area.
        const QRect inViewport(read->mapTo(scroll->viewport(), QPoint(0, 0)), read->size());
        QVERIFY2(
            inViewport.right() + 8 < scroll->viewport()->width(),
            qPrintable(QStringLiteral("%1 of %2").arg(inViewport.right()).arg(scroll->viewport()->width())));
        testsupport::saveScreenshot(&window, QStringLiteral("client-brand"));
    }

    // A long name takes the header's room up to the field's 260 pixels before it gives way with "…"; in a
    // narrow window the field narrows and the pane switcher stays whole.
    void aLongNameTakesTheHeadersRoom()
    {
        Workspace client = store().workspaces().first();
        client.name = QStringLiteral("Kanzlei M\u00fcller Rechtsanw\u00e4lte");
        QMainWindow window;
        auto *editor = new ClientEditor(store(), client);
        window.setCentralWidget(editor);
        window.resize(1366 - 240, 700);
        QVERIFY(roottest::showActive(&window));
        // At 1126 pixels there is room to spare, so the field stands exactly at its upper limit.
        QCOMPARE(editor->nameField()->width(), 260);
        window.resize(620, 700);
        // The wait also proves that the editor can shrink this far: if its contents demanded more,
        // the window would stay wider than 620 and the test would stop here.
        QTRY_COMPARE(editor->width(), 620);
        QApplication::processEvents();
        QVERIFY(editor->nameField()->width() < 260);
        for (ClientEditor::Pane pane :
             {ClientEditor::Pane::Strategy, ClientEditor::Pane::Brand, ClientEditor::Pane::Channels}) {
            QAbstractButton *button = editor->paneButton(pane);
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
    }

    // A reference link goes to the engine only when it is a web link or a clip on this computer. Anything
    // else stays in its field under the sentence with which every link field refuses what is not a web link,
    // and nothing is sent; a blank link sends nothing and says nothing.
    void referenceLinksAreJudgedBeforeTheyAreSent_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("sentence");
        // Builds the expected sentence around the link as it is shown, that is, with the white
        // space at its ends removed.
        const auto refused = [](const QString &shown) {
            return QStringLiteral("“") + shown +
                   QStringLiteral(
                       "” is not a web link. Paste a link to a clip, or the path of a clip on this "
                       "computer.");
        };
        QTest::newRow("a word") << QStringLiteral("hello") << false << refused(QStringLiteral("hello"));
        QTest::newRow("a script") << QStringLiteral("javascript:alert(1)") << false
                                  << refused(QStringLiteral("javascript:alert(1)"));
        // The sentence shows the link trimmed, while the field keeps the spaces as they were
        // typed; the test compares the two separately.
        QTest::newRow("ftp") << QStringLiteral(" ftp://x ") << false << refused(QStringLiteral("ftp://x"));
        QTest::newRow("no host") << QStringLiteral("https://") << false
                                 << refused(QStringLiteral("https://"));
        // A space inside a web address makes it no link. The path further down has a space in its
        // file name and is accepted, so the two kinds are judged by different rules.
        QTest::newRow("a space inside") << QStringLiteral("https://www.you tube.com/watch?v=a") << false
                                        << refused(QStringLiteral("https://www.you tube.com/watch?v=a"));
        QTest::newRow("blank") << QStringLiteral(" \t ") << false << QString();
        QTest::newRow("YouTube") << QStringLiteral(" https://www.youtube.com/watch?v=dQw4w9WgXcQ ") << true
                                 << QString();
        // A path counts only when it names a file that is there: the engine reads the clip from the disk.
        const QString clip = m_home->filePath(QStringLiteral("reference clip.mp4"));
        // The file stays empty. It just has to exist, since what is tested is whether the path
        // leads to a file.
        QFile file(clip);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QTest::newRow("a clip on this computer") << clip << true << QString();
        const QString gone = m_home->filePath(QStringLiteral("gone.mp4"));
        QTest::newRow("a path that names no file") << gone << false << refused(gone);
        // A leading slash is not enough to make a path: nothing exists under that name, so it is
        // refused like any other word.
        QTest::newRow("a slash and words")
            << QStringLiteral("/ hello") << false << refused(QStringLiteral("/ hello"));
    }
    void referenceLinksAreJudgedBeforeTheyAreSent()
    {
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        QFETCH(QString, sentence);
        opstest::HeldEngine engine;
        store().setClient(engine.client());
        ReferenceFields fields(store(), [this] { return *store().workspace(); });
        QVERIFY(roottest::showActive(&fields));
        fields.linkField()->setText(typed);
        fields.labelField()->setText(QStringLiteral("Pacing"));
        QTest::keyClick(fields.linkField(), Qt::Key_Return);
        if (sent) {
            // The request goes to the current client's references and carries the trimmed link.
            // The field is emptied afterwards, ready for the next one.
            QVERIFY(engine.waitForRequests(1));
            QCOMPARE(engine.requests().first().target, QByteArray("/workspaces/w1/references"));
            QCOMPARE(engine.requests().first().json().value("source").toString(), typed.trimmed());
            QVERIFY(fields.linkField()->text().isEmpty());
        } else {
            // Both refused and blank links end here: no request reaches the engine and the store
            // has no measuring under way.
            QCOMPARE(engine.requestsUpToAFence(store().client()), 0);
            QVERIFY(!store().measuringReference());
            // A refused link is kept to be mended; a blank one is simply emptied.
            QCOMPARE(fields.linkField()->text(), sentence.isEmpty() ? QString() : typed);
        }
        // An accepted link and a blank one both have an empty sentence, so one check covers the
        // two silent cases and the refusals.
        QCOMPARE(fields.linkError()->isVisibleTo(&fields), !sentence.isEmpty());
        QCOMPARE(fields.linkError()->text(), sentence);
    }

    // The refusal as it shows in the brand pane; mending the link takes it away as the user types.
    void aRefusedReferenceLinkShowsWhereItWasTyped()
    {
        QMainWindow window;
        auto *editor = new ClientEditor(store(), store().workspaces().first());
        window.setCentralWidget(editor);
        window.resize(1280 - 220, 820);
        QVERIFY(roottest::showActive(&window));
        editor->paneButton(ClientEditor::Pane::Brand)->click();
        auto *brand = qobject_cast<BrandPane *>(editor->paneWidget());
        QVERIFY(brand);
        ReferenceFields *fields = brand->referenceFields();
        // The pane was only just put in place, so the test waits until the fields are visible
        // before giving them the focus.
        QTRY_VERIFY(fields->isVisible());
        fields->linkField()->setFocus();
        QTest::keyClicks(fields->linkField(), QStringLiteral("javascript:alert(1)"));
        QVERIFY(!fields->linkError()->isVisible()); // not while the link is first typed
        QTest::keyClick(fields->linkField(), Qt::Key_Return);
        QApplication::processEvents();
        // The picture is taken before the checks, so there is one to look at even when they fail.
        testsupport::saveScreenshot(&window, QStringLiteral("client-brand-refused-link"));
        QVERIFY(fields->linkError()->isVisible());
        QCOMPARE(fields->linkField()->text(), QStringLiteral("javascript:alert(1)"));

        // Typing over the refused link is enough to clear the line; the field is neither left nor
        // sent with Return first.
        fields->linkField()->selectAll();
        QTest::keyClicks(fields->linkField(), QStringLiteral("https://youtu.be/abc"));
        QVERIFY(!fields->linkError()->isVisible());
    }

    // ---- connect rows and the reconnect look, on applied snapshots

    void connectRows()
    {
        const std::unique_ptr<Watch> watch = freshWatch();
        // The pane is taken through its states in order: signed out, signed in without a client
        // for either service, both set up, and finally with channels. It is made once and has to
        // follow each change in the store by itself.
        store().setSignedIn(false);
        ChannelsPane pane(store(), *watch);
        QVERIFY(!pane.noChannelBlock()->isHidden());
        QVERIFY(pane.watchBlock()->isHidden());
        QVERIFY(!pane.connectYouTubeButton()->isEnabled());
        QVERIFY(!pane.connectInstagramButton()->isEnabled());
        QCOMPARE(pane.youtubeNoteLabel()->text(), QStringLiteral("Sign in to tavo first, in Settings."));
        QVERIFY(!pane.openSettingsButton()->isHidden());
        QCOMPARE(pane.instagramNoteLabel()->text(),
                 QStringLiteral("Instagram connection isn't set up for tavo yet."));
        QSignalSpy settingsAsked(&WindowCommands::center(), &WindowCommands::tavoOpenSettings);
        pane.openSettingsButton()->click();
        QCOMPARE(settingsAsked.size(), 1);

        // Signing in changes the note and takes the settings button away, but YouTube also needs
        // the engine's youtubeClient flag, which is set further down.
        store().setSignedIn(true);
        QCOMPARE(pane.youtubeNoteLabel()->text(),
                 QStringLiteral("Publishing isn't available for your account yet."));
        QVERIFY(pane.openSettingsButton()->isHidden());
        EngineSettings settings;
        settings.youtubeClient = true;
        settings.instagramClient = true;
        store().setSettings(settings);
        QVERIFY(pane.connectYouTubeButton()->isEnabled());
        QCOMPARE(pane.youtubeNoteLabel()->text(),
                 QStringLiteral("YouTube today; more platforms as they come."));
        QCOMPARE(pane.instagramNoteLabel()->text(),
                 QStringLiteral(
                     "The client's Instagram Professional account, to post Reels and read how they did."));

        Snapshot s = roottest::twoClients(2);
        s.channels = QList<Channel>{channel("a", "w1", "Acme", "main", "active"),
                                    channel("b", "w1", "Acme clips", "clips", "reconnect")};
        store().apply(s);
        QCOMPARE(pane.cards().size(), 2);
        // The button is quiet while one channel has to be signed in again, and stops being quiet
        // below, once both channels are active.
        QVERIFY(pane.youtubeButtonIsQuiet());
        ChannelCard *first = pane.card(QStringLiteral("a"));
        QVERIFY(!pane.card(QStringLiteral("b"))->signInAgainButton()->isHidden());
        QVERIFY(pane.card(QStringLiteral("b"))->menuButton()->isHidden());
        // The underscore of the zone's name is shown as a space and the slash is kept.
        QCOMPARE(first->timezoneLabel()->text(), QStringLiteral("America/New York"));

        // Only the second channel's status changes. The pointer to the first card is compared
        // afterwards, because rebuilding the cards would throw away whatever the user was typing
        // in them.
        s.rev = 3;
        s.channels->last().status = QStringLiteral("active");
        store().apply(s);
        QVERIFY(!pane.youtubeButtonIsQuiet());
        QCOMPARE(pane.card(QStringLiteral("a")), first); // the same card, given the new record
        QVERIFY(pane.card(QStringLiteral("b"))->signInAgainButton()->isHidden());
    }
};

TAVO_TEST_MAIN(ClientPageTest)
#include "test_client_page.moc"
