// The brand pane's rules as plain values: the decided rows and who settled them, the reference lines, the
// preview's geometry, the looks it steps through and the clock that picks one.
#include "../support/TestMain.h"
#include "AppModel.h"
#include "Views/Client/BrandPane.h"
#include "Views/Client/BrandPreview.h"
#include "Views/Client/DecidedCard.h"
#include "Views/Client/LookReading.h"
#include "Views/Client/ReferenceFields.h"

#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <limits>

using namespace tavo;

namespace {

using Change = std::function<void(LookReading &)>;

// Gives the decidedRows cases a common starting point: captions chosen per clip, a filled frame,
// pauses tightened and a 3-second headline. A case changes just the fields it is about, so an edit
// here moves the expected text of rows that never mention the field; "Silent pauses cut.", for
// example, rests on tighten being true.
LookReading baseReading()
{
    LookReading r;
    // Has to match the default scopeId in posterior() and the workspaceId the report cases set.
    // Otherwise their results would count as another client's, as in the "w2" case.
    r.workspaceId = QStringLiteral("w1");
    r.brand.captions.enabled = true;
    r.brand.captions.style = QStringLiteral("word_level");
    r.brand.layout = QStringLiteral("fill");
    r.brand.tighten = true;
    r.brand.hook.enabled = true;
    r.brand.hook.seconds = 3;
    return r;
}

// An empty name falls back to the id, so cycle() can write styleInfo("a") on both sides of a
// comparison and get equal styles. The decided rows pass a real name where they need to tell a
// catalogue name from a tidied-up id.
CaptionStyleInfo styleInfo(const QString &id, const QString &name = {}, qint64 y = 1200)
{
    CaptionStyleInfo s;
    s.id = id;
    s.name = name.isEmpty() ? id : name;
    s.y = y;
    return s;
}

// Scope and factor stay fixed at this client's caption styles, so the cases differ just in the
// value, the count n and the mean, which decide the best style. The count is a double because it
// can be fractional, such as 4.5 or 2.9.
Posterior posterior(const QString &value, double n, double mean,
                    const QString &scopeId = QStringLiteral("w1"))
{
    Posterior p;
    p.scope = QStringLiteral("workspace");
    p.scopeId = scopeId;
    p.factor = QStringLiteral("caption_style");
    p.value = value;
    p.n = n;
    p.mean = mean;
    return p;
}

// The creation date doubles as the id, so two clips given the same date also share an id; tests
// that need to tell such clips apart go by the caption style. Short strings such as "4" and "3"
// serve as dates because they still sort in the intended order. A missing caption style and an
// empty one are different inputs, and both are used.
Clip clip(const QString &createdAt, const std::optional<QString> &captionStyle,
          const std::optional<ClipCaptions> &own = std::nullopt)
{
    Clip c;
    c.id = createdAt;
    c.createdAt = createdAt;
    c.captionStyle = captionStyle;
    // Without own captions the overrides stay unset. That differs from own({}, {}), which gives
    // the clip overrides whose style fields are all empty, and cycle() covers both forms.
    if (own)
        c.overrides = ClipOverrides{std::nullopt, own};
    return c;
}

// Passing {} leaves a field unset, not empty. That matters because the tests expect an order of
// preference when naming a clip's style: extends first, then styleId, then the clip's own caption
// style.
ClipCaptions own(std::optional<QString> styleId, std::optional<QString> lit,
                 std::optional<QString> extends = {})
{
    ClipCaptions c;
    c.styleId = std::move(styleId);
    c.lit = std::move(lit);
    c.extends = std::move(extends);
    return c;
}

// Builds a reading of one reference that carries nothing but the on-screen text, so the result of
// a "screen" case can come only from matching that text.
ReferenceSynthesis onScreen(const QString &text)
{
    ReferenceSynthesis s;
    s.references = 1;
    s.onScreen = text;
    return s;
}

// A length above zero makes the reference count as measured; a length of 0 stands for one not
// measured yet, which gets no second line and does not count towards pacing. The other defaults
// are filler for tests that look just at the length.
ClipReference reference(double seconds, double cutsPerMinute = 24, double medianShotS = 2.5)
{
    ClipReference r;
    r.id = QStringLiteral("r");
    r.seconds = seconds;
    r.cutsPerMinute = cutsPerMinute;
    r.medianShotS = medianShotS;
    return r;
}

// Builds a client with a given mix of measured and unmeasured references. Gap and vary go on the
// brand, apart from the references, so a case can have enough references but no gap, or a gap with
// too few references.
Workspace withReferences(int measured, int unmeasured, std::optional<double> gap,
                         std::optional<QList<double>> vary = std::nullopt)
{
    Workspace w;
    QList<ClipReference> refs;
    for (int i = 0; i < measured; ++i)
        refs << reference(12);
    // Zero seconds is what marks these as unmeasured. They still sit in the list, so a count that
    // took the list's size would come out too high.
    for (int i = 0; i < unmeasured; ++i)
        refs << reference(0);
    w.references = refs;
    w.brand.referenceGap = gap;
    w.brand.referenceVary = vary;
    return w;
}

} // namespace

// Test data columns are looked up by meta type, so the types used as columns are declared here.
// The macro has to stand at global scope, hence its place after the unnamed namespace and ahead of
// the class that uses the columns.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(LookCall::Source)
Q_DECLARE_METATYPE(Workspace)

