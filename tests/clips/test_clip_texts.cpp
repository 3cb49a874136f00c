// The clip views' rules as plain functions: what the card, the row, the meter, the menu, the decision
// buttons, the versions menu, the facts and the inspector show and allow for a clip.
#include "Common/LocaleFormat.h"
#include "Common/UserText.h"
#include "Views/Clips/ClipTexts.h"

#include "../support/TestMain.h"
#include <QLocale>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace tavo;
using namespace tavo::ClipTexts;

// Checks the plain functions behind the clip views by building a clip, changing the few fields a
// rule reads, and comparing the returned text, flag or small struct with the expected one. Most
// checks are tables: a slot ending in _data fills the rows and QtTest runs the slot of the same
// name once for each row. The expected strings lean on two shared things, the fixed times and
// title that clipWith gives a clip and the US English default locale set before the first test.
// The types declared here are used as table columns, which Qt's metatype system has to know.
Q_DECLARE_METATYPE(tavo::ClipTexts::MenuState)
Q_DECLARE_METATYPE(tavo::ClipTexts::Decision)
Q_DECLARE_METATYPE(tavo::ClipTexts::Fact)
Q_DECLARE_METATYPE(tavo::Clip)

namespace {

// The base clip of the whole suite. Its title, rank and times are spelled out again in the
// expected strings, so changing one here breaks tests far below. With file false the path stays
// unset, which is how the rules see a clip that has no render yet.
Clip clipWith(const QString &status, const QString &review, bool file = true)
{
    Clip c;
    c.id = QStringLiteral("c1");
    c.rank = 3;
    c.title = QStringLiteral("The title");
    c.status = status;
    c.review = review;
    // 725 s is 12 × 60 + 5, shown as 12:05, and 767 s is shown as 12:47. The difference is the 42
    // s of durationS, shown as 0:42.
    c.startS = 725;
    c.endS = 767;
    c.durationS = 42;
    if (file)
        c.path = QStringLiteral("/clips/c1.mp4");
    return c;
}

Clip ready()
{
    return clipWith(QStringLiteral("ready"), QStringLiteral("unreviewed"));
}

// Takes the outcome before the note so that the note can have a default, while ClipChange stores
// the note first. All of them are strings, so the compiler would not notice a swap.
ClipChange change(const QString &prompt, const QString &outcome,
                  const QString &note = QStringLiteral("Done."))
{
    return ClipChange{prompt, note, outcome, QStringLiteral("2026-12-01T10:00:00Z")};
}

// Swaps the default locale for the length of a scope. The destructor puts the old one back even
// when a failed QCOMPARE returns early from the test, so later tests still see US English.
class LocaleScope {
public:
    // The member is initialised before the body runs, so QLocale() still reads the old default
    // here.
    explicit LocaleScope(const QLocale &locale) : m_saved(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

} // namespace

// QtTest runs the private slots in the order they are declared. As the class has Q_OBJECT inside a
// .cpp file, the .moc include at the end is needed for it to link.
class ClipTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots. Without it the decimal point and the thousands separator
    // would follow the machine the tests run on.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Whole scores are truncated, never cast: no undefined behaviour for a huge number, no "-0".
    void wholeScores_data()
    {
        QTest::addColumn<double>("score");
        QTest::addColumn<QString>("text");
        // Rounding would give 88 here; the fraction is cut off instead.
        QTest::newRow("fraction") << 87.9 << QStringLiteral("87");
        QTest::newRow("hundred") << 100.0 << QStringLiteral("100");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
        // Cutting off the fraction of -0.5 leaves negative zero, which must print without its
        // sign.
        QTest::newRow("minus half") << -0.5 << QStringLiteral("0");
        QTest::newRow("minus zero") << -0.0 << QStringLiteral("0");
        // The cut goes towards zero: rounding down would give -2.
        QTest::newRow("minus one and a half") << -1.5 << QStringLiteral("-1");
        QTest::newRow("stand-in fraction") << 0.9 << QStringLiteral("0");
    }
    void wholeScores()
    {
        QFETCH(double, score);
        QFETCH(QString, text);
        QCOMPARE(wholeScore(score), text);
    }
    // 1e300 is a 1 followed by 300 more digits, so 301 characters, and the minus sign makes it
    // 302. Only the first digit is compared, because the nearest double is not exactly that power
    // of ten.
    void hugeScoreHasAllItsDigits()
    {
        const QString text = wholeScore(1e300);
        QCOMPARE(text.size(), 301);
        QVERIFY(text.startsWith(u'1'));
        QCOMPARE(wholeScore(-1e300).size(), 302);
    }

