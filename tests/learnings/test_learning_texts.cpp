// The notes sheet's texts, case by case: counts line, evidence and range, explore line, experiment title,
// count and so-far, provenance, status word and the Run button's title.
#include "../support/TestMain.h"
#include "Views/Learnings/LearningTexts.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>

// Feeds hand-built findings, experiments, briefs and runs to the LearningTexts functions and
// compares the returned strings exactly. A slot ending in _data fills a table, and Qt Test runs
// the slot of the same name once per row, which reads its columns with QFETCH. The metatype
// declarations let AgentRun and optional doubles be such columns. The builders in the anonymous
// namespace set the fields the texts are made from. The default locale is shared state: German for
// the whole class, except in the two tests that expect dollar amounts, which switch to US English
// and back.
Q_DECLARE_METATYPE(tavo::AgentRun)
Q_DECLARE_METATYPE(std::optional<double>)

using namespace tavo;
using namespace tavo::LearningTexts;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The counts stay at 12 and 30, so the evidence rows all end in "12 vs 30 clips" and differ just
// by effect and metric. Leaving the effect out tests a finding that has no measured multiple.
Finding finding(const QString &status, std::optional<double> effect = std::nullopt,
                const QString &metric = QStringLiteral("hold"))
{
    Finding f;
    f.status = status;
    f.effect = effect;
    f.metric = metric;
    f.nYes = 12;
    f.nNo = 30;
    return f;
}

// The factor and the challenger's value carry underscores on purpose: the title is expected to
// show them as spaces.
Experiment experiment(double n, double lift, std::optional<double> pBest, const QString &metric)
{
    Experiment e;
    e.factor = QStringLiteral("caption_style");
    e.metric = metric;
    e.challenger.value = QStringLiteral("word_level");
    e.challenger.n = n;
    e.challenger.lift = lift;
    e.challenger.pBest = pBest;
    e.leader.value = QStringLiteral("simple");
    return e;
}

Channel channel(const QString &id, std::optional<QString> handle, const QString &title)
{
    Channel c;
    c.id = id;
    c.handle = handle;
    c.title = title;
    return c;
}

// The estimate is fixed at 0.4, which runTitles() expects as "$0.40", while cost is what a
// finished run reports. Zero steps make a proposed run a question instead of a plan, and free
// applies to all the steps alike.
AgentRun run(const QString &status, double cost = 0, int steps = 1, bool free = false)
{
    AgentRun r;
    r.status = status;
    r.cost = cost;
    r.estCost = 0.4;
    for (int i = 0; i < steps; ++i) {
        AgentStep s;
        s.free = free;
        r.plan.steps << s;
    }
    return r;
}

} // namespace

class LearningTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Figures read the same in every locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("multiple");
        QTest::addColumn<QString>("rounded");
        QTest::newRow("tenths") << 1.42 << "1.4×" << "1";
        // 1.25 is exact in binary, so one decimal is a true tie, and it goes to the even digit:
        // 1.2, not 1.3.
        QTest::newRow("binary halfway") << 1.25 << "1.2×" << "1";
        // Whole numbers settle ties the other way, away from zero: 2.5 gives 3, where rounding to
        // even would give 2.
        QTest::newRow("half away from zero") << 2.5 << "2.5×" << "3";
        QTest::newRow("negative half") << -2.5 << "-2.5×" << "-3";
        QTest::newRow("infinite") << kInf << "—" << "—";
        QTest::newRow("not a number") << kNaN << "—" << "—";
        // 1e19 is above 2^63 (about 9.22e18), so the whole-number text falls back to the dash,
        // while the multiple still prints all its digits.
        QTest::newRow("beyond 64 bits") << 1e19 << "10000000000000000000.0×" << "—";
        // The largest double below 2^63: doubles are 1024 apart here, so it is 9223372036854775808
        // - 1024 = 9223372036854774784. It is the last value before the dash takes over.
        QTest::newRow("just below 2^63") << 9.2233720368547748e18 << "9223372036854774784.0×"
                                         << "9223372036854774784";
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, multiple);
        QFETCH(QString, rounded);
        // Qualified because the fetched column of the same name hides the function. The evidence
        // and soFar calls below need it for the same reason.
        QCOMPARE(LearningTexts::multiple(value), multiple);
        QCOMPARE(roundedText(value), rounded);
    }

    void countsLines_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << QStringList() << "Nothing learned for Acme yet";
        // A count of zero is left out together with its separator, so there is no "0 tentative"
        // here.
        QTest::newRow("only supported") << QStringList{"supported", "supported"} << "2 supported for Acme";
        // The unknown word "weird" is added to the tentative ones: 1 + 1 = 2.
        QTest::newRow("both, other words tentative")
            << QStringList{"supported", "tentative", "weird"} << "1 supported · 2 tentative for Acme";
        QTest::newRow("only tentative") << QStringList{"tentative"} << "1 tentative for Acme";
    }
    void countsLines()
    {
        QFETCH(QStringList, statuses);
        QFETCH(QString, line);
        QList<Finding> shown;
        for (const QString &s : statuses)
            shown << finding(s);
        QCOMPARE(countsLine(shown, QStringLiteral("Acme")), line);
    }

    void findingTexts_data()
    {
        QTest::addColumn<std::optional<double>>("effect");
        QTest::addColumn<QString>("metric");
        QTest::addColumn<QString>("evidence");
        QTest::newRow("hold") << std::optional<double>(1.42) << "hold"
                              << "1.4× the typical hold · 12 vs 30 clips · everywhere";
        QTest::newRow("views") << std::optional<double>(2.0) << "views"
                               << "2.0× the median engaged views · 12 vs 30 clips · everywhere";
        // Without an effect the first part goes along with its separator. An infinite effect, in
        // the next row, keeps the part and puts a dash where the multiple would be.
        QTest::newRow("no effect") << std::optional<double>() << "hold" << "12 vs 30 clips · everywhere";
        QTest::newRow("infinite effect") << std::optional<double>(kInf) << "hold"
                                         << "— the typical hold · 12 vs 30 clips · everywhere";
    }
    void findingTexts()
    {
        QFETCH(std::optional<double>, effect);
        QFETCH(QString, metric);
        QFETCH(QString, evidence);
        QCOMPARE(LearningTexts::evidence(finding(QStringLiteral("supported"), effect, metric),
                                         QStringLiteral("everywhere")),
                 evidence);
    }

    void ranges()
    {
        Finding f = finding(QStringLiteral("supported"));
        f.ciLo = 1.1;
        // One end of the interval is not enough: with ciHi still unset there is no range text at
        // all.
        QCOMPARE(range(f, QStringLiteral("2 days ago")), std::nullopt);
        // 1.85 is stored slightly above the halfway point, so it shows as 1.9×, unlike the exact
        // tie of 1.25 in numbers().
        f.ciHi = 1.85;
        QCOMPARE(range(f, QStringLiteral("2 days ago")),
                 std::optional<QString>(QStringLiteral("Likely between 1.1× and 1.9× · updated 2 days ago")));
        QCOMPARE(range(f, QString()), std::optional<QString>(QStringLiteral("Likely between 1.1× and 1.9× · updated ")));
    }

    void exploreLines_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("line");
        QTest::newRow("off") << "off" << "tavo isn't trying anything new for this client.";
        QTest::newRow("conservative")
            << "conservative" << "Conservative: tries only choices inside the brand kit, on about 1 clip in 20.";
        // The share decides the wording, not the count: c4 has 1 clip published and still gets a
        // percentage, while c3 has 12 and reads "none yet" because its share is -1. The count is
        // not capped at 10, and 1e300 is too large for a whole percentage, so it shows the dash.
        QTest::newRow("per channel") << "on"
                                     << "@acme: 25% of clips · Acme Shorts: none yet (4 of 10 published) · "
                                        "@third: none yet (12 of 10 published) · @huge: —% of clips";
    }
    void exploreLines()
    {
        QFETCH(QString, mode);
        QFETCH(QString, line);
        LearningReport::Explore explore;
        explore.mode = mode;
        // Each entry is the channel id, its published clips and its explored share. The list is
        // filled for every row, so "off" and "conservative" also show that their sentences ignore
        // the channels.
        explore.channels = {{QStringLiteral("c1"), 20, 0.25},
                            {QStringLiteral("c2"), 4, 0},
                            {QStringLiteral("unknown"), 3, 0.5},
                            {QStringLiteral("c3"), 12, -1},
                            {QStringLiteral("c4"), 1, 1e300}};
        // Gives c2 no handle, so its title must stand in, and finds nothing for "unknown", whose
        // entry must vanish from the line without leaving a separator.
        const auto lookup = [](const QString &id) -> std::optional<Channel> {
            if (id == u"c1")
                return channel(id, QStringLiteral("@acme"), QStringLiteral("Acme"));
            if (id == u"c2")
                return channel(id, std::nullopt, QStringLiteral("Acme Shorts"));
            if (id == u"c3")
                return channel(id, QStringLiteral("@third"), QString());
            if (id == u"c4")
                return channel(id, QStringLiteral("@huge"), QString());
            return std::nullopt;
        };
        QCOMPARE(exploreLine(explore, lookup), line);
    }

    // When no channel can be looked up, the line falls back to a general sentence instead of
    // ending up empty. An empty channel list gives the same sentence.
    void exploreWithoutKnownChannels()
    {
        LearningReport::Explore explore;
        explore.mode = QStringLiteral("balanced");
        explore.channels = {{QStringLiteral("unknown"), 3, 0.5}};
        const auto none = [](const QString &) -> std::optional<Channel> { return std::nullopt; };
        QCOMPARE(exploreLine(explore, none), QStringLiteral("One non-default choice on a small share of clips."));
        explore.channels.clear();
        QCOMPARE(exploreLine(explore, none), QStringLiteral("One non-default choice on a small share of clips."));
    }

    void experimentTexts_data()
    {
        QTest::addColumn<double>("n");
        QTest::addColumn<double>("lift");
        QTest::addColumn<std::optional<double>>("pBest");
        QTest::addColumn<QString>("metric");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("soFar");
        // 7.5 clips round away from zero to 8, and 1.23 shows as 1.2×. With no pBest the chance
        // part is left out.
        QTest::newRow("half way, no pBest")
            << 7.5 << 1.23 << std::optional<double>() << "hold" << "8 of 15 clips"
            << "1.2× on hold so far · too early to say";
        // The metric "views" is worded as "reach" here, while a finding's evidence calls it
        // "median engaged views". The chance is 0.62 × 100 = 62%.
        QTest::newRow("pBest, views") << 3.0 << 0.9 << std::optional<double>(0.62) << "views" << "3 of 15 clips"
                                      << "0.9× on reach so far · 62% chance it's better · too early to say";
        // A pBest that is not a number still counts as present, so its part stays, with a dash for
        // the figure.
        QTest::newRow("not finite") << kNaN << kInf << std::optional<double>(kNaN) << "hold" << "— of 15 clips"
                                    << "— on hold so far · —% chance it's better · too early to say";
    }
    void experimentTexts()
    {
        QFETCH(double, n);
        QFETCH(double, lift);
        QFETCH(std::optional<double>, pBest);
        QFETCH(QString, metric);
        QFETCH(QString, count);
        QFETCH(QString, soFar);
        const Experiment e = experiment(n, lift, pBest, metric);
        QCOMPARE(experimentCount(e), count);
        QCOMPARE(LearningTexts::soFar(e), soFar);
        QCOMPARE(experimentTitle(e, QStringLiteral("Acme")), QStringLiteral("word level vs simple caption style · Acme"));
    }

    void provenances()
    {
        DecisionBrief brief;
        brief.tokens = 850;
        brief.findingIds = {QStringLiteral("f1")};
        // Each noun follows its own count: 1 takes the singular, 0 the plural. The second
        // comparison swaps the two cases.
        QCOMPARE(provenance(brief), QStringLiteral("From 1 finding and 0 notes · about 850 tokens"));
        brief.findingIds << QStringLiteral("f2");
        brief.notePaths = {QStringLiteral("a.md")};
        brief.tokens = 1;
        QCOMPARE(provenance(brief), QStringLiteral("From 2 findings and 1 note · about 1 tokens"));
    }

    void statusWords_data()
    {
        QTest::addColumn<AgentRun>("run");
        QTest::addColumn<QString>("word");
        QTest::newRow("plan") << run(QStringLiteral("proposed")) << "Plan";
        // A proposed run without steps is a question, and it gets no status word.
        QTest::newRow("question") << run(QStringLiteral("proposed"), 0, 0) << "";
        QTest::newRow("running") << run(QStringLiteral("running")) << "Running";
        QTest::newRow("done with cost") << run(QStringLiteral("done"), 0.02) << "Done · $0.02";
        // A cost of zero drops the amount along with its separator, where the row above shows
        // "$0.02".
        QTest::newRow("done free") << run(QStringLiteral("done")) << "Done";
        QTest::newRow("failed") << run(QStringLiteral("failed")) << "Didn't finish";
        QTest::newRow("canceled") << run(QStringLiteral("canceled")) << "Canceled";
        QTest::newRow("undone") << run(QStringLiteral("undone")) << "Undone";
        // A status without wording of its own is capitalized word by word. Only the space starts a
        // new word, not the underscore, and the other letters become lower case: "for_REVIEW"
        // gives "For_review".
        QTest::newRow("other") << run(QStringLiteral("waiting for_REVIEW")) << "Waiting For_review";
    }
    void statusWords()
    {
        // The expected amounts are written the US way ("$0.02"), so the class's German default is
        // set aside for this row and put back at the end.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QFETCH(AgentRun, run);
        QFETCH(QString, word);
        QCOMPARE(statusWord(run), word);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void runTitles()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The estimate is 0.4 in both calls, so it is the free steps that leave the bare "Run".
        // Paid steps add the estimate, not the cost, which is 0 here.
        QCOMPARE(runTitle(run(QStringLiteral("proposed"), 0, 2, true)), QStringLiteral("Run"));
        QCOMPARE(runTitle(run(QStringLiteral("proposed"), 0, 2, false)), QStringLiteral("Run · $0.40"));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
};

TAVO_TEST_GUILESS_MAIN(LearningTextsTest)
#include "test_learning_texts.moc"
