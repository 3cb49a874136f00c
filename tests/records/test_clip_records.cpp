// Clips: the twelve required keys, strict nested records that fail the clip with the path of the bad value,
// lenient overrides, the caption style a clip renders with, and its experiment.
#include "../support/TestMain.h"
#include "Records/Clip.h"
#include "Records/Json.h"

#include "QuotedJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tavo;
using tavo::json::decode;
using tavo::json::encode;

namespace {

using recordtest::j;

// Decodes whole clips from JSON and checks what is required, where a bad value is reported, what
// is forgiven, and what a clip answers about its caption style, experiment and readiness for
// edits. Most decoding cases start from this smallest clip and lay a row's extra keys over it
// through clipWith, so a row shows just what differs. Failures are compared by path, and successes
// by record or by re-encoded text. The last tests fill a Clip directly and involve no JSON.
const char *kRequired = "{'id':'c1','job_id':'j1','video_id':'v1','rank':1,'start_s':12.5,'end_s':41,"
                        "'duration_s':28.5,'title':'Why solar wins','description':'A short take.',"
                        "'status':'ready','review':'unreviewed','created_at':'2024-05-02T10:00:00Z'}";

// The minimal clip with `extra` merged over it (a null value removes the key).
QByteArray clipWith(const QByteArray &extra)
{
    // Extra may repeat keys of the base: the same value leaves the clip as it was, a different one
    // replaces it. Removal by null is what the "without" rows of badClipFailsWithPath rely on.
    return recordtest::merged(j(kRequired), extra);
}

} // namespace