    void cardFactsLine_data()
    {
        QTest::addColumn<std::optional<double>>("score");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("facts");
        QTest::newRow("with score") << std::optional(87.9) << 42.0
                                    << QStringLiteral("0:42 · at 12:05 · ★ 87");
        // Without a score its separator goes too, so the line does not end in a dangling dot.
        QTest::newRow("without score")
            << std::optional<double>() << 42.0 << QStringLiteral("0:42 · at 12:05");
        QTest::newRow("full score") << std::optional(100.0) << 42.0
                                    << QStringLiteral("0:42 · at 12:05 · ★ 100");
        // A length below zero becomes a dash and the rest of the line stays. The score 0.9 is cut
        // to 0 and still shown, since only a missing score hides the star.
        QTest::newRow("negative length")
            << std::optional(0.9) << -1.0 << QStringLiteral("– · at 12:05 · ★ 0");
    }
    void cardFactsLine()
    {
        QFETCH(std::optional<double>, score);
        QFETCH(double, duration);
        QFETCH(QString, facts);
        Clip c = ready();
        c.score = score;
        c.durationS = duration;
        QCOMPARE(cardFacts(c), facts);
    }

    // The picture depends on status, file, hover and poster together, the placeholder on the
    // status alone. That is why rows showing a poster or a preview still expect a placeholder
    // text.
    void pictureAndPlaceholder_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("poster");
        QTest::addColumn<int>("picture");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        const int preview = int(Picture::Preview), poster = int(Picture::Poster),
                  place = int(Picture::Placeholder);
        const QString triangle = QStringLiteral("exclamationmark.triangle");
        QTest::newRow("ready, no poster") << "ready" << true << false << false << place << ""
                                          << "Waiting to render";
        // Hovering a ready clip with a file plays it even when there is no poster to replace.
        QTest::newRow("ready, no poster, hovered") << "ready" << true << true << false << preview << ""
                                                   << "Waiting to render";
        QTest::newRow("ready with poster") << "ready" << true << false << true << poster << ""
                                           << "Waiting to render";
        // Hovering alone is not enough: with no file there is nothing to play, so the placeholder
        // stays.
        QTest::newRow("ready without file, hovered") << "ready" << false << true << false << place << ""
                                                     << "Waiting to render";
        QTest::newRow("failed") << "failed" << true << true << false << place << triangle << "Render failed";
        // A file is present, but the clip is not ready, so hovering leaves the poster in place.
        QTest::newRow("rendering, hovered") << "rendering" << true << true << true << poster << ""
                                            << "Rendering";
        QTest::newRow("pending") << "pending" << false << false << false << place << ""
                                 << "Waiting to render";
    }
    void pictureAndPlaceholder()
    {
        QFETCH(QString, status);
        QFETCH(bool, file);
        QFETCH(bool, hovering);
        QFETCH(bool, poster);
        QFETCH(int, picture);
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        const Clip c = clipWith(status, QStringLiteral("unreviewed"), file);
        // The function needs its namespace here because the fetched variable of the same name
        // hides it.
        QCOMPARE(int(ClipTexts::picture(c, hovering, poster)), picture);
        QCOMPARE(placeholder(status), (Placeholder{symbol, text}));
    }