class TestBrandValues : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test. The expected lines write numbers as "3.3" and "2.5s", so
    // the default locale is fixed to keep a machine set to decimal commas from changing text
    // formatted through it.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // ---- the decided rows

    void decidedRows_data()
    {
        // Holds a function that edits the base reading. The lambdas are wrapped in Change because
        // a row's value must have exactly the column's type, and a bare lambda has a type of its
        // own. Values are also matched by position, so a new column needs a value at the same
        // place in all the rows.
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("note"); // "-" for none
        QTest::addColumn<LookCall::Source>("source");
        using S = LookCall::Source;
        const Change none = [](LookReading &) {};

        QTest::newRow("captions off")
            << Change([](LookReading &r) { r.brand.captions.enabled = false; }) << "captions"
            << "None"
            << "-" << S::person;
        QTest::newRow("per clip, nothing known") << none << "captions"
                                                 << "A style picked for each clip"
                                                 << "Judged on each clip's words and picture." << S::tavo;
        // The catalogue gives "Bold Pop"; tidying the id would have given "Bold pop", so the
        // capital P shows which path was taken. The count of 4.5 prints as 5: halves round up
        // here, where rounding to even would give 4.
        QTest::newRow("best style, named by the catalogue")
            << Change([](LookReading &r) {
                   r.brand.captions.style = QStringLiteral("mix");
                   r.styles = {styleInfo(QStringLiteral("bold_pop"), QStringLiteral("Bold Pop"))};
                   r.report = LearningReport{};
                   r.report->workspaceId = QStringLiteral("w1");
                   r.report->posteriors = {posterior(QStringLiteral("bold_pop"), 4.5, 0.4)};
               })
            << "captions"
            << "A style picked for each clip"
            << "Doing best for this client so far: Bold Pop, over 5 clips." << S::results;
        // 2.9 would print as 3, so this shows that the limit is applied to the raw count and not
        // to the rounded one. A count of exactly 3 is accepted, as the next case shows.
        QTest::newRow("n under 3 is ignored") << Change([](LookReading &r) {
            r.report = LearningReport{};
            r.report->workspaceId = QStringLiteral("w1");
            r.report->posteriors = {posterior(QStringLiteral("x"), 2.9, 0.4)};
        }) << "captions"
                                              << "A style picked for each clip"
                                              << "Judged on each clip's words and picture." << S::tavo;
        // The mean ranks ahead of the count: "lower" has 90 clips but a mean of 0.3, and loses to
        // 0.4. Between the two full ties the earlier entry stays, so the comparison must be
        // strict. With no catalogue entry, "first_one" is shown as "First one".
        QTest::newRow("equal means and n: the first stays")
            << Change([](LookReading &r) {
                   r.report = LearningReport{};
                   r.report->workspaceId = QStringLiteral("w1");
                   r.report->posteriors = {posterior(QStringLiteral("first_one"), 3, 0.4),
                                           posterior(QStringLiteral("second"), 3, 0.4),
                                           posterior(QStringLiteral("lower"), 90, 0.3)};
               })
            << "captions"
            << "A style picked for each clip"
            << "Doing best for this client so far: First one, over 3 clips." << S::results;
        // Both means are 0.4, so the count decides: 7 beats 3 although that entry comes second in
        // the list.
        QTest::newRow("a higher n wins a tie of means")
            << Change([](LookReading &r) {
                   r.report = LearningReport{};
                   r.report->workspaceId = QStringLiteral("w1");
                   r.report->posteriors = {posterior(QStringLiteral("a"), 3, 0.4),
                                           posterior(QStringLiteral("b"), 7, 0.4)};
               })
            << "captions"
            << "A style picked for each clip"
            << "Doing best for this client so far: B, over 7 clips." << S::results;
        // 1e20 is above the largest signed 64-bit integer, about 9.22e18, and converting such a
        // double to that type is undefined in C++. The text therefore has to be formatted from the
        // double itself, giving all 21 digits.
        QTest::newRow("a count past 64 bits prints whole")
            << Change([](LookReading &r) {
                   r.report = LearningReport{};
                   r.report->workspaceId = QStringLiteral("w1");
                   r.report->posteriors = {posterior(QStringLiteral("a"), 1e20, 0.4)};
               })
            << "captions"
            << "A style picked for each clip"
            << "Doing best for this client so far: A, over 100000000000000000000 clips." << S::results;
        // The count of 5 is high enough to be quoted, so what keeps this report out is its client:
        // "w2" against the reading's "w1".
        QTest::newRow("report of another client") << Change([](LookReading &r) {
            r.report = LearningReport{};
            r.report->workspaceId = QStringLiteral("w2");
            r.report->posteriors = {posterior(QStringLiteral("a"), 5, 0.4, QStringLiteral("w2"))};
        }) << "captions"
                                                  << "A style picked for each clip"
                                                  << "Judged on each clip's words and picture." << S::tavo;
        // The three known values turn into words: "upper" becomes capitals, 1 takes the singular
        // "word", and "lower" the lower part of the frame. The two members left empty add nothing
        // to the note.
        QTest::newRow("reference captions") << Change([](LookReading &r) {
            r.read = ReferenceSynthesis{};
            r.read->captions =
                ReferenceRead::Captions{QStringLiteral("upper"), 1, QStringLiteral("lower"), {}, {}};
        }) << "captions"
                                            << "A style picked for each clip"
                                            << "Leaning towards captions like the references: capitals, 1 "
                                               "word a line, lower part of the frame."
                                            << S::references;
        QTest::newRow("reference captions, middle") << Change([](LookReading &r) {
            r.read = ReferenceSynthesis{};
            r.read->captions =
                ReferenceRead::Captions{QStringLiteral("mixed"), 3, QStringLiteral("middle"), {}, {}};
        }) << "captions"
                                                    << "A style picked for each clip"
                                                    << "Leaning towards captions like the references: normal "
                                                       "case, 3 words a line, middle of the frame."
                                                    << S::references;
        // "title", 0 and "side" have no wording, and the two last members do not produce any by
        // themselves. With nothing left to say, the row drops back to the neutral note and the
        // references are not named as its source.
        QTest::newRow("reference captions with nothing known") << Change([](LookReading &r) {
            r.read = ReferenceSynthesis{};
            r.read->captions = ReferenceRead::Captions{QStringLiteral("title"), 0, QStringLiteral("side"),
                                                       QStringLiteral("yellow"), true};
        }) << "captions"
                                                               << "A style picked for each clip"
                                                               << "Judged on each clip's words and picture."
                                                               << S::tavo;
        // The third clip was rendered in "plain_box" and its override has the id "mine", yet the
        // note names "big_yellow", the style it extends. Three clips in "neon" give one mention,
        // in the order styles are first met, and the name comes from the catalogue where there is
        // one.
        QTest::newRow("lately, extends wins over the rendered style") << Change([](LookReading &r) {
            r.styles = {styleInfo(QStringLiteral("neon"), QStringLiteral("Neon"))};
            r.clips = {clip(QStringLiteral("4"), QStringLiteral("neon")),
                       clip(QStringLiteral("3"), QStringLiteral("neon")),
                       clip(QStringLiteral("2"), QStringLiteral("plain_box"),
                            own(QStringLiteral("mine"), {}, QStringLiteral("big_yellow"))),
                       clip(QStringLiteral("1"), QStringLiteral("neon"))};
        }) << "captions"
                                                                      << "A style picked for each clip"
                                                                      << "Lately: Neon, Big yellow."
                                                                      << S::tavo;
        // The clips are listed newest first, the order DecidedCard::reading hands them over in.
        // The empty style of clip "2" is passed over without using up a place, so C still gets in
        // as third and D, the fourth, is dropped.
        QTest::newRow("lately keeps three") << Change([](LookReading &r) {
            r.clips = {clip(QStringLiteral("4"), QStringLiteral("a")),
                       clip(QStringLiteral("3"), QStringLiteral("b")),
                       clip(QStringLiteral("2"), QStringLiteral("")),
                       clip(QStringLiteral("1"), QStringLiteral("c")),
                       clip(QStringLiteral("0"), QStringLiteral("d"))};
        }) << "captions"
                                            << "A style picked for each clip"
                                            << "Lately: A, B, C." << S::tavo;
        // A pinned id missing from the catalogue gets a capital on each word, "Neon Glow".
        // prettyName differs: it raises the first letter alone, as in "Big yellow box".
        QTest::newRow("pinned, unknown id is capitalized")
            << Change([](LookReading &r) { r.brand.captions.styleId = QStringLiteral("neon glow"); })
            << "captions"
            << "Neon Glow on every clip"
            << "-" << S::person;
        QTest::newRow("pinned, named") << Change([](LookReading &r) {
            r.brand.captions.styleId = QStringLiteral("n1");
            r.styles = {styleInfo(QStringLiteral("n1"), QStringLiteral("Neon"))};
        }) << "captions"
                                       << "Neon on every clip"
                                       << "-" << S::person;
        // "Line" cannot be derived from the id "karaoke_sentence", so the older looks need a table
        // of labels. Such a look applies to all clips and counts as a person's choice, unlike
        // "word_level" and "mix", which leave the style to be picked per clip.
        QTest::newRow("older look, fixed label")
            << Change([](LookReading &r) { r.brand.captions.style = QStringLiteral("karaoke_sentence"); })
            << "captions"
            << "Line on every clip"
            << "-" << S::person;
        QTest::newRow("older look boxed")
            << Change([](LookReading &r) { r.brand.captions.style = QStringLiteral("boxed"); }) << "captions"
            << "Boxed on every clip"
            << "-" << S::person;

        QTest::newRow("fit") << Change([](LookReading &r) { r.brand.layout = QStringLiteral("fit"); })
                             << "screen"
                             << "The whole frame, nothing cropped"
                             << "-" << S::person;
        // A list of people to keep on is a person's choice and replaces the automatic wording. One
        // name stands alone; two, as in the next case, are joined with "and".
        QTest::newRow("keep on one") << Change([](LookReading &r) {
            r.brand.keepOn = QList<QString>{QStringLiteral("Ana")};
        }) << "screen"
                                     << "Stays on Ana"
                                     << "-" << S::person;
        QTest::newRow("keep on two") << Change([](LookReading &r) {
            r.brand.keepOn = QList<QString>{QStringLiteral("Ana"), QStringLiteral("Bo")};
        }) << "screen"
                                     << "Stays on Ana and Bo"
                                     << "-" << S::person;
        QTest::newRow("main") << Change([](LookReading &r) { r.brand.speakers = QStringLiteral("main"); })
                              << "screen"
                              << "The host and the main guest"
                              << "-" << S::person;
        // The share is read out of free text. 90 counts here and 84 does not further down, so the
        // limit lies above 84 and no higher than 90; these cases do not pin it closer.
        QTest::newRow("one person 90%")
            << Change([](LookReading &r) { r.read = onScreen(QStringLiteral("one person 90% of the time")); })
            << "screen"
            << "Stays on the guest"
            << "Like the references: speaker changes kept calm, no cuts to people listening."
            << S::references;
        // All three digits have to be read: taking just two from "100%" would give 10 or 0, both
        // below the limit.
        QTest::newRow("one person 100%")
            << Change([](LookReading &r) { r.read = onScreen(QStringLiteral("one person 100%")); })
            << "screen"
            << "Stays on the guest"
            << "Like the references: speaker changes kept calm, no cuts to people listening."
            << S::references;
        // The share alone would qualify, but the note for that outcome promises no cuts to people
        // listening, which this text contradicts. The row therefore falls back to whoever is
        // talking.
        QTest::newRow("listener cutaways veto") << Change([](LookReading &r) {
            r.read = onScreen(QStringLiteral("one person 90%, listener cutaways"));
        }) << "screen"
                                                << "Whoever is talking"
                                                << "tavo works out the host and the guest in each video."
                                                << S::tavo;
        QTest::newRow("84% does not count")
            << Change([](LookReading &r) { r.read = onScreen(QStringLiteral("one person 84%")); }) << "screen"
            << "Whoever is talking"
            << "tavo works out the host and the guest in each video." << S::tavo;
        // 95 is above the limit, so the capital O is all that stops the match: the text is
        // compared with regard to case.
        QTest::newRow("capital One does not count")
            << Change([](LookReading &r) { r.read = onScreen(QStringLiteral("One person 95%")); }) << "screen"
            << "Whoever is talking"
            << "tavo works out the host and the guest in each video." << S::tavo;

        QTest::newRow("chosen pace, tightened")
            << Change([](LookReading &r) { r.brand.pace = QStringLiteral("calm"); }) << "pace"
            << "Calm"
            << "-" << S::person;
        // A chosen pace normally has no note. Keeping the pauses adds one, but the source stays
        // with the person who chose the pace.
        QTest::newRow("chosen pace, pauses kept") << Change([](LookReading &r) {
            r.brand.pace = QStringLiteral("fast");
            r.brand.tighten = false;
        }) << "pace"
                                                  << "Fast"
                                                  << "Silent pauses are kept." << S::person;
        // "auto" counts as no choice, so the references may decide. 3.3 words a second is the
        // lowest value that gives "Brisk", so the comparison includes the limit itself.
        QTest::newRow("auto, 3.3 words a second") << Change([](LookReading &r) {
            r.brand.pace = QStringLiteral("auto");
            r.read = ReferenceSynthesis{};
            r.read->wordsPerS = 3.3;
        }) << "pace"
                                                  << "Brisk"
                                                  << "The references run at 3.3 words a second."
                                                  << S::references;
        // 3.29 would also print as 3.3 to one decimal, so the test must be made on the raw value.
        // Missing the limit hands the row back to tavo as its source, even though a reading
        // exists.
        QTest::newRow("3.29 is natural") << Change([](LookReading &r) {
            r.read = ReferenceSynthesis{};
            r.read->wordsPerS = 3.29;
        }) << "pace"
                                         << "Natural"
                                         << "Silent pauses cut." << S::tavo;
        QTest::newRow("natural, pauses kept")
            << Change([](LookReading &r) { r.brand.tighten = false; }) << "pace"
            << "Natural"
            << "Silent pauses are kept." << S::tavo;

        QTest::newRow("hook off") << Change([](LookReading &r) { r.brand.hook.enabled = false; })
                                  << "headline"
                                  << "None"
                                  << "-" << S::person;
        // 2.9 becomes 2, not 3, so the length is cut off and not rounded. This differs from the
        // clip count in the captions row, where 4.5 becomes 5.
        QTest::newRow("hook 2.9 s cuts toward zero")
            << Change([](LookReading &r) { r.brand.hook.seconds = 2.9; }) << "headline"
            << "Written for each clip, over the first 2 seconds"
            << "-" << S::tavo;
        QTest::newRow("hook 0 s") << Change([](LookReading &r) { r.brand.hook.seconds = 0; }) << "headline"
                                  << "Written for each clip, for the whole clip"
                                  << "-" << S::tavo;
        // A negative length is treated like 0 and means the whole clip, so no negative number of
        // seconds reaches the text.
        QTest::newRow("hook negative")
            << Change([](LookReading &r) { r.brand.hook.seconds = -4; }) << "headline"
            << "Written for each clip, for the whole clip"
            << "-" << S::tavo;
        // At this size neighbouring doubles lie 2048 apart, so adding 0.5 changes nothing and the
        // value is exactly 1e19. That is past the signed 64-bit limit of about 9.22e18, so the
        // number must be cut and printed as a double.
        QTest::newRow("hook past 64 bits")
            << Change([](LookReading &r) { r.brand.hook.seconds = 1e19 + 0.5; }) << "headline"
            << "Written for each clip, over the first 10000000000000000000 seconds"
            << "-" << S::tavo;

        // Both extra fields would change the text on the usual path: a format of "card" gives
        // "always in one format", and plates off gives "Clean cut on the speaker". The pipeline
        // therefore has to be looked at first.
        QTest::newRow("directed ignores format and plates") << Change([](LookReading &r) {
            r.brand.pipeline = QStringLiteral("directed");
            r.brand.format = QStringLiteral("card");
            r.brand.plates = false;
        }) << "edit"
                                                            << "Planned per clip: format, cold open, cuts"
                                                            << "-" << S::person;
        QTest::newRow("one format") << Change([](LookReading &r) { r.brand.format = QStringLiteral("card"); })
                                    << "edit"
                                    << "Clean cut, always in one format"
                                    << "-" << S::person;
        // "auto" counts as no chosen format, so the row goes on to the plates. Left unset, they
        // behave as switched on; it takes an explicit false, as in the next case, to drop the
        // graphics.
        QTest::newRow("auto format, plates unset")
            << Change([](LookReading &r) { r.brand.format = QStringLiteral("auto"); }) << "edit"
            << "Clean cut, graphics where a figure or list is said"
            << "-" << S::tavo;
        QTest::newRow("plates off") << Change([](LookReading &r) { r.brand.plates = false; }) << "edit"
                                    << "Clean cut on the speaker"
                                    << "-" << S::tavo;
    }
    // Applies one change to a fresh base reading, asks for the calls and compares the single row
    // the case names. The number, order and symbols of the rows are checked in all cases, so no
    // change may drop or move a row.
    void decidedRows()
    {
        QFETCH(Change, change);
        QFETCH(QString, row);
        QFETCH(QString, value);
        QFETCH(QString, note);
        QFETCH(LookCall::Source, source);
        LookReading reading = baseReading();
        change(reading);
        const QList<LookCall> calls = reading.calls();
        // A failed comparison returns from the test here, so the indexed reads below stay inside
        // the list.
        QCOMPARE(calls.size(), 5);
        const QStringList ids{QStringLiteral("captions"), QStringLiteral("screen"), QStringLiteral("pace"),
                              QStringLiteral("headline"), QStringLiteral("edit")};
        const QStringList symbols{QStringLiteral("captions.bubble"), QStringLiteral("person.2"),
                                  QStringLiteral("speedometer"), QStringLiteral("textformat"),
                                  QStringLiteral("scissors")};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(calls.at(i).id, ids.at(i));
            QCOMPARE(calls.at(i).symbol, symbols.at(i));
        }
        // The row name must be one of the five ids. A misspelt one makes indexOf return -1, which
        // is not a valid index for at().
        const LookCall call = calls.at(ids.indexOf(row));
        QCOMPARE(call.value, value);
        // A call without a note is compared as "-", the same mark the data uses, so a real note
        // must not consist of a single dash.
        QCOMPARE(call.note.value_or(QStringLiteral("-")), note);
        QCOMPARE(call.source, source);
    }

    // The card reads the reference reading from the store's client when it has one, the kit from the copy,
    // and the client's clips newest first (equal dates keep their order).
    void theCardsInputs()
    {
        // Test mode sends the standard paths to separate test locations, so it is switched on
        // before the store is built.
        QStandardPaths::setTestModeEnabled(true);
        AppModel store;
        Workspace stored;
        stored.id = QStringLiteral("w1");
        stored.strategy.referencesRead = onScreen(QStringLiteral("one person 90%"));
        Workspace other;
        other.id = QStringLiteral("w2");
        store.setWorkspaces({stored, other});
        store.setWorkspaceId(QStringLiteral("w1"));
        // The clips reach their client through this video: clip() sets no client, and the loop
        // below fills in the video's id. Without that link nothing ties them to "w1".
        Video video;
        video.id = QStringLiteral("v1");
        video.workspaceId = QStringLiteral("w1");
        store.setAllVideos({video});
        QList<Clip> clips{clip(QStringLiteral("2026-01-01"), QStringLiteral("a")),
                          clip(QStringLiteral("2026-03-01"), QStringLiteral("b")),
                          clip(QStringLiteral("2026-01-01"), QStringLiteral("c"))};
        for (Clip &c : clips)
            c.videoId = video.id;
        store.setAllClips(clips);

        // The copy differs from the stored client in its reading (10% against 90%) and in its
        // layout, so each check below can tell which of the two a field was taken from.
        Workspace copy = stored;
        copy.strategy.referencesRead = onScreen(QStringLiteral("one person 10%"));
        copy.brand.layout = QStringLiteral("fit");
        LookReading reading = DecidedCard::reading(store, copy);
        QCOMPARE(reading.read, stored.strategy.referencesRead);
        QCOMPARE(reading.brand.layout, QStringLiteral("fit"));
        QCOMPARE(reading.workspaceId, QStringLiteral("w1"));
        QStringList order;
        for (const Clip &c : reading.clips)
            order << *c.captionStyle;
        // March comes first, then the two January clips in the order they were given, "a" before
        // "c", so the sort has to be stable. The extra parentheses keep the commas in the braces
        // from being taken as separate macro arguments.
        QCOMPARE(order, (QStringList{"b", "a", "c"}));

        // Without a reading in the store, or for another client, the copy's reading.
        stored.strategy.referencesRead.reset();
        // The store was given copies, so clearing the reading on the local object has no effect
        // there until the clients are set again.
        store.setWorkspaces({stored, other});
        QCOMPARE(DecidedCard::reading(store, copy).read, copy.strategy.referencesRead);
        store.setWorkspaceId(QStringLiteral("w2"));
        QCOMPARE(DecidedCard::reading(store, copy).read, copy.strategy.referencesRead);
    }

    // Underscores become spaces and the first letter is raised, including one outside ASCII such
    // as é. The remaining letters keep their case, hence the capital X, and an empty id gives an
    // empty name without its first character being read.
    void prettyNamesAndTags()
    {
        QCOMPARE(LookReading::prettyName(QStringLiteral("big_yellow_box")), QStringLiteral("Big yellow box"));
        QCOMPARE(LookReading::prettyName(QStringLiteral("éclair_X")), QStringLiteral("Éclair X"));
        QCOMPARE(LookReading::prettyName(QString()), QString());
        QCOMPARE(LookReading::sourceLabel(LookCall::Source::tavo), QStringLiteral("tavo decides"));
        QCOMPARE(LookReading::sourceLabel(LookCall::Source::references), QStringLiteral("From references"));
        QCOMPARE(LookReading::sourceLabel(LookCall::Source::results), QStringLiteral("From results"));
        QCOMPARE(LookReading::sourceLabel(LookCall::Source::person), QStringLiteral("Set by you"));
    }

    // ---- reference lines

    void referenceLines()
    {
        // The rate is rounded to a whole number, 24.4 to 24, and the shot length to one decimal.
        // 2.45 becomes 2.5 because its binary value lies slightly above 2.45, so it is not a tie.
        QCOMPARE(ReferenceFields::measureLine(reference(30, 24.4, 2.45)),
                 QStringLiteral("24 changes a minute · 2.5s shots"));
        QCOMPARE(ReferenceFields::measureLine(reference(30, 23.5, 1.25)),
                 QStringLiteral("24 changes a minute · 1.2s shots")); // C rounding of the binary 1.25
        // An infinite rate prints as a dash, and the shot length is still shown, so one unusable
        // number does not cost the whole line.
        QCOMPARE(ReferenceFields::measureLine(reference(30, std::numeric_limits<double>::infinity(), 2)),
                 QStringLiteral("– changes a minute · 2.0s shots"));

        // One reference is taken through its states in turn, and the steps build on each other:
        // the reading added for "done" is still there for "failed", and setting the length to 0 at
        // the end silences a state that had text just before.
        ClipReference r = reference(12);
        r.readStatus = QStringLiteral("reading");
        QCOMPARE(ReferenceFields::took(r),
                 std::optional(ReferenceFields::Took{ReferenceFields::TookKind::reading,
                                                     QStringLiteral("Watching it in full…")}));
        r.read = ReferenceRead{};
        r.read->took = QStringLiteral("Quick cuts on the punchline");
        r.readStatus = QStringLiteral("done");
        QCOMPARE(ReferenceFields::took(r)->text,
                 QStringLiteral("What tavo took from it: Quick cuts on the punchline"));
        // The reading stays present with an empty text, so the code has to test the text itself
        // and not merely whether there is a reading.
        r.read->took.clear();
        QVERIFY(!ReferenceFields::took(r)); // "done" with an empty reading says nothing
        r.readStatus = QStringLiteral("failed");
        QCOMPARE(ReferenceFields::took(r)->text,
                 QStringLiteral("tavo couldn't watch this one closely. It still counts for pacing."));
        r.seconds = 0;
        QVERIFY(!ReferenceFields::took(r)); // unmeasured: no second line
        // The markup in the second rule comes back unchanged, neither removed nor escaped, so
        // whatever shows this tip must treat it as plain text. Rules are separated by a line break
        // with none at the end.
        QCOMPARE(ReferenceFields::rulesTip({QStringLiteral("Open cold"), QStringLiteral("<b>no</b>")}),
                 QStringLiteral("• Open cold\n• <b>no</b>"));
    }

    void sharedLine_data()
    {
        // The counts below are wrapped in qint64 because a bare 3 is an int and would not match
        // this column's type.
        QTest::addColumn<qint64>("references");
        QTest::addColumn<QStringList>("shapes");
        QTest::addColumn<QString>("payoff"); // "" for none
        QTest::addColumn<int>("rules");
        QTest::addColumn<QString>("line"); // "" for none
        // All three clauses appear: the shapes with their display names ("hot_take" becomes
        // "hot-take"), who lands the payoff, and the number of rules. The later cases leave
        // clauses out one at a time or together.
        QTest::newRow("the example")
            << qint64(3) << QStringList{"story", "hot_take"} << "guest" << 2
            << "From the 3 references read, tavo looks for story and hot-take moments, ending "
               "on the guest landing the payoff, and follows 2 rules taken from them.";
        QTest::newRow("one reference, one rule")
            << qint64(1) << QStringList{} << "" << 1
            << "From the one reference read, and follows 1 rule taken from them.";
        // All three shapes have a wording, yet "story" is missing from the line: two are used, in
        // the order given. With no rules, the closing clause goes as well.
        QTest::newRow("first two shapes only")
            << qint64(2) << QStringList{"exchange", "explainer", "story"} << "both" << 0
            << "From the 2 references read, tavo looks for back-and-forth and "
               "explainer moments, ending on both people landing the payoff.";
        // "rant" and "crowd" have no wording, so they are dropped without a trace and the rest of
        // the sentence closes around them.
        QTest::newRow("unknown names are left out")
            << qint64(2) << QStringList{"rant", "question_answer"} << "crowd" << 0
            << "From the 2 references read, tavo looks for question-and-answer "
               "moments.";
        // Two references were read, but once the unknown names are dropped nothing remains to
        // tell, so there is no line at all and not a bare opening. The next case is the reverse:
        // plenty to tell, but no references read, and again no line.
        QTest::newRow("nothing known, no rules") << qint64(2) << QStringList{"rant"} << "crowd" << 0 << "";
        QTest::newRow("none read") << qint64(0) << QStringList{"story"} << "guest" << 1 << "";
    }
    void sharedLine()
    {
        QFETCH(qint64, references);
        QFETCH(QStringList, shapes);
        QFETCH(QString, payoff);
        QFETCH(int, rules);
        QFETCH(QString, line);
        ReferenceSynthesis r;
        r.references = references;
        r.shapes = shapes;
        // An empty cell leaves payoffBy unset, so these cases do not cover a payoff that is set
        // but empty.
        if (!payoff.isEmpty())
            r.payoffBy = payoff;
        // The wording of the rules is arbitrary, since the line gives just their number.
        for (int i = 0; i < rules; ++i)
            r.rules << QStringLiteral("rule %1").arg(i);
        // No line and an empty line compare as equal here, which is why an empty cell can stand
        // for none.
        QCOMPARE(ReferenceFields::shared(r).value_or(QString()), line);
        QVERIFY(!ReferenceFields::shared(std::nullopt));
    }

    // The clips follow the references once three are measured and the brand has a gap. Until then
    // the line says how many more are needed, and the first four cases cover the ways of falling
    // short.
    void pacingLine_data()
    {
        QTest::addColumn<Workspace>("live");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << withReferences(0, 0, {})
                              << "3 more and your clips will be cut to these instead of the "
                                 "usual pacing.";
        // Two references are listed but one is unmeasured, so the count is 3 - 1 = 2 more.
        QTest::newRow("one measured, one not")
            << withReferences(1, 1, {})
            << "2 more and your clips will be cut to these instead of the usual pacing.";
        // Three are measured, so the plain sum would give 0 more. While the gap is missing the
        // line still asks for 1, so the reader is never told "0 more".
        QTest::newRow("three, no gap yet")
            << withReferences(3, 0, {})
            << "1 more and your clips will be cut to these instead of the usual pacing.";
        // A gap alone is not enough: four references are listed, two are measured, and 3 - 2
        // leaves 1 more.
        QTest::newRow("two with a gap")
            << withReferences(2, 2, 2.5)
            << "1 more and your clips will be cut to these instead of the usual pacing.";
        // Two values in vary are read as a range and take the place of the gap: 1.75 prints as
        // 1.8, and the gap of 2.5 does not appear.
        QTest::newRow("range")
            << withReferences(3, 0, 2.5, QList<double>{1.75, 3.5})
            << "Your clips are cut to these: something changes every 1.8 to 3.5 seconds, on the "
               "ends of lines, rather than on a beat.";
        // One value is no range, so the line falls back to the gap. 2.25 is exact in binary, a
        // true tie, and goes to the even digit: 2.2. The three-value case below falls back in the
        // same way.
        QTest::newRow("one value")
            << withReferences(4, 0, 2.25, QList<double>{1.75})
            << "Your clips are cut to these: something changes about every 2.2 seconds.";
        QTest::newRow("three values")
            << withReferences(3, 0, 2.0, QList<double>{1, 2, 3})
            << "Your clips are cut to these: something changes about every 2.0 seconds.";
    }
    void pacingLine()
    {
        QFETCH(Workspace, live);
        QFETCH(QString, line);
        QCOMPARE(ReferenceFields::summary(live), line);
    }

    // ---- the preview

    void logoGeometry()
    {
        // The width is the scale times the frame's width, 0.2 × 210 = 42, and the height follows
        // the picture's shape, 42 × 200 / 400 = 21. The centre at 31.5 less half the width, 21,
        // leaves a side margin of 10.5, a twentieth of the frame. On the right it mirrors to 210 -
        // 31.5 = 178.5.
        LogoOptions logo;
        logo.scale = 0.2;
        logo.position = QStringLiteral("top_left");
        QRectF frame = BrandPreview::logoFrame(logo, QSize(400, 200), 210);
        QCOMPARE(frame.size(), QSizeF(42, 21));
        QCOMPARE(frame.center().x(), 31.5);
        // The expected heights are written to two decimals, so they are compared within half of
        // the last digit and not exactly.
        QVERIFY(qAbs(frame.center().y() - 39.67) < 0.005);
        logo.position = QStringLiteral("bottom_right");
        frame = BrandPreview::logoFrame(logo, QSize(400, 200), 210);
        QCOMPARE(frame.center().x(), 178.5);
        QVERIFY(qAbs(frame.center().y() - 296.72) < 0.005);
        logo.position = QStringLiteral("bottom_left");
        QCOMPARE(BrandPreview::logoFrame(logo, QSize(400, 200), 210).center().x(), 31.5);
        logo.position = QStringLiteral("top_right");
        QVERIFY(qAbs(BrandPreview::logoFrame(logo, QSize(400, 200), 210).center().y() - 39.67) < 0.005);
        // A picture 1 pixel wide or less is sized as if it were 1 wide.
        QCOMPARE(BrandPreview::logoFrame(logo, QSize(0, 3), 210).height(), 42 * 3.0);
        QCOMPARE(BrandPreview::logoFrame(logo, QSize(1, 3), 210).height(), 42 * 3.0);
    }

    // Heights are given for a frame 1080 wide. For the caption, "bottom" wins over the layout and
    // gives 1480; any other position here goes by the layout, 1374 for "fit" and 1210 otherwise.
    // The headline depends on the layout alone, 560 or 215. An empty layout behaves like "fill".
    void captionAndHeadlineHeights_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("position");
        QTest::addColumn<qreal>("captionY");
        QTest::addColumn<qreal>("headlineY");
        QTest::newRow("bottom") << "fill"
                                << "bottom" << 1480.0 << 215.0;
        QTest::newRow("whole picture") << "fit"
                                       << "center" << 1374.0 << 560.0;
        QTest::newRow("whole picture, bottom") << "fit"
                                               << "bottom" << 1480.0 << 560.0;
        QTest::newRow("filled") << "fill"
                                << "center" << 1210.0 << 215.0;
        QTest::newRow("empty framing is filled") << ""
                                                 << "top" << 1210.0 << 215.0;
    }
    void captionAndHeadlineHeights()
    {
        QFETCH(QString, layout);
        QFETCH(QString, position);
        QFETCH(qreal, captionY);
        QFETCH(qreal, headlineY);
        BrandKit brand;
        brand.layout = layout;
        brand.captions.position = position;
        QCOMPARE(BrandPreview::olderCaptionY(brand), captionY);
        QCOMPARE(BrandPreview::headlineCentre(brand, 1080), QPointF(540, headlineY));
        // The headline scales with the width given: at 210 wide, 215 becomes 215 × 210 / 1080,
        // about 41.8. olderCaptionY takes no width, so its result stays in the units of the
        // 1080-wide frame and the caller has to scale it.
        QCOMPARE(BrandPreview::headlineCentre(brand, 210), QPointF(105, headlineY * 210 / 1080));
    }

    // The second argument turns the sample words to capitals. Read as an index from 0, the number
    // after the words lands on "when" in both lists, 1 of three words and 2 of five, while -1
    // points at none. The last value is true for "boxed" alone among these looks.
    void olderLooks()
    {
        QCOMPARE(BrandPreview::olderLook(QStringLiteral("plain"), true),
                 (BrandPreview::OlderLook{{"AND", "THAT'S", "WHEN", "IT", "CLICKED"}, -1, false}));
        QCOMPARE(BrandPreview::olderLook(QStringLiteral("word_level"), false),
                 (BrandPreview::OlderLook{{"that's", "when", "it"}, 1, false}));
        QCOMPARE(BrandPreview::olderLook(QStringLiteral("boxed"), false),
                 (BrandPreview::OlderLook{{"and", "that's", "when", "it", "clicked"}, 2, true}));
    }

    void cycle()
    {
        const QList<CaptionStyleInfo> styles{styleInfo("a"), styleInfo("b"), styleInfo("c"),
                                             styleInfo("d"), styleInfo("e"), styleInfo("x")};
        using Look = BrandPreview::Look;
        // Five clips, all different: the four newest, newest first.
        QList<Clip> five{clip("1", "a"), clip("5", "e"), clip("3", "c"), clip("2", "b"), clip("4", "d")};
        // The clips are passed out of order, so the function has to sort by date itself. Clip "1"
        // with style "a" is the oldest and falls off as the fifth.
        QCOMPARE(
            BrandPreview::cycle(five, styles),
            (QList<Look>{
                {styleInfo("e"), {}}, {styleInfo("d"), {}}, {styleInfo("c"), {}}, {styleInfo("b"), {}}}));
        // The same style lit two ways is two looks; lit the same way, one. Overrides name the base style.
        QList<Clip> lit{clip("3", "zzz", own("mine", "#FF0000", "a")),
                        clip("2", "zzz", own("mine", "#00FF00", "a")),
                        clip("1", "zzz", own("mine", "#FF0000", "a"))};
        // Clips "3" and "1" both give style "a" in the same red, so the older one is dropped and
        // two looks remain. The clips' own style "zzz" is not in the catalogue, so a result that
        // used it would come out differently.
        QCOMPARE(BrandPreview::cycle(lit, styles),
                 (QList<Look>{{styleInfo("a"), QStringLiteral("#FF0000")},
                              {styleInfo("a"), QStringLiteral("#00FF00")}}));
        // Without `extends` the override's style id, else the clip's style.
        QList<Clip> fallbacks{clip("2", "c", own("b", {})), clip("1", "c", own({}, {}))};
        // The first override names "b" and beats the clip's own "c". The second names nothing, so
        // the clip's "c" is used. Neither sets a lit colour, so both looks carry none.
        QCOMPARE(BrandPreview::cycle(fallbacks, styles),
                 (QList<Look>{{styleInfo("b"), {}}, {styleInfo("c"), {}}}));
        // A style whose id ends as another's lit begins stays apart: ("x", "#FF0000") and ("x#FF0000", none).
        const QList<CaptionStyleInfo> clash{styleInfo("x"), styleInfo("x#FF0000")};
        QList<Clip> joined{clip("2", "zzz", own("x", "#FF0000")), clip("1", "x#FF0000")};
        // Joining id and colour into one text would give "x#FF0000" for both clips and merge them
        // into one look, so the two parts have to be compared separately.
        QCOMPARE(BrandPreview::cycle(joined, clash).size(), 2);
        // No known style: the first four of the catalogue, unlit.
        QList<Clip> unknown{clip("2", "nope"), clip("1", std::nullopt), clip("0", "")};
        QCOMPARE(
            BrandPreview::cycle(unknown, styles),
            (QList<Look>{
                {styleInfo("a"), {}}, {styleInfo("b"), {}}, {styleInfo("c"), {}}, {styleInfo("d"), {}}}));
        // A catalogue shorter than four gives as many looks as it has; the list is not padded or
        // repeated.
        QCOMPARE(BrandPreview::cycle(unknown, styles.mid(0, 2)).size(), 2);
        // The clips name styles, but without a catalogue there is nothing to draw them with, so
        // the list is empty. The clock rule below has to cope with that count of 0.
        QVERIFY(BrandPreview::cycle(five, {}).isEmpty());
    }

    void clockIndex_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<qsizetype>("index");
        QTest::addColumn<qint64>("toNext");
        // Midnight UTC at the start of 2001, in milliseconds since 1970. Steps are 1600 ms long
        // and counted from here. The number is an exact multiple of 1600, so the boundaries also
        // fall on multiples of 1600 since 1970.
        const qint64 y2001 = 978307200000;
        // Exactly on a boundary the wait is a full 1600 ms and not 0; a timer started with 0 would
        // fire again straight away.
        QTest::newRow("the reference date") << y2001 << qsizetype(4) << qsizetype(0) << qint64(1600);
        QTest::newRow("just before a step") << y2001 + 1599 << qsizetype(4) << qsizetype(0) << qint64(1);
        QTest::newRow("a step") << y2001 + 1600 << qsizetype(4) << qsizetype(1) << qint64(1600);
        // 6410 ms after the start is step 4, and 4 % 3 = 1. Of that step 10 ms have passed, which
        // leaves 1590.
        QTest::newRow("wraps") << y2001 + 4 * 1600 + 10 << qsizetype(3) << qsizetype(1) << qint64(1590);
        // One millisecond before the start belongs to step -1, which wraps to the last of four
        // looks, 3, with 1 ms to go. Plain C++ division cuts toward zero and would give step 0,
        // and the negative remainder would make the wait 1601.
        QTest::newRow("before 2001, floored") << y2001 - 1 << qsizetype(4) << qsizetype(3) << qint64(1);
        // With a single look the index stays 0 at any time, while the wait still follows the
        // clock: 123 ms into a step here, so 1477 remain.
        QTest::newRow("one look") << qint64(1765000000123) << qsizetype(1) << qsizetype(0)
                                  << qint64(1600 - (1765000000123 - y2001) % 1600);
        // A count of 0 must give index 0 without dividing by it. The wait takes no count and is
        // unaffected: 5000 % 1600 = 200, so 1400 ms remain.
        QTest::newRow("no looks") << y2001 + 5000 << qsizetype(0) << qsizetype(0)
                                  << qint64(1600 - 5000 % 1600);
    }
    void clockIndex()
    {
        QFETCH(qint64, ms);
        QFETCH(qsizetype, count);
        QFETCH(qsizetype, index);
        QFETCH(qint64, toNext);
        QCOMPARE(BrandPreview::lookIndex(ms, count), index);
        QCOMPARE(BrandPreview::msToNextStep(ms), toNext);
    }

    // ---- the pane's own rules

    void previewNote_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("styleId");
        QTest::addColumn<bool>("perClip");
        // True when the captions are on, the style is "word_level" or "mix", and no style is
        // pinned. The last three cases each break one of these conditions.
        QTest::newRow("word_level") << true << "word_level"
                                    << "" << true;
        QTest::newRow("mix") << true << "mix"
                             << "" << true;
        QTest::newRow("captions off") << false << "word_level"
                                      << "" << false;
        QTest::newRow("pinned") << true << "mix"
                                << "neon" << false;
        QTest::newRow("older look") << true << "boxed"
                                    << "" << false;
    }
    void previewNote()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, style);
        QFETCH(QString, styleId);
        QFETCH(bool, perClip);
        BrandKit brand;
        brand.captions.enabled = enabled;
        brand.captions.style = style;
        // An empty cell leaves the pinned style unset, which is how "nothing pinned" is expressed;
        // set but empty would be another input.
        if (!styleId.isEmpty())
            brand.captions.styleId = styleId;
        const QString second = QStringLiteral("Applies to the next video you cut. Clips you already have "
                                              "keep their look until you re-render them.");
        // The note about re-rendering is there in both outcomes. The sentence about stepping
        // through looks is put in front of it, and just for a kit whose style is picked per clip,
        // since other kits have a single look to show.
        QCOMPARE(BrandPane::previewNote(brand),
                 perClip ? QStringLiteral(
                               "The captions here step through a few looks: each clip gets the one tavo "
                               "picks for it. ") +
                               second
                         : second);
    }

    void stillFrame()
    {
        Video none, empty, first, later, bad;
        // Set but empty, as opposed to "none", whose address is unset. Both are passed over in the
        // search for the first video with a picture.
        empty.thumbnailUrl = QString();
        first.thumbnailUrl = QStringLiteral("https://img.test/1.jpg");
        later.thumbnailUrl = QStringLiteral("https://img.test/2.jpg");
        // The square bracket opens an IPv6 host that is never closed, so QUrl finds the address
        // invalid although the text is not empty.
        bad.thumbnailUrl = QStringLiteral("http://[bad");
        QVERIFY(!BrandPane::stillFrame({}));
        QVERIFY(!BrandPane::stillFrame({none, empty}));
        QCOMPARE(BrandPane::stillFrame({none, first, later}), std::optional(QUrl(*first.thumbnailUrl)));
        QVERIFY(!BrandPane::stillFrame({bad, later})); // later videos are not tried
    }
};

// The test class is declared in a source file and uses Q_OBJECT, so its generated meta-object code
// has to be included after the class, which the line following this one does. Without it the
// private slots could not be found and run as tests.
TAVO_TEST_MAIN(TestBrandValues)
#include "test_brand_values.moc"
