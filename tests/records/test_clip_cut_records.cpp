// The re-cut body carries only what changed, in its fixed member order, with emptied lists present and
// unchanged ones absent; the transcript answer tells a missing word list from an empty one.
#include "../support/TestMain.h"
#include "Records/ClipCut.h"
#include "Records/Json.h"

#include "QuotedJson.h"

#include <QTest>

#include <functional>

using namespace tavo;
using tavo::json::decode;
using tavo::json::encode;

using Change = std::function<void(ClipCutState &)>;
// Lets a table column hold a function, and the line below does the same for a whole body. The
// macro specialises a template in the global namespace, so both must stay outside the unnamed
// namespace, and so must the alias.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(tavo::ClipCutBody)

namespace {

using recordtest::j;

// A ready clip with a cut, a fix, a cold open, one insert, a look and a caption style, and no emphasis or
// kept automatic edits at all.
Clip sampleClip()
{
    // The values agree with one another: 41 minus 12.5 is the duration of 28.5, and the cut, fix,
    // cold open and insert all lie between start and end. The insert also has an image and a
    // query, which the body tests expect to be left out. Changing a value here changes the
    // expected JSON in many rows.
    const auto clip = decode<Clip>(
        j("{'id':'c1','job_id':'j1','video_id':'v1','rank':1,'start_s':12.5,'end_s':41,'duration_s':28.5,"
          "'title':'Why solar wins','description':'D','status':'ready','review':'unreviewed',"
          "'created_at':'2024-05-02T10:00:00Z','caption_look':'bold','caption_style':'pop',"
          "'edit':{'cuts':[[13,14.5]],'fixes':[{'at':20.25,'text':'GW'}],'teaser':[30,33],"
          "'inserts':[{'s':15,'e':17,'display':'card','image':'/p.jpg','query':'solar farm'}]}}"));
    return clip.value();
}

// Written with single quotes, so it must go through j() before decoding. Its id differs from the
// job_id of the sample clip, which keeps the two jobs apart in a failure.
const char *kJob =
    "{'id':'j2','video_id':'v1','status':'queued','stage':'render','progress':0,'clips_ready':0,"
    "'created_at':'2024-05-02T10:05:00Z'}";

} // namespace