    // Two rules that read different fields: the mark prefers the client's answer over the clip's
    // own review, while the dimming looks at the review only.
    void reviewMarkAndDimming_data()
    {
        QTest::addColumn<std::optional<QString>>("client");
        QTest::addColumn<QString>("review");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("card");
        QTest::addColumn<qreal>("row");
        using K = ReviewMark::Kind;
        // The client's approval sets the mark, yet the clip is still dimmed as rejected, to 0.45
        // on the card and 0.5 in the row.
        QTest::newRow("client approved a rejected clip")
            << std::optional<QString>("approved") << "rejected" << int(K::Client) << "Client" << 0.45 << 0.5;
        QTest::newRow("client asks for changes")
            << std::optional<QString>("changes") << "approved" << int(K::Changes) << "Changes" << 1.0 << 1.0;
        // A client value the rules do not know must not hide the clip's own review, so the
        // approved mark shows.
        QTest::newRow("another client value falls through")
            << std::optional<QString>("maybe") << "approved" << int(K::Approved) << "" << 1.0 << 1.0;
        QTest::newRow("approved") << std::optional<QString>() << "approved" << int(K::Approved) << "" << 1.0
                                  << 1.0;
        QTest::newRow("rejected") << std::optional<QString>() << "rejected" << int(K::Rejected) << "" << 0.45
                                  << 0.5;
        QTest::newRow("unreviewed") << std::optional<QString>() << "unreviewed" << int(K::None) << "" << 1.0
                                    << 1.0;
    }
    void reviewMarkAndDimming()
    {
        QFETCH(std::optional<QString>, client);
        QFETCH(QString, review);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(qreal, card);
        QFETCH(qreal, row);
        Clip c = clipWith(QStringLiteral("ready"), review);
        c.clientReview = client;
        QCOMPARE(int(reviewMark(c).kind), kind);
        QCOMPARE(reviewMark(c).text, text);
        QCOMPARE(cardOpacity(c), card);
        QCOMPARE(rowOpacity(c), row);
    }

    // A client's note comes first. Failing that, a clip that has a file and is pending or
    // rendering again shows the prompt of its latest change; otherwise there is no line.
    void changeLines_data()
    {
        QTest::addColumn<std::optional<QString>>("client");
        QTest::addColumn<std::optional<QString>>("note");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("file");
        QTest::addColumn<QString>("text"); // "" for none
        QTest::addColumn<QString>("symbol");
        const std::optional<QString> changes("changes");
        QTest::newRow("client note") << changes << std::optional<QString>("Shorter please") << "ready" << true
                                     << "Shorter please"
                                     << "text.bubble.fill";
        // An empty note counts as no note, so the line falls back to the prompt being rendered.
        QTest::newRow("empty note, re-rendering")
            << changes << std::optional<QString>("") << "rendering" << true << "make it punchier"
            << "wand.and.sparkles";
        QTest::newRow("pending again")
            << std::optional<QString>() << std::optional<QString>() << "pending" << true << "make it punchier"
            << "wand.and.sparkles";
        // The clip has changes but no file, so this render does not replace an earlier one and the
        // prompt is not shown.
        QTest::newRow("first render is no re-render")
            << std::optional<QString>() << std::optional<QString>() << "rendering" << false << ""
            << "";
        QTest::newRow("empty note, ready") << changes << std::optional<QString>("") << "ready" << true << ""
                                           << "";
    }
    void changeLines()
    {
        QFETCH(std::optional<QString>, client);
        QFETCH(std::optional<QString>, note);
        QFETCH(QString, status);
        QFETCH(bool, file);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        Clip c = clipWith(status, QStringLiteral("unreviewed"), file);
        c.clientReview = client;
        c.clientNote = note;
        // Two changes, so that the test can tell the last of the list from the first: the text
        // "older" must never be shown.
        c.changes = QList<ClipChange>{change(QStringLiteral("older"), QStringLiteral("applied")),
                                      change(QStringLiteral("make it punchier"), QStringLiteral("applied"))};
        const std::optional<ChangeLine> line = changeLine(c);
        QCOMPARE(line.has_value(), !text.isEmpty());
        if (line) {
            QCOMPARE(line->text, text);
            QCOMPARE(line->symbol, symbol);
        }
    }