// QTest finds its tests through the private slots, so a helper that is not a test belongs outside
// them. A slot ending in _data is not run by itself but fills the table of the slot it is named
// after.
class ClipRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected record sets the required fields and leaves the others at their defaults, so an
    // optional that decoding filled by mistake shows up as a difference. The text check at the end
    // compares bytes, which fixes the key order too, and expects 41 to be written without a
    // fraction.
    void requiredKeysOnly()
    {
        const auto decoded = decode<Clip>(j(kRequired));
        QVERIFY2(decoded.ok(), qPrintable(decoded.error().description()));
        Clip expected;
        expected.id = "c1";
        expected.jobId = "j1";
        expected.videoId = "v1";
        expected.rank = 1;
        expected.startS = 12.5;
        expected.endS = 41;
        expected.durationS = 28.5;
        expected.title = "Why solar wins";
        expected.description = "A short take.";
        expected.status = "ready";
        expected.review = "unreviewed";
        expected.createdAt = "2024-05-02T10:00:00Z";
        QCOMPARE(decoded.value(), expected);
        // Nothing but the required keys is written back, never a null.
        QCOMPARE(
            encode(decoded.value()).json,
            j("{'id':'c1','job_id':'j1','video_id':'v1','rank':1,'start_s':12.5,'end_s':41,'duration_s':28.5,"
              "'title':'Why solar wins','description':'A short take.','status':'ready',"
              "'review':'unreviewed','created_at':'2024-05-02T10:00:00Z'}"));
    }

    void badClipFailsWithPath_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("path");

        // The keys here serve as row name, as the key to remove and as the expected path. A newly
        // required key has to be added here and to kRequired, since without it there the base clip
        // would no longer decode.
        for (const char *key : {"id", "job_id", "video_id", "rank", "start_s", "end_s", "duration_s", "title",
                                "description", "status", "review", "created_at"}) {
            QTest::addRow("without %s", key) << QByteArray("{\"" + QByteArray(key) + "\":null}") << key;
        }
        QTest::newRow("rank with a fraction") << j("{'rank':2.5}") << "rank";
        QTest::newRow("start as text") << j("{'start_s':'12'}") << "start_s";
        // Optional means that the key may be absent, not that its type is free: a wrong type fails
        // the clip.
        QTest::newRow("optional of another type") << j("{'score':'high'}") << "score";
        // The leniency applies to what is inside overrides; the value itself must still be an
        // object.
        QTest::newRow("overrides as text") << j("{'overrides':'bar'}") << "overrides";
        // The version is otherwise complete, so the text '1' given as its id is the one thing that
        // can fail.
        QTest::newRow("version id as text") << j("{'versions':[{'id':'1','at':'2024-05-02T10:00:00Z','label':"
                                                 "'First','title':'T','kept':true}]}")
                                            << "versions[0].id";
        // The first decision is complete, so the path has to name index 1 and not merely the list.
        QTest::newRow("decision without source")
            << j("{'decisions':[{'factor':'hook','value':'question','source':'usual'},"
                 "{'factor':'pace','value':'fast'}]}")
            << "decisions[1].source";
        QTest::newRow("change without outcome")
            << j("{'changes':[{'prompt':'shorter','note':'Done.','at':'2024-05-02T10:00:00Z'}]}")
            << "changes[0].outcome";
        // These values are text such as '40%', so a bare 40 is refused and not converted.
        QTest::newRow("reasoning number said as a number")
            << j("{'reasoning':{'numbers':[{'value':40}]}}") << "reasoning.numbers[0].value";
        QTest::newRow("reasoning cut without end")
            << j("{'reasoning':{'cut':{'start':1}}}") << "reasoning.cut.end";
        // The first automatic edit is complete even without kind and words. The second lacks its
        // end, and the path keeps the keys and index on the way down to it.
        QTest::newRow("auto edit without end deep in the timeline")
            << j("{'timeline':{'auto_edits':[{'s':1,'e':2},{'s':3}]}}") << "timeline.auto_edits[1].e";
        QTest::newRow("headline that is not text") << j("{'headlines':['A',2]}") << "headlines[1]";
    }
    void badClipFailsWithPath()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, path);
        // A good clip goes first, so the bad one sits at index 1. This also shows that one bad
        // clip fails the whole list, with nothing returned for the good one.
        const auto decoded = decode<QList<Clip>>("[" + clipWith(j(kRequired)) + "," + clipWith(extra) + "]");
        QVERIFY(!decoded.ok());
        // A list at the top level has no key of its own, so the path begins with the bracketed
        // index.
        QCOMPARE(decoded.error().path, "[1]." + path);
    }

    void lenientOverrides_data()
    {
        QTest::addColumn<QByteArray>("overrides");
        QTest::addColumn<QString>("format");   // "-": none
        QTest::addColumn<QString>("captions"); // the encoded captions, "-": none

        // Each wrong value is read as none, and the clip still decodes. Compare the row "optional
        // of another type" above, where the same kind of mistake is fatal.
        QTest::newRow("both of the wrong type") << j("{'format':3,'captions':true}") << "-"
                                                << "-";
        // An empty object still counts as overrides being present, which the test checks before
        // looking inside.
        QTest::newRow("empty") << j("{}") << "-"
                               << "-";
        QTest::newRow("null captions") << j("{'format':'bar','captions':null}") << "bar"
                                       << "-";
        // Leniency works field by field: the list is dropped, while the format beside it is kept.
        QTest::newRow("captions as a list") << j("{'format':'duo','captions':['pop']}") << "duo"
                                            << "-";
        // It reaches inside captions as well: the numeric style_spec is dropped and its two
        // neighbours survive, which is why the expected text has just those two.
        QTest::newRow("captions read") << j("{'captions':{'enabled':false,'style_id':'pop','style_spec':1}}")
                                       << "-" << QString::fromUtf8(j("{'enabled':false,'style_id':'pop'}"));
    }
    void lenientOverrides()
    {
        QFETCH(QByteArray, overrides);
        QFETCH(QString, format);
        QFETCH(QString, captions);
        // The row's text is pasted in as a JSON value, so it has to be a complete object.
        const auto decoded = decode<Clip>(clipWith("{\"overrides\":" + overrides + "}"));
        QVERIFY2(decoded.ok(), qPrintable(decoded.error().description()));
        QVERIFY(decoded->overrides);
        QCOMPARE(decoded->overrides->format.value_or("-"), format);
        const auto &got = decoded->overrides->captions;
        // Comparing the encoded captions shows in one string which fields were kept and which
        // dropped. Encoding is reached just when captions are present, since the optional is
        // dereferenced for it.
        QCOMPARE(got ? QString::fromUtf8(encode(*got).json) : QStringLiteral("-"), captions);
    }

    void optionalRecordsRead()
    {
        const auto decoded = decode<Clip>(
            clipWith(j("{'audience':{},'versions':[{'id':2,'at':'2024-05-02T10:00:00Z','label':'Shorter',"
                       "'title':'T','kept':false}],'decisions':[{'factor':'hook','value':'question',"
                       "'source':'explore'}]}")));
        QVERIFY2(decoded.ok(), qPrintable(decoded.error().description()));
        // An empty object gives an audience that is present with nothing set, which differs from
        // no audience and is written back as {}.
        QCOMPARE(decoded->audience, ClipAudience{});
        QCOMPARE(encode(*decoded->audience).json, QByteArray("{}"));
        // The version has no duration_s and the decision no propensity, so both read as none
        // without failing the clip.
        QCOMPARE(decoded->versions->value(0).durationS, std::nullopt);
        QCOMPARE(decoded->decisions->value(0).propensity, std::nullopt);
    }

    // Decodes, encodes and decodes again, then compares the two records. Working with records and
    // not text keeps the test free of key order and number spelling.
    void fullClipRoundTrips()
    {
        const QByteArray full = clipWith(
            j("{'score':87.5,'summary':'S','subject':'energy','hook':'H','client_review':'changes',"
              "'client_note':'Shorter please','path':'/v/c1.mp4','poster_path':'/v/c1.jpg','error':'E',"
              "'changes':[{'prompt':'shorter','note':'Cut the "
              "intro.','outcome':'applied','at':'2024-05-02T11:00:00Z'}],"
              "'headlines':['A','B'],'caption_look':'bold',"
              "'edit':{'exact':true,'cuts':[[13,14.5]],'fixes':[{'at':20.25,'text':'GW'}],'emphasis':[22.5],"
              "'teaser':[30,33],'inserts':[{'s':15,'e':17,'display':'card','image':'/"
              "p.jpg'}],'keep_auto':[[25,25.4]],"
              "'plan':{'reason':'R','format':'bar','qc':{'looked':true,'problems':[]}}},"
              "'timeline':{'duration':27,'segments':[{'out_s':0,'out_e':3,'src_s':30,'src_e':33,'part':'cold_"
              "open'}],"
              "'joins':[3],'auto_edits':[{'kind':'filler','s':25,'e':25.4,'words':['um']}]},"
              "'overrides':{'format':'duo','captions':{'enabled':true,'style_id':'pop'}},"
              "'versions':[{'id':1,'at':'2024-05-02T10:00:00Z','label':'First','title':'T0','duration_s':30,'"
              "kept':true}],"
              "'channel_id':'ch1','pace':'fast','caption_style':'pop','candidate_id':'k7',"
              "'audience':{'language':'en','geos':['US'],'anchors':['a'],'topic':'solar'},"
              "'decisions':[{'factor':'hook_style','value':'bold_claim','source':'usual','propensity':0.7}],"
              "'reasoning':{'angle':'contrarian','hook_line':'HL','payoff_line':'PL','why':'W','theme':'T',"
              "'anchor':true,'cut':{'start':12,'end':41,'text':'words'},'numbers':[{'value':'40%'}]}}"));
        const auto first = decode<Clip>(full);
        QVERIFY2(first.ok(), qPrintable(first.error().description()));
        const auto encoded = encode(first.value());
        QVERIFY(encoded);
        const auto second = decode<Clip>(encoded.json);
        QVERIFY2(second.ok(), qPrintable(second.error().description()));
        QCOMPARE(second.value(), first.value());

        // Shows that the comparison above can fail: changing a single word inside the copy's
        // timeline must make the clips unequal. The copy's list detaches on write, so the first
        // clip keeps its own words.
        Clip changedWords = first.value();
        (*changedWords.timeline->autoEdits)[0].words = {"uh"};
        QVERIFY(changedWords != first.value());
    }

    // The rows follow the order of choice: captions switched off, then the override's style_id,
    // then what its style_spec extends, then the clip's own caption_style.
    void captionStyleOfClip_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("style"); // "-": none

        QTest::newRow("own style") << j("{'caption_style':'pop'}") << "pop";
        QTest::newRow("no style at all") << j("{}") << "-";
        QTest::newRow("overrides without captions")
            << j("{'caption_style':'pop','overrides':{'format':'bar'}}") << "pop";
        // Switching captions off gives the style name "none", even with both styles set. That is
        // an answer, unlike "-", which stands here for no answer.
        QTest::newRow("switched off beside a style")
            << j("{'caption_style':'pop','overrides':{'captions':{'enabled':false,'style_id':'bold'}}}")
            << "none";
        // All three sources are set to different styles, so the result shows which one wins.
        QTest::newRow("override's style first")
            << j("{'caption_style':'pop','overrides':{'captions':{'enabled':true,'style_id':'bold',"
                 "'style_spec':{'extends':'clean'}}}}")
            << "bold";
        QTest::newRow("then what the spec extends")
            << j("{'caption_style':'pop','overrides':{'captions':{'style_spec':{'extends':'clean'}}}}")
            << "clean";
        // Captions that are present but empty decide nothing, so the search goes on to the clip's
        // own style.
        QTest::newRow("then the clip's own")
            << j("{'caption_style':'pop','overrides':{'captions':{}}}") << "pop";
        QTest::newRow("empty own style") << j("{'caption_style':''}") << "-";
        // An empty style_id ends the search instead of passing it on: the result is no style,
        // although the clip has 'pop' of its own. An absent style_id would have fallen through to
        // it.
        QTest::newRow("empty override style is no style")
            << j("{'caption_style':'pop','overrides':{'captions':{'style_id':''}}}") << "-";
    }
    void captionStyleOfClip()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, style);
        const auto decoded = decode<Clip>(clipWith(extra));
        QVERIFY2(decoded.ok(), qPrintable(decoded.error().description()));
        QCOMPARE(decoded->resolvedCaptionStyle().value_or("-"), style);
    }

    void experimentIsTheFirstExploringDecision()
    {
        Clip clip;
        QCOMPARE(clip.experiment(), std::nullopt);
        // A decision whose source is "usual" is no experiment, whatever its propensity. Setting
        // the list here also makes the appends below valid, since they reach through the optional.
        clip.decisions = QList<ClipDecision>{{"hook", "question", "usual", 0.9}};
        QCOMPARE(clip.experiment(), std::nullopt);
        clip.decisions->append({"pace", "fast", "explore", std::nullopt});
        // A second exploring decision, with a propensity the first one lacks. The expected "pace"
        // shows that list order decides and that a missing propensity is no obstacle.
        clip.decisions->append({"length", "short", "explore", 0.2});
        QCOMPARE(clip.experiment()->factor, "pace");
    }

    // A clip that is waiting or being rendered refuses edits, while a failed one accepts them just
    // as a ready one does.
    void editsRefusedWhileRendering_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("accepts");
        QTest::newRow("pending") << "pending" << false;
        QTest::newRow("rendering") << "rendering" << false;
        QTest::newRow("ready") << "ready" << true;
        QTest::newRow("failed") << "failed" << true;
    }
    void editsRefusedWhileRendering()
    {
        QFETCH(QString, status);
        QFETCH(bool, accepts);
        Clip clip;
        clip.status = status;
        QCOMPARE(clip.acceptsEdits(), accepts);
    }
};

// Supplies the program's entry point for this test class, so the file builds into a test program
// of its own.
TAVO_TEST_GUILESS_MAIN(ClipRecordsTest)
#include "test_clip_records.moc"