// Follows a re-cut from end to end. ClipCutState::of() flattens a clip into the values an editor
// works on, ClipCutBody::between() compares the applied state with the working one, and encode()
// writes the difference. The later tests decode the answers: the transcript, and the clip and job
// that come back from an edit. Nearly all start from sampleClip(), so their expectations depend on
// its values.
class ClipCutRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Shows where each value comes from when the clip has no overrides and no plan: the headline
    // is the title, the format falls back to "full", and lists missing from the edit become empty
    // ones.
    void stateOfClip()
    {
        const ClipCutState state = ClipCutState::of(sampleClip());
        QCOMPARE(state.start, 12.5);
        QCOMPARE(state.end, 41.0);
        QCOMPARE(state.cuts, (QList<QList<double>>{{13, 14.5}}));
        QCOMPARE(state.emphasis, QList<double>());
        QCOMPARE(state.keepAuto, QList<QList<double>>());
        QCOMPARE(state.teaser, (QList<double>{30, 33}));
        QCOMPARE(state.look, "bold");
        QCOMPARE(state.captionStyle, "pop");
        QCOMPARE(state.format, "full");
        QCOMPARE(state.headline, "Why solar wins");
    }

    // The format is taken from the overrides, then from the plan, then "full". The overrides
    // column may start with "plan:" and a four-letter format, which the test strips before it
    // decodes the rest as JSON.
    void stateOfClipFormatAndStyle_data()
    {
        QTest::addColumn<QByteArray>("overrides");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("style"); // "-": none
        QTest::newRow("no overrides") << QByteArray() << "full"
                                      << "pop";
        QTest::newRow("overrides without a format") << j("{}") << "full"
                                                    << "pop";
        QTest::newRow("overridden format") << j("{'format':'duo'}") << "duo"
                                           << "pop";
        // Switched-off captions read as the style "none", although both the override and the clip
        // itself name a style.
        QTest::newRow("captions switched off")
            << j("{'captions':{'enabled':false,'style_id':'clean'}}") << "full"
            << "none";
        QTest::newRow("overridden style") << j("{'captions':{'style_id':'clean'}}") << "full"
                                          << "clean";
        // A clip the engine rendered as a card opens as a card, not as "full".
        QTest::newRow("planned format") << j("plan:card") << "card"
                                        << "pop";
        // Both sources are set here: the plan says card, the override says bar, and the override
        // wins.
        QTest::newRow("overridden over planned") << j("plan:card{'format':'bar'}") << "bar"
                                                 << "pop";
    }
    void stateOfClipFormatAndStyle()
    {
        QFETCH(QByteArray, overrides);
        QFETCH(QString, format);
        QFETCH(QString, style);
        Clip clip = sampleClip();
        // For plan:card{...} the prefix takes five characters, mid(5, 4) yields "card" and mid(9)
        // leaves the JSON. A planned format whose name is not four letters long would be cut in
        // the wrong place.
        if (overrides.startsWith("plan:")) {
            clip.edit->plan = ClipPlan{};
            clip.edit->plan->format = QString::fromLatin1(overrides.mid(5, 4));
            overrides = overrides.mid(9);
        }
        // Empty text leaves the overrides unset, which is a different case from the row with an
        // empty object.
        if (!overrides.isEmpty())
            clip.overrides = decode<ClipOverrides>(overrides).value();
        const ClipCutState state = ClipCutState::of(clip);
        QCOMPARE(state.format, format);
        QCOMPARE(state.captionStyle.value_or("-"), style);
    }

    // Each row edits a copy of the sample's state and gives the exact body expected. An absent
    // member means unchanged, and an empty list means that everything in it was removed.
    void bodyHoldsOnlyWhatChanged_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("nothing") << Change([](ClipCutState &) {}) << j("{}");
        QTest::newRow("headline only") << Change([](ClipCutState &s) { s.headline = "Solar is winning"; })
                                       << j("{'headline':'Solar is winning'}");
        // Start and end travel as a pair. Moving one sends the other with its current value, so
        // 39.5 goes out together with the unchanged 12.5.
        QTest::newRow("end moved carries the start too")
            << Change([](ClipCutState &s) { s.end = 39.5; }) << j("{'start_s':12.5,'end_s':39.5}");
        QTest::newRow("start moved carries the end too")
            << Change([](ClipCutState &s) { s.start = 11; }) << j("{'start_s':11,'end_s':41}");
        // Only the final state is compared, not the steps that led to it, so an edit that was
        // undone leaves nothing to send.
        QTest::newRow("moved and back again") << Change([](ClipCutState &s) {
            s.end = 39.5;
            s.end = 41;
        }) << j("{}");
        // The empty list has to be written: leaving it out would say that the cold open is
        // unchanged.
        QTest::newRow("cold open removed")
            << Change([](ClipCutState &s) { s.teaser.clear(); }) << j("{'teaser':[]}");
        QTest::newRow("all cuts put back")
            << Change([](ClipCutState &s) { s.cuts.clear(); }) << j("{'cuts':[]}");
        // Lists are replaced and not merged, so the existing cut is sent again along with the new
        // one.
        QTest::newRow("a cut added sends the whole list") << Change([](ClipCutState &s) {
            s.cuts.append({20, 21});
        }) << j("{'cuts':[[13,14.5],[20,21]]}");
        QTest::newRow("emphasis the clip never had")
            << Change([](ClipCutState &s) { s.emphasis = {22.5}; }) << j("{'emphasis':[22.5]}");
        QTest::newRow("automatic edit kept") << Change([](ClipCutState &s) {
            s.keepAuto = {{25, 25.4}};
        }) << j("{'keep_auto':[[25,25.4]]}");
        QTest::newRow("fix changed") << Change([](ClipCutState &s) { s.fixes[0].text = "gigawatts"; })
                                     << j("{'fixes':[{'at':20.25,'text':'gigawatts'}]}");
        // The sample insert has an image and a query, but only its times and display are sent.
        QTest::newRow("insert display changed")
            << Change([](ClipCutState &s) { s.inserts[0].display = "full"; })
            << j("{'inserts':[{'s':15,'e':17,'display':'full'}]}");
        QTest::newRow("insert without a display")
            << Change([](ClipCutState &s) { s.inserts[0].display.reset(); })
            << j("{'inserts':[{'s':15,'e':17}]}");
        // The credit counts when the lists are compared, so the inserts are sent, but the credit
        // itself is not part of what is written.
        QTest::newRow("insert changed only in its credit")
            << Change([](ClipCutState &s) { s.inserts[0].credit = "Photo: A"; })
            << j("{'inserts':[{'s':15,'e':17,'display':'card'}]}");
        QTest::newRow("format changed")
            << Change([](ClipCutState &s) { s.format = "bar"; }) << j("{'format':'bar'}");
        // There is no way to say "no look" here: an unset value is treated as nothing to send, and
        // null is never written. A cleared caption style below behaves the same.
        QTest::newRow("look cleared sends nothing")
            << Change([](ClipCutState &s) { s.look.reset(); }) << j("{}");
        QTest::newRow("look changed")
            << Change([](ClipCutState &s) { s.look = "clean"; }) << j("{'look':'clean'}");
        QTest::newRow("another caption style")
            << Change([](ClipCutState &s) { s.captionStyle = "clean"; }) << j("{'caption_style':'clean'}");
        // Switching captions off is sent as the look "none", with no caption_style member at all.
        QTest::newRow("caption style none travels as the look")
            << Change([](ClipCutState &s) { s.captionStyle = "none"; }) << j("{'look':'none'}");
        // Both changes want the look member, and "none" takes it, so the other new look is
        // dropped.
        QTest::newRow("caption style none wins over a changed look") << Change([](ClipCutState &s) {
            s.look = "clean";
            s.captionStyle = "none";
        }) << j("{'look':'none'}");
        QTest::newRow("caption style cleared sends nothing")
            << Change([](ClipCutState &s) { s.captionStyle.reset(); }) << j("{}");
        QTest::newRow("everything, in member order")
            << Change([](ClipCutState &s) {
                   // The fields are set in a shuffled order on purpose, so the expected text can
                   // only come from the body's own member order. The end is never touched and is
                   // still sent, because the start moved.
                   s.start = 10;
                   s.captionStyle = "clean";
                   s.headline = "H";
                   s.format = "stack";
                   s.look = "karaoke";
                   s.keepAuto = {{25, 25.4}};
                   s.inserts.clear();
                   s.teaser = {31, 32};
                   s.emphasis = {22.5};
                   s.fixes.clear();
                   s.cuts = {{14, 15}};
               })
            << j("{'start_s':10,'end_s':41,'cuts':[[14,15]],'fixes':[],'emphasis':[22.5],'teaser':[31,32],"
                 "'inserts':[],'keep_auto':[[25,25.4]],'look':'karaoke','format':'stack','headline':'H',"
                 "'caption_style':'clean'}");
    }
    void bodyHoldsOnlyWhatChanged()
    {
        QFETCH(Change, change);
        QFETCH(QByteArray, json);
        // The state as it was applied is kept apart from the working copy, and between() takes
        // them in that order. Swapped, it would send the old values.
        const ClipCutState applied = ClipCutState::of(sampleClip());
        ClipCutState working = applied;
        change(working);
        const ClipCutBody body = ClipCutBody::between(applied, working);
        const auto encoded = encode(body);
        QVERIFY(encoded);
        QCOMPARE(encoded.json, json);
        // An unset member must be left out entirely, not written as null.
        QVERIFY(!encoded.json.contains("null"));
        // isEmpty() has to agree with the encoded text, so that a body reported as empty is
        // exactly the one that encodes to {}.
        QCOMPARE(body.isEmpty(), json == "{}");
    }

    // Encodes bodies built by hand, which covers refresh and pace, two members the comparison rows
    // never produce. One variable serves all rows: each row stores a copy, so it can be changed
    // afterwards.
    void bodyEncoding_data()
    {
        QTest::addColumn<ClipCutBody>("body");
        QTest::addColumn<QByteArray>("json");
        ClipCutBody body;
        QTest::newRow("empty") << body << j("{}");
        body.refresh = true;
        QTest::newRow("render again") << body << j("{'refresh':true}");
        // The reset matters, as refresh would otherwise carry over into the next row.
        body = {};
        body.cuts = QList<QList<double>>{};
        body.teaser = QList<double>{};
        QTest::newRow("emptied lists stay present") << body << j("{'cuts':[],'teaser':[]}");
        // The fields are set in another order than the expected text, which has look before pace
        // before caption_style.
        body = {};
        body.pace = "fast";
        body.captionStyle = "pop";
        body.look = "bold";
        QTest::newRow("order of declaration")
            << body << j("{'look':'bold','pace':'fast','caption_style':'pop'}");
    }
    void bodyEncoding()
    {
        QFETCH(ClipCutBody, body);
        QFETCH(QByteArray, json);
        QCOMPARE(encode(body).json, json);
    }

    // A words count of -1 means the transcript has no list, which a null gives as well as a
    // missing key; 0 means a list that is there but empty. In the rows with an error the count is
    // not checked.
    void transcript_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("words"); // -1: none
        QTest::addColumn<QString>("error");
        QTest::newRow("no words key") << j("{'clip_id':'c1'}") << -1 << "";
        QTest::newRow("null words") << j("{'clip_id':'c1','words':null}") << -1 << "";
        QTest::newRow("empty words") << j("{'clip_id':'c1','words':[]}") << 0 << "";
        QTest::newRow("two words") << j("{'clip_id':'c1','words':[{'w':'Solar,','s':1,'e':1.4},"
                                        "{'w':'now.','s':1.4,'e':1.9}]}")
                                   << 2 << "";
        // The first word is complete, so the path has to point at index 1 and its missing end. One
        // bad word fails the whole transcript.
        QTest::newRow("a word without its end")
            << j("{'clip_id':'c1','words':[{'w':'a','s':1,'e':2},{'w':'b','s':2}]}") << -1 << "words[1].e";
        QTest::newRow("a word of another type")
            << j("{'clip_id':'c1','words':[{'w':3,'s':1,'e':2}]}") << -1 << "words[0].w";
        QTest::newRow("words not a list") << j("{'clip_id':'c1','words':{}}") << -1 << "words";
        QTest::newRow("no clip id") << j("{'words':[]}") << -1 << "clip_id";
    }
    void transcript()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, words);
        QFETCH(QString, error);
        const auto decoded = decode<ClipTranscript>(json);
        QCOMPARE(decoded.ok(), error.isEmpty());
        if (!decoded.ok()) {
            QCOMPARE(decoded.error().path, error);
            // After a failure there is no record to look at, so the checks below must not be
            // reached.
            return;
        }
        // Compares presence before size, since only this tells a missing list from an empty one.
        QCOMPARE(decoded->words.has_value(), words >= 0);
        if (decoded->words)
            QCOMPARE(decoded->words->size(), words);
    }

    void editAnswers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error"); // empty: decodes
        QTest::addColumn<bool>("job");

        // The clip text comes from the encoder and not from a literal, so the test can require the
        // decoded clip to equal the sample in full.
        const QByteArray clip = encode(sampleClip()).json;
        const QByteArray job = j(kJob);
        QTest::newRow("headline answer without job") << "{\"clip\":" + clip + "}"
                                                     << "" << false;
        QTest::newRow("headline answer with job") << "{\"clip\":" + clip + ",\"job\":" + job + "}"
                                                  << "" << true;
        // The clip is required and the job is not: the reverse case, a clip without a job, decodes
        // two rows above.
        QTest::newRow("headline answer without clip") << "{\"job\":" + job + "}"
                                                      << "clip" << false;
        // replace() changes the array it is called on, so it works on a copy. The rank becomes
        // 1.5, which a whole-number field refuses, and the path starts with the clip member.
        QTest::newRow("headline answer with a bad clip")
            << "{\"clip\":" + QByteArray(clip).replace("\"rank\":1", "\"rank\":1.5") + "}"
            << "clip.rank" << false;
        // The job may be absent, but one that is present must be complete. This one has only its
        // id, so video_id is reported and the whole answer fails.
        QTest::newRow("headline answer with a bad job")
            << "{\"clip\":" + encode(sampleClip()).json + ",\"job\":{\"id\":\"j2\"}}"
            << "job.video_id" << false;
    }
    void editAnswers()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        QFETCH(bool, job);
        const auto decoded = decode<HeadlineResult>(json);
        QCOMPARE(decoded.ok(), error.isEmpty());
        if (!decoded.ok()) {
            QCOMPARE(decoded.error().path, error);
            return;
        }
        // Equality with the sample also shows that encoding a clip and decoding it again loses
        // nothing that the comparison covers.
        QCOMPARE(decoded->clip, sampleClip());
        QCOMPARE(decoded->job.has_value(), job);
    }

    // Covers the two answers that carry a note. In both the note is required, and each is decoded
    // once with it and once without.
    void promptEditAnswers()
    {
        const QByteArray clip = encode(sampleClip()).json;
        const auto clipEdit =
            decode<ClipEditResult>("{\"clip\":" + clip + ",\"note\":\"Tightened the start.\"}");
        QVERIFY2(clipEdit.ok(), qPrintable(clipEdit.error().description()));
        QCOMPARE(clipEdit->note, "Tightened the start.");
        QCOMPARE(clipEdit->job, std::nullopt);
        // The clip is valid here, so the path can only come from the missing note.
        QCOMPARE(decode<ClipEditResult>("{\"clip\":" + clip + "}").error().path, "note");

        const auto videoEdit =
            decode<VideoEditResult>("{\"note\":\"Shorter clips.\",\"job\":" + j(kJob) + "}");
        QVERIFY2(videoEdit.ok(), qPrintable(videoEdit.error().description()));
        QCOMPARE(videoEdit->job->id, "j2");
        // The null job is accepted as absent, which leaves the missing note as the reported error.
        QCOMPARE(decode<VideoEditResult>(j("{'job':null}")).error().path, "note");
    }
};

TAVO_TEST_GUILESS_MAIN(ClipCutRecordsTest)
#include "test_clip_cut_records.moc"