    // Fills the nested optionals step by step. A clip without an edit and a plan without a check
    // both give an empty list, and the problems come out in the order they were stored.
    void problemsOfTheCheck()
    {
        Clip c = ready();
        QVERIFY(problems(c).isEmpty());
        c.edit = ClipEdit{};
        c.edit->plan = ClipPlan{};
        QVERIFY(problems(c).isEmpty());
        c.edit->plan->qc = ClipCheck{};
        c.edit->plan->qc->problems = QList<QString>{QStringLiteral("No sound"), QStringLiteral("Too short")};
        QCOMPARE(problems(c), (QList<QString>{QStringLiteral("No sound"), QStringLiteral("Too short")}));
    }

    void rowTexts_data()
    {
        QTest::addColumn<std::optional<QString>>("hook");
        QTest::addColumn<std::optional<QString>>("summary");
        QTest::addColumn<QString>("description");
        QTest::addColumn<std::optional<QString>>("subject");
        // Optional rather than plain text, so that a hook that is not shown differs from one shown
        // as an empty string.
        QTest::addColumn<std::optional<QString>>("shownHook");
        QTest::addColumn<std::optional<QString>>("shownSummary");
        QTest::addColumn<QString>("facts");
        using S = std::optional<QString>;
        QTest::newRow("all") << S("Hook") << S("Why") << "Desc" << S("Pricing") << S("Hook") << S("Why")
                             << "0:42 · from 12:05 to 12:47 · Pricing";
        // The hook matches the title set by clipWith and is dropped as a repeat. The empty summary
        // gives way to the description, and the empty subject leaves no trailing separator in the
        // facts.
        QTest::newRow("hook equal to title")
            << S("The title") << S("") << "Desc" << S("") << S() << S("Desc") << "0:42 · from 12:05 to 12:47";
        // With neither a summary nor a description the result is no value at all, not an empty
        // text.
        QTest::newRow("empty hook, nothing to say")
            << S("") << S() << "" << S() << S() << S() << "0:42 · from 12:05 to 12:47";
    }
    void rowTexts()
    {
        QFETCH(std::optional<QString>, hook);
        QFETCH(std::optional<QString>, summary);
        QFETCH(QString, description);
        QFETCH(std::optional<QString>, subject);
        QFETCH(std::optional<QString>, shownHook);
        QFETCH(std::optional<QString>, shownSummary);
        QFETCH(QString, facts);
        Clip c = ready();
        c.hook = hook;
        c.summary = summary;
        c.description = description;
        c.subject = subject;
        QCOMPARE(rowHook(c), shownHook);
        QCOMPARE(rowSummary(c), shownSummary);
        QCOMPARE(rowFacts(c), facts);
    }

