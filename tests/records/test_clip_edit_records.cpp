// Edit and render records: automatic edits read their words leniently but fail on a bad kind or time,
// a missing required time fails the timeline with its path, and inserts are named and shown by their fields.
#include "../support/TestMain.h"
#include "Records/ClipEdit.h"
#include "Records/Json.h"

#include "QuotedJson.h"

#include <QTest>

using namespace tavo;
using tavo::json::decode;
using tavo::json::encode;

// Decodes edit and render JSON into records, checks the small questions those records answer about
// themselves, and encodes full records to see that they come back equal. Test slots with a
// matching _data slot run once per row, with the columns fetched by name; everyFieldRoundTrips
// runs once without a table. Decoding rows state either the expected record or the path of the
// value that stopped decoding. The remaining rows build records directly, so they don't depend on
// the codec. The two metatype declarations let AutoEdit and ClipInsert travel through the
// QVariant-based columns of those tables.
Q_DECLARE_METATYPE(tavo::AutoEdit)
Q_DECLARE_METATYPE(tavo::ClipInsert)

namespace {

using recordtest::j;

// The two keys of a clip that hold these records.
struct EditHolder {
    // Both keys are optional so that a row can give one and leave the other out. A mistake inside
    // a key that is present still fails the whole holder.
    std::optional<ClipEdit> edit;
    std::optional<RenderTimeline> timeline;
};
// The field names listed here are what the paths in strictRecords begin with, as in
// timeline.segments[0].src_e.
TAVO_RECORD(EditHolder, edit, timeline)

} // namespace

class ClipEditRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void autoEdit_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        // Compared on rows that decode; failing rows pass a default AutoEdit to fill the column.
        // The path column works the other way round and stays empty on rows that decode.
        QTest::addColumn<AutoEdit>("expected");
        QTest::addColumn<QString>("path");

        // A null kind gives the same "pause" as a kind that is absent, which the rows without a
        // kind rely on.
        QTest::newRow("null kind, no words")
            << j("{'kind':null,'s':1,'e':2}") << true << AutoEdit{"pause", 1, 2, {}} << "";
        // The unknown kind is stored unchanged. Mapping it to a known one is left to
        // effectiveKind, so decoding loses nothing of what was sent.
        QTest::newRow("kind kept as sent")
            << j("{'kind':'zoom','s':1,'e':2}") << true << AutoEdit{"zoom", 1, 2, {}} << "";
        // A lone text is wrapped into a list of one, so 'um' and ['um'] give the same words.
        QTest::newRow("one word as text") << j("{'kind':'filler','s':1,'e':2,'words':'um'}") << true
                                          << AutoEdit{"filler", 1, 2, {"um"}} << "";
        QTest::newRow("words as a number")
            << j("{'s':1,'e':2,'words':4}") << true << AutoEdit{"pause", 1, 2, {}} << "";
        // One element that is not text discards the whole list: ['um',4] gives no words, not just
        // "um".
        QTest::newRow("words with a number in the list")
            << j("{'s':1,'e':2,'words':['um',4]}") << true << AutoEdit{"pause", 1, 2, {}} << "";
        QTest::newRow("empty words stay empty")
            << j("{'s':1,'e':2,'words':[]}") << true << AutoEdit{"pause", 1, 2, {}} << "";
        QTest::newRow("word list") << j("{'kind':'stumble','s':1.5,'e':2,'words':['I','I']}") << true
                                   << AutoEdit{"stumble", 1.5, 2, {"I", "I"}} << "";
        // The leniency for kind covers null and absence, not another type, so a 3 here fails the
        // timeline.
        QTest::newRow("kind as a number")
            << j("{'kind':3,'s':1,'e':2}") << false << AutoEdit{} << "auto_edits[0].kind";
        QTest::newRow("no end") << j("{'s':1}") << false << AutoEdit{} << "auto_edits[0].e";
        // Text is not converted to a number, even when it spells one.
        QTest::newRow("start as text") << j("{'s':'1','e':2}") << false << AutoEdit{} << "auto_edits[0].s";
        // The path stops at the index, since the element itself is wrong and no key inside it was
        // reached.
        QTest::newRow("not an object") << j("[1,2]") << false << AutoEdit{} << "auto_edits[0]";
    }
    void autoEdit()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(AutoEdit, expected);
        QFETCH(QString, path);
        // Read inside a timeline, so a failure shows where it sits.
        const auto decoded = decode<RenderTimeline>("{\"auto_edits\":[" + json + "]}");
        // QCOMPARE leaves the test function on a mismatch, so the lines below read the value or
        // the error when the outcome is already known to match ok.
        QCOMPARE(decoded.ok(), ok);
        if (ok)
            QCOMPARE(decoded->autoEdits->value(0), expected);
        else
            QCOMPARE(decoded.error().path, path);
    }

    // The four known kinds read as themselves, while an unknown or empty kind reads as "pause".
    void autoEditKindAsRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("read");
        QTest::newRow("pause") << "pause"
                               << "pause";
        QTest::newRow("filler") << "filler"
                                << "filler";
        QTest::newRow("stumble") << "stumble"
                                 << "stumble";
        QTest::newRow("false start") << "false_start"
                                     << "false_start";
        QTest::newRow("unknown") << "breath"
                                 << "pause";
        QTest::newRow("empty") << ""
                               << "pause";
    }
    void autoEditKindAsRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, read);
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        QCOMPARE((AutoEdit{kind, 0, 1, {}}.effectiveKind()), read);
    }

    void strictRecords_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path"); // empty: decodes

        // The part key may be left out; the next row shows that src_e may not.
        QTest::newRow("segment without part") << j("{'timeline':{'segments':[{'out_s':0,'out_e':2,'src_s':10,"
                                                   "'src_e':12}]}}")
                                              << "";
        QTest::newRow("segment without src_e")
            << j("{'timeline':{'segments':[{'out_s':0,'out_e':2,'src_s':10}]}}")
            << "timeline.segments[0].src_e";
        QTest::newRow("exact as text") << j("{'edit':{'exact':'yes'}}") << "edit.exact";
        // Both indexes count from zero: '4' is the second number of the second cut, hence
        // cuts[1][1].
        QTest::newRow("a cut holding text") << j("{'edit':{'cuts':[[1,2],[3,'4']]}}") << "edit.cuts[1][1]";
        // Null stands for "none" under an optional key, but not as a list element, where it fails
        // at its index.
        QTest::newRow("a null fix") << j("{'edit':{'fixes':[null]}}") << "edit.fixes[0]";
        QTest::newRow("fix without text") << j("{'edit':{'fixes':[{'at':1.5}]}}") << "edit.fixes[0].text";
        QTest::newRow("graphic without text")
            << j("{'edit':{'inserts':[{'s':1,'e':2,'graphic':{'type':'name'}}]}}")
            << "edit.inserts[0].graphic.text";
        QTest::newRow("plan count with a fraction")
            << j("{'edit':{'plan':{'cuts':2.5}}}") << "edit.plan.cuts";
        // A lone text is refused here, unlike the words of an automatic edit, where it becomes a
        // list of one.
        QTest::newRow("check problems not a list")
            << j("{'edit':{'plan':{'qc':{'problems':'blurry'}}}}") << "edit.plan.qc.problems";
        // Covers nulls at several depths: directly under edit, inside its plan, and under
        // timeline.
        QTest::newRow("nulls read as none")
            << j("{'edit':{'exact':null,'cuts':null,'plan':{'qc':null}},'timeline':{'duration':null}}") << "";
    }
    void strictRecords()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        const auto decoded = decode<EditHolder>(json);
        // The empty path doubles as the expectation of success, so the table needs no separate
        // flag.
        QCOMPARE(decoded.ok(), path.isEmpty());
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, path);
    }

    void insertNameAndLook_data()
    {
        QTest::addColumn<ClipInsert>("insert");
        QTest::addColumn<QString>("name"); // empty: no name
        QTest::addColumn<QString>("look");

        const InsertGraphic nameTag{"name", "Dana Ruiz", "Founder"};
        const InsertGraphic number{"stat", "40%", std::nullopt};
        // One insert is changed step by step, and a row copies its state at that moment. Order
        // matters: a change added between rows carries into those after it.
        ClipInsert insert{1, 3};
        QTest::newRow("bare") << insert << ""
                              << "number";
        insert.graphic = nameTag;
        QTest::newRow("name tag named by its text") << insert << "Dana Ruiz"
                                                    << "name tag";
        insert.graphic = number;
        QTest::newRow("other graphic is a big number") << insert << "40%"
                                                       << "number";
        // The name tag is put back below to show that the picture wins over it, and that the query
        // names the insert ahead of the graphic's text.
        insert.query = "solar farm";
        insert.image = "/pics/farm.jpg";
        insert.graphic = nameTag;
        QTest::newRow("picture whatever the graphic") << insert << "solar farm"
                                                      << "picture";
        // With anchor, query and graphic text all set, the anchor gives the name; the look is
        // unaffected.
        insert.anchor = "the farm";
        QTest::newRow("anchor named first") << insert << "the farm"
                                            << "picture";
    }
    void insertNameAndLook()
    {
        QFETCH(ClipInsert, insert);
        QFETCH(QString, name);
        QFETCH(QString, look);
        QCOMPARE(insert.name().value_or(QString()), name);
        // isPicture is asked first because the last rows carry a name tag graphic as well and are
        // still expected to be pictures.
        QCOMPARE(insert.isPicture() ? "picture" : insert.isNameTag() ? "name tag" : "number", look);
    }

    void coldOpenPieces_data()
    {
        QTest::addColumn<QString>("part"); // "-": none
        QTest::addColumn<bool>("coldOpen");
        QTest::newRow("cold open") << "cold_open" << true;
        QTest::newRow("flash") << "flash" << true;
        QTest::newRow("clip") << "clip" << false;
        QTest::newRow("none") << "-" << false;
    }
    void coldOpenPieces()
    {
        QFETCH(QString, part);
        QFETCH(bool, coldOpen);
        // Part starts unset and is assigned for real values alone, so the "-" row tests an absent
        // part and not a part spelled "-".
        RenderSegment segment{0, 1, 5, 6};
        if (part != "-")
            segment.part = part;
        QCOMPARE(segment.inColdOpen(), coldOpen);
    }

    // Compares whole records after a round trip. The checks on pieces of the text are there
    // because a key misspelled the same way in both directions would still come back equal.
    void everyFieldRoundTrips()
    {
        ClipEdit edit;
        edit.exact = true;
        edit.cuts = QList<QList<double>>{{1.5, 2.25}, {4, 5}};
        edit.fixes = QList<WordFix>{{3.125, "Kubernetes"}};
        edit.emphasis = QList<double>{6.5};
        // Set but empty, which must be written as 'teaser':[] and not left out, or it would read
        // back as absent.
        edit.teaser = QList<double>{};
        edit.inserts = QList<ClipInsert>{{7, 9, "broll", "card", "/a.jpg", "Photo: A", "farm", "the farm",
                                          InsertGraphic{"name", "Dana", "CEO"}}};
        // Neither 10.1 nor 10.6 has an exact binary form, so the text check below also shows that
        // they are written in short form, without trailing digits.
        edit.keepAuto = QList<QList<double>>{{10.1, 10.6}};
        edit.plan = ClipPlan{"Strong hook",
                             "bar",
                             "bold",
                             true,
                             3,
                             4,
                             1,
                             2,
                             ClipCheck{true, 0.31, 0.08, QList<QString>{"caption covers chin"}}};
        RenderTimeline timeline;
        timeline.duration = 41.5;
        // One segment has a part and the other has none, so both states make the trip. The first
        // ends at 2 in the output, where the second begins, and the join sits there too.
        timeline.segments = QList<RenderSegment>{{0, 2, 30, 32, "cold_open"}, {2, 40, 10, 48, std::nullopt}};
        timeline.joins = QList<double>{2};
        timeline.autoEdits = QList<AutoEdit>{{"filler", 12, 12.4, {"um"}}};

        const auto editJson = encode(edit);
        const auto timelineJson = encode(timeline);
        QVERIFY(editJson && timelineJson);
        QVERIFY(editJson.json.contains(j("'keep_auto':[[10.1,10.6]]")));
        QVERIFY(editJson.json.contains(j("'caption_look':'bold'")));
        QVERIFY(editJson.json.contains(j("'face_h':0.31")));
        QVERIFY(editJson.json.contains(j("'teaser':[]")));
        QVERIFY(timelineJson.json.contains(j("'auto_edits':[{'kind':'filler'")));
        QCOMPARE(decode<ClipEdit>(editJson.json).value(), edit);
        QCOMPARE(decode<RenderTimeline>(timelineJson.json).value(), timeline);
    }
};

TAVO_TEST_GUILESS_MAIN(ClipEditRecordsTest)
#include "test_clip_edit_records.moc"