    void meter_data()
    {
        QTest::addColumn<double>("score");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lit");
        // The text is the score divided by ten. The meter has 20 segments worth 5 points each, so
        // 73 / 5 = 14.6 lights 15, while 70 fills exactly 14.
        QTest::newRow("73") << 73.0 << QStringLiteral("7.3") << 15;
        // 7.25 is exact in binary, so it is a true tie and goes to the even digit, 7.2. The
        // segments are counted from the score and not from this text: 72.5 / 5 = 14.5 lights 15.
        QTest::newRow("72.5 rounds as C does") << 72.5 << QStringLiteral("7.2") << 15;
        QTest::newRow("70") << 70.0 << QStringLiteral("7.0") << 14;
        QTest::newRow("100") << 100.0 << QStringLiteral("10.0") << 20;
        // Scores outside 0 to 100 are held at the nearer end, here 100; the next row does the same
        // for -5, which shows 0.0 with no minus sign.
        QTest::newRow("above 100") << 250.0 << QStringLiteral("10.0") << 20;
        QTest::newRow("negative") << -5.0 << QStringLiteral("0.0") << 0;
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.0") << 0;
        // 0.9 / 5 is 0.18 of a segment and still lights one, so a small score does not look like
        // none. Rounding to the nearest would leave the meter dark.
        QTest::newRow("stand-in 0.9 of old") << 0.9 << QStringLiteral("0.1") << 1;
        QTest::newRow("not a number")
            << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("10.0") << 20;
    }
    void meter()
    {
        QFETCH(double, score);
        QFETCH(QString, text);
        QFETCH(int, lit);
        QCOMPARE(meterText(score), text);
        QCOMPARE(litSegments(score), lit);
        // The spoken name carries the same number as the drawn text, so the two cannot drift
        // apart.
        QCOMPARE(meterAccessibleName(score), QStringLiteral("Score ") + text + QStringLiteral(" out of 10"));
    }
    // The locale changes after other tests have already formatted numbers, so this also shows that
    // the functions read the default at each call. German swaps the roles of comma and dot:
    // 1234.56 becomes 1.234,6.
    void meterInTheUsersLocale()
    {
        LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(meterText(73), QStringLiteral("7,3"));
        QCOMPARE(LocaleFormat::oneDecimal(7.25), QStringLiteral("7,2"));
        QCOMPARE(LocaleFormat::oneDecimal(1234.56), QStringLiteral("1.234,6"));
    }
    void oneDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("7.25 as printf") << 7.25 << QStringLiteral("7.2");
        // The double nearest to 7.35 lies slightly below it, so this is no tie and 7.3 is the
        // correct rounding.
        QTest::newRow("7.35 as printf") << 7.35 << QStringLiteral("7.3");
        // The value rounds to zero and then loses its sign; -2.26 in the next row keeps its sign
        // because it rounds to -2.3.
        QTest::newRow("minus nothing") << -0.04 << QStringLiteral("0.0");
        QTest::newRow("negative") << -2.26 << QStringLiteral("-2.3");
        QTest::newRow("grouped") << 1234.56 << QStringLiteral("1,234.6");
    }
    void oneDecimal()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(LocaleFormat::oneDecimal(value), text);
    }

    void menuStates_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("review");
        QTest::addColumn<bool>("file");
        // MenuState is filled by position with plain flags, so reordering its members would still
        // compile and shift the meaning of each row.
        QTest::addColumn<MenuState>("state");
        //                         approve reject unrev  edit   reveal open   copy
        QTest::newRow("approved, playable")
            << "ready"
            << "approved" << true << MenuState{false, true, true, true, true, true, true};
        // While the clip renders, approving and rejecting are off, but a rejection can still be
        // withdrawn and the title still copied.
        QTest::newRow("rejected, rendering")
            << "rendering"
            << "rejected" << true << MenuState{false, false, true, false, false, false, true};
        QTest::newRow("unreviewed") << "ready"
                                    << "unreviewed" << true
                                    << MenuState{true, true, false, true, true, true, true};
        // Without a file the status "ready" does not help: decisions, editing, revealing and
        // opening are all off. Marking unreviewed is off because the clip already is.
        QTest::newRow("ready without file")
            << "ready"
            << "unreviewed" << false << MenuState{false, false, false, false, false, false, true};
    }
    void menuStates()
    {
        QFETCH(QString, status);
        QFETCH(QString, review);
        QFETCH(bool, file);
        QFETCH(MenuState, state);
        QCOMPARE(menuState(clipWith(status, review, file)), state);
    }

    // A Decision pairs the button's label with the review value that a press would set. The button
    // of the decision already taken offers "unreviewed", so a second press takes it back.
    void decisions_data()
    {
        QTest::addColumn<QString>("review");
        QTest::addColumn<Decision>("reject");
        QTest::addColumn<Decision>("approve");
        QTest::addColumn<bool>("go");
        QTest::newRow("approved") << "approved" << Decision{"Reject", "rejected"}
                                  << Decision{"Approved", "unreviewed"} << true;
        QTest::newRow("rejected") << "rejected" << Decision{"Rejected", "unreviewed"}
                                  << Decision{"Approve", "approved"} << false;
        QTest::newRow("unreviewed") << "unreviewed" << Decision{"Reject", "rejected"}
                                    << Decision{"Approve", "approved"} << false;
        // An unknown review value is treated like "unreviewed", so both buttons still offer their
        // decision.
        QTest::newRow("any other text")
            << "maybe" << Decision{"Reject", "rejected"} << Decision{"Approve", "approved"} << false;
    }
    void decisions()
    {
        QFETCH(QString, review);
        QFETCH(Decision, reject);
        QFETCH(Decision, approve);
        QFETCH(bool, go);
        const Clip c = clipWith(QStringLiteral("ready"), review);
        QCOMPARE(rejectButton(c), reject);
        QCOMPARE(approveButton(c), approve);
        QCOMPARE(approveTintedGo(c), go);
    }

    // The help text depends only on whether there are earlier versions. The menu also needs the
    // clip not to be rendering again, which takes both a file and a status of pending or
    // rendering.
    void versionsMenuState_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("file");
        QTest::addColumn<int>("versions");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("help");
        const QString none = QStringLiteral("Earlier versions appear here after a change");
        const QString some = QStringLiteral("Go back to an earlier version of this clip");
        QTest::newRow("none") << "ready" << true << 0 << false << none;
        QTest::newRow("two") << "ready" << true << 2 << true << some;
        QTest::newRow("re-rendering") << "rendering" << true << 2 << false << some;
        QTest::newRow("pending again") << "pending" << true << 1 << false << some;
        QTest::newRow("no file, any status") << "failed" << false << 1 << true << some;
        // Pending without a file is not a render over an existing one, so the menu stays on; the
        // "pending again" row differs by its file and is off.
        QTest::newRow("no file, pending") << "pending" << false << 1 << true << some;
    }
    void versionsMenuState()
    {
        QFETCH(QString, status);
        QFETCH(bool, file);
        QFETCH(int, versions);
        QFETCH(bool, enabled);
        QFETCH(QString, help);
        Clip c = clipWith(status, QStringLiteral("unreviewed"), file);
        // With a count of zero the list stays unset instead of being set to an empty one, so the
        // "none" row covers a clip that has no list of versions.
        if (versions > 0) {
            c.versions = QList<ClipVersion>{};
            for (int i = 0; i < versions; ++i)
                c.versions->append(
                    ClipVersion{i, QString(), QStringLiteral("v"), QStringLiteral("same"), {}, true});
        }
        QCOMPARE(versionsEnabled(c), enabled);
        QCOMPARE(versionsHelp(c), help);
    }
    void versionSecondLines_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("line");
        QTest::newRow("kept") << "2026-12-01T10:00:00Z" << true << "First cut · 3 hours ago";
        // From 09:30:00.250 to 13:00 is just under three and a half hours, shown as 3 hours. The
        // fraction of a second in the date must not stop it from being read.
        QTest::newRow("renders again")
            << "2026-12-01T09:30:00.250Z" << false << "First cut · 3 hours ago · renders again";
        // A date that cannot be read leaves the age empty but keeps the label and its separator.
        QTest::newRow("unreadable date") << "yesterday" << true << "First cut · ";
    }
    void versionSecondLines()
    {
        QFETCH(QString, at);
        QFETCH(bool, kept);
        QFETCH(QString, line);
        // A fixed time in UTC, passed in, so that the ages do not depend on the clock or the time
        // zone of the machine.
        const QDateTime now = QDateTime(QDate(2026, 12, 1), QTime(13, 0), Qt::UTC);
        const ClipVersion version{1, at, QStringLiteral("First cut"), QStringLiteral("Title"), 30.0, kept};
        QCOMPARE(versionSecondLine(version, now), line);
    }

    void numbersFactsAndLastChange()
    {
        Clip c = ready();
        QCOMPARE(numbers(c), (QStringList{"0:42", "at 12:05"}));
        // A score of 0 is still a score and adds a third entry; only an unset one leaves the list
        // at two.
        c.score = 0;
        QCOMPARE(numbers(c), (QStringList{"0:42", "at 12:05", "0"}));
        // An infinite start has no time to show, so a dash takes its place after "at".
        c.startS = std::numeric_limits<double>::infinity();
        c.score = 87.9;
        QCOMPARE(numbers(c), (QStringList{"0:42", "at –", "87"}));

        QVERIFY(!lastChange(c));
        c.changes =
            QList<ClipChange>{change(QStringLiteral("first"), QStringLiteral("applied")),
                              change(QStringLiteral("add confetti"), QStringLiteral("failed"), QString())};
        // The last of the list counts, not the first. Its note is empty, so the prefix for a
        // failed change stands alone with its trailing space, and the flag is true.
        QCOMPARE(lastChange(c), (LastChange{"\u201Cadd confetti\u201D", "Not done. ", true}));
        c.changes->append(
            change(QStringLiteral("shorter"), QStringLiteral("applied"), QStringLiteral("Now 30 s.")));
        QCOMPARE(lastChange(c), (LastChange{"\u201Cshorter\u201D", "Now 30 s.", false}));
    }

    void facts_data()
    {
        QTest::addColumn<Clip>("clip");
        QTest::addColumn<bool>("brand");
        QTest::addColumn<bool>("publication");
        QTest::addColumn<QList<Fact>>("facts");
        using K = Fact::Kind;
        Clip all = ready();
        all.reasoning = ClipReasoning{};
        all.reasoning->why = QStringLiteral("Strong open");
        all.subject = QStringLiteral("Pricing");
        // Asks for the stacked format. Together with a client that has no background video this
        // brings up the lapsed notice.
        all.overrides = ClipOverrides{QStringLiteral("stack"), std::nullopt};
        all.clientReview = QStringLiteral("changes");
        all.clientNote = QStringLiteral("Tighter");
        all.error = QStringLiteral("The render failed.");
        const QString lapsed =
            QStringLiteral("This clip was rendered over a background video. That isn't possible "
                           "now — no background video is set for this client yet.");
        // The lists are compared in order, so this row also fixes the sequence of the facts. The
        // publication entry is there only because the flag is on, and its text is empty.
        QTest::newRow("everything, no client")
            << all << false << true
            << QList<Fact>{{K::Why, "Why: Strong open"},
                           {K::Subject, "Pricing"},
                           {K::Lapsed, lapsed},
                           {K::ClientVerdict, "Client asked for changes", "Tighter", false},
                           {K::Publication, ""},
                           {K::Error, "The render failed."}};
        // A copy with one reason after another taken away: no reasoning, an empty subject, and
        // below a kit that has the background video. The error text is still set, but a failed
        // clip does not list it among its facts.
        Clip failed = all;
        failed.status = QStringLiteral("failed");
        failed.subject = QStringLiteral("");
        failed.clientReview = QStringLiteral("approved");
        failed.clientNote = QStringLiteral("");
        failed.reasoning.reset();
        QTest::newRow("failed, background video set")
            << failed << true << false << QList<Fact>{{K::ClientVerdict, "Client approved", "", true}};
    }
    void facts()
    {
        QFETCH(Clip, clip);
        QFETCH(bool, brand);
        QFETCH(bool, publication);
        QFETCH(QList<Fact>, facts);
        // Stays unset when brand is false, which stands for a clip whose client is not known; the
        // stacked format then counts as lapsed too.
        std::optional<BrandKit> kit;
        if (brand) {
            kit = BrandKit{};
            kit->stackVideo = QStringLiteral("/videos/background.mp4");
        }
        QCOMPARE(ClipTexts::facts(clip, kit, publication), facts);
    }

    void inspectorTexts()
    {
        Clip c = ready();
        c.score = 87.9;
        QCOMPARE(inspectorRange(c), QStringLiteral("12:05–12:47"));
        QCOMPARE(inspectorLength(c), QStringLiteral("0:42 · score 87"));
        c.score.reset();
        QCOMPARE(inspectorLength(c), QStringLiteral("0:42"));

        QCOMPARE(titleHint(QStringLiteral("The title"), c), QStringLiteral("Also the headline on the video"));
        // The comparison is exact: one trailing space already makes the field differ from the
        // stored title.
        QCOMPARE(titleHint(QStringLiteral("The title "), c),
                 QStringLiteral("On the video after the next re-render"));
        // A refused title still in the field is not saved; typing on from it, or the title stored after all,
        // reads as before.
        const std::optional<QString> refused(QStringLiteral("Refused"));
        QCOMPARE(titleHint(QStringLiteral("Refused"), c, refused),
                 QStringLiteral("Not saved. Press Return to try again."));
        QCOMPARE(titleHint(QStringLiteral("Refused!"), c, refused),
                 QStringLiteral("On the video after the next re-render"));
        // The stored title is checked before the refused one, so a title that was refused and then
        // stored after all is not called unsaved.
        QCOMPARE(titleHint(QStringLiteral("The title"), c, QStringLiteral("The title")),
                 QStringLiteral("Also the headline on the video"));
        QVERIFY(!titleToSave(QStringLiteral(" \n\t ")));
        QCOMPARE(titleToSave(QStringLiteral("  New title\n")), std::optional<QString>("New title"));

        // 150 characters as a user counts them, one of them a family emoji of seven code points.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // The emoji is one character to the user but eight UTF-16 units, so the trimmed text has a
        // size() of 157 while the counter must say 150.
        const QString typed = QStringLiteral("  ") + family + QString(149, u'x');
        QCOMPARE(titleCounter(typed.trimmed()), QStringLiteral("150/100"));
        QVERIFY(titleTooLong(typed.trimmed()));
        // Exactly 100 characters still fit; the limit itself is not too long.
        QVERIFY(!titleTooLong(QString(100, u'x')));
        // The spaces go first, then the text is cut to 100 visible characters: the emoji counts as
        // one and 99 letters follow. Cutting by UTF-16 units would keep only 92 of them.
        QCOMPARE(titleToSave(typed), std::optional(family + QString(99, u'x')));

        // The current title is left out and the repeated B appears once, with the order otherwise
        // kept.
        c.headlines = QList<QString>{QStringLiteral("The title"), QStringLiteral("B"), QStringLiteral("B"),
                                     QStringLiteral("C")};
        QCOMPARE(otherHeadlines(c), (QStringList{"B", "C"}));
        c.headlines = QList<QString>{QStringLiteral("The title")};
        QVERIFY(otherHeadlines(c).isEmpty());
    }

    void engineTextInMenusAndTooltips()
    {
        // Qt takes a single & in a control's text as the mark of a shortcut letter and does not
        // draw it, so each one is doubled.
        QCOMPARE(UserText::forControl(QStringLiteral("Q&A with R&D")), QStringLiteral("Q&&A with R&&D"));
        // Qt tooltips render text that looks like HTML, so the tags are escaped to appear as they
        // were written.
        const QString tip = tooltip(QStringLiteral("<b>bold</b> & more"));
        QVERIFY(tip.contains(QStringLiteral("&lt;b&gt;")));
        QVERIFY(!tip.contains(QStringLiteral("<b>")));
        Clip c = ready();
        QCOMPARE(accessibleName(c), QStringLiteral("Clip 3: The title"));
    }
};

TAVO_TEST_GUILESS_MAIN(ClipTextsTest)
#include "test_clip_texts.moc"
