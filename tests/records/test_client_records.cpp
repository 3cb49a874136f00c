// Client records: strict decoding of a workspace and its brand kit and strategy, what is written back,
// the colour readers and the readings of the brand kit's switches.
#include "../support/TestMain.h"
#include "Records/Json.h"
#include "Records/Workspace.h"
#include "QuotedJson.h"

#include <QTest>

using namespace tavo;
using tavo::json::decode;
using tavo::json::encode;

namespace {

// The JSON constants are compact text with fixed member order, because some tests compare encoded
// bytes against them and the table rows swap exact snippets of them. A changed space or order here
// breaks those rows. Each constant is built from the ones above it, so they must stay in this
// order within the file.
const QByteArray kCaptions = R"({"enabled":true,"style":"word_level","font_name":"Inter","font_size":64,)"
                             R"("highlight_color":"&H0000FFFF&","position":"bottom"})";
// Holds just the members a brand kit cannot do without. Adding an optional one here would break
// the tests that expect optional fields to be absent.
const QByteArray kBrand = R"({"captions":)" + kCaptions +
                          R"(,"layout":"fill","tighten":true,"hook":{"enabled":true,"seconds":4},)"
                          R"("logo":{"position":"top_right","scale":0.12,"opacity":1}})";
// Leaves out references_read, so the encoding test can show that an unset synthesis is not
// written.
const QByteArray kStrategy = R"({"brief":"","focus":[],"focus_mode":"prefer","avoid":[],"angle":"",)"
                             R"("max_clips":5,"min_s":20,"max_s":60})";
// created_at comes last, so a row that removes it must take the comma before it, while a row that
// removes folder takes the comma after it.
const QByteArray kWorkspace =
    R"({"id":"w1","name":"Acme","color":"#3D63C9","folder":"/home/u/Acme","brand":)" + kBrand +
    R"(,"strategy":)" + kStrategy + R"(,"created_at":"2025-01-01T00:00:00Z"})";

// A whole reference that decodes, with a note that the equality test can change. Its workspace_id
// matches the id in kWorkspace.
const QByteArray kClientReference =
    R"({"id":"r","workspace_id":"w1","label":"","source":"s","seconds":30,"cuts":1,)"
    R"("cuts_per_minute":2,"median_shot_s":3,"shortest_shot_s":1,"width":1,"height":1,)"
    R"("note":"fine","created_at":"t"})";

using recordtest::replaced;

// Decodes afresh on each call, so a test may alter its kit without touching another's. The result
// is unwrapped unchecked, which relies on kBrand staying valid.
BrandKit brand()
{
    return decode<BrandKit>(kBrand).value();
}

// Sets the length alone; the record is built directly and not decoded, so the members that
// decoding requires can stay at their defaults.
ClipReference reference(double seconds)
{
    ClipReference r;
    r.seconds = seconds;
    return r;
}

} // namespace

// Qt Test runs each slot as a test. A slot whose name ends in _data fills the table for the slot
// of the same name without the ending, which then runs once per row. The names and types given to
// addColumn must match those in QFETCH. Most records start from the JSON constants above, or from
// default values where only a reading is tested, so a new required member has to be added to those
// constants too.
class ClientRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row but the first makes one change to kWorkspace. An empty failurePath means the text
    // must decode; otherwise it is the exact path the error must report, with dots between members
    // and an index for list items.
    void workspaceDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failurePath");

        QTest::newRow("required only") << kWorkspace << "";
        // The snippet takes the preceding comma along, since a comma left before the closing brace
        // would fail as bad JSON and not as a missing member.
        QTest::newRow("no created at")
            << replaced(kWorkspace, R"(,"created_at":"2025-01-01T00:00:00Z")", "") << "created_at";
        QTest::newRow("no folder") << replaced(kWorkspace, R"("folder":"/home/u/Acme",)", "") << "folder";
        // Null counts as absent for an optional record, so this decodes. The next row gives an
        // empty object, which is present, so its own required members are checked and client_name
        // is reported.
        QTest::newRow("plan null") << replaced(kWorkspace, R"("id":"w1")", R"("id":"w1","plan":null)") << "";
        QTest::newRow("plan empty") << replaced(kWorkspace, R"("id":"w1")", R"("id":"w1","plan":{})")
                                    << "plan.client_name";
        // An optional list does not excuse its items: the reference has an id but no workspace_id,
        // and the error path names the item by its index.
        QTest::newRow("bad reference inside")
            << replaced(kWorkspace, R"("id":"w1")", R"("id":"w1","references":[{"id":"r"}])")
            << "references[0].workspace_id";
        QTest::newRow("profile of wrong type inside")
            << replaced(kWorkspace, R"("id":"w1")", R"("id":"w1","reference_profile":{"seconds":"long"})")
            << "reference_profile.seconds";
        // The number of references is given as text, yet decoding succeeds. The synthesis is read
        // leniently, unlike the profile in the row above, where a wrong type fails the whole
        // workspace.
        QTest::newRow("lenient synthesis inside")
            << replaced(kWorkspace, R"("max_s":60)", R"("max_s":60,"references_read":{"references":"x"})")
            << "";
        QTest::newRow("brand without tighten")
            << replaced(kWorkspace, R"("tighten":true,)", "") << "brand.tighten";
        QTest::newRow("brand without layout")
            << replaced(kWorkspace, R"("layout":"fill",)", "") << "brand.layout";
        QTest::newRow("brand without hook")
            << replaced(kWorkspace, R"("hook":{"enabled":true,"seconds":4},)", "") << "brand.hook";
        // The logo is the last member of the brand, so here the comma before it goes.
        QTest::newRow("brand without logo")
            << replaced(kWorkspace, R"(,"logo":{"position":"top_right","scale":0.12,"opacity":1})", "")
            << "brand.logo";
        // The snippet includes the seconds because "enabled":true alone also occurs in the
        // captions.
        QTest::newRow("hook without seconds")
            << replaced(kWorkspace, R"("enabled":true,"seconds":4)", R"("enabled":true)")
            << "brand.hook.seconds";
        // Whole-number fields refuse a fraction instead of rounding it: 64.5 fails here, as 5.5
        // does for max_clips below.
        QTest::newRow("fractional font size")
            << replaced(kWorkspace, R"("font_size":64)", R"("font_size":64.5)") << "brand.captions.font_size";
        QTest::newRow("fractional max clips")
            << replaced(kWorkspace, R"("max_clips":5)", R"("max_clips":5.5)") << "strategy.max_clips";
        // The opposite case is allowed: 1 is a valid value for a field held as a double.
        QTest::newRow("whole number for a double")
            << replaced(kWorkspace, R"("scale":0.12)", R"("scale":1)") << "";
        // keep_on may be left out, but when it is present it must be a list.
        QTest::newRow("keep on of wrong type")
            << replaced(kWorkspace, R"("tighten":true)", R"("tighten":true,"keep_on":"the host")")
            << "brand.keep_on";
        // Decoding does not check these strings against a list of known values, so a value unknown
        // to the app does not make the workspace unreadable.
        QTest::newRow("unlisted values travel")
            << replaced(kWorkspace, R"("layout":"fill")",
                        R"("layout":"zoom","speakers":"everyone","pace":"x")")
            << "";
    }
    void workspaceDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failurePath);
        const auto decoded = decode<Workspace>(json);
        // The outcome is compared first, since a failed comparison ends the test there. The error
        // is then read only when decoding did fail.
        QCOMPARE(decoded.ok(), failurePath.isEmpty());
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, failurePath);
    }

    // Absent members must come out as nullopt and not as default records, or they would be written
    // back as if someone had set them.
    void minimalWorkspaceHasNothingOptional()
    {
        const Workspace w = decode<Workspace>(kWorkspace).value();
        QCOMPARE(w.plan, std::nullopt);
        QCOMPARE(w.usage, std::nullopt);
        QCOMPARE(w.publishing, std::nullopt);
        QCOMPARE(w.performance, std::nullopt);
        QCOMPARE(w.audience, std::nullopt);
        QCOMPARE(w.explore, std::nullopt);
        QCOMPARE(w.references, std::nullopt);
        QCOMPARE(w.referenceProfile, std::nullopt);
        QCOMPARE(w.brand.format, std::nullopt);
        QCOMPARE(w.brand.pace, std::nullopt);
        QCOMPARE(w.brand.keepOn, std::nullopt);
        QVERIFY(w.strategy.focus.isEmpty());
        // Comparing whole records after encoding and decoding also catches a member that only one
        // of the two directions handles.
        QCOMPARE(decode<Workspace>(encode(w).json).value(), w);
    }

    // Checks the difference between unset, null and empty. The first two are not written, while an
    // empty list is a value of its own.
    void brandKitWritesOnlyWhatIsSet()
    {
        // All optional fields absent: exactly the five required keys.
        BrandKit kit = brand();
        // An exact comparison, so it also fixes the member order and the number format: 0.12 stays
        // 0.12 and a whole 1 gets no decimals.
        QCOMPARE(encode(kit).json,
                 R"({"captions":)" + kCaptions +
                     R"(,"layout":"fill","tighten":true,"hook":{"enabled":true,"seconds":4},)"
                     R"("logo":{"position":"top_right","scale":0.12,"opacity":1}})");
        // Null reads as not set and stays out.
        const BrandKit nulled =
            decode<BrandKit>(replaced(kBrand, R"("tighten")", R"("protect_text":null,"tighten")")).value();
        // Decoding turns null into nullopt, which is why the encoder has nothing to write for it.
        QCOMPARE(nulled.protectText, std::nullopt);
        QVERIFY(!encode(nulled).json.contains("protect_text"));
        // Absent and empty differ.
        kit.keepOn = QList<QString>{};
        QVERIFY(encode(kit).json.contains(R"("keep_on":[])"));
        // Carried switches the app never reads still travel back.
        const BrandKit carried =
            decode<BrandKit>(
                replaced(kBrand, R"("tighten")", R"("pictures":false,"listener_cuts":true,"tighten")"))
                .value();
        QVERIFY(encode(carried).json.contains(R"("pictures":false)"));
        QVERIFY(encode(carried).json.contains(R"("listener_cuts":true)"));
    }

    void strategyEncoding()
    {
        Strategy strategy = decode<Strategy>(kStrategy).value();
        QVERIFY(!encode(strategy).json.contains("references_read"));
        // A default synthesis is enough to make the member present, even though it holds zero
        // references.
        strategy.referencesRead = ReferenceSynthesis{};
        // Matches only the start of the object, up to the comma after shapes, so members after
        // that are not fixed by this test.
        QVERIFY(encode(strategy).json.contains(R"("references_read":{"references":0,"shapes":[],)"));
    }

    // Workspace equality has to reach into nested lists. A comparison that stopped at ids or list
    // sizes would miss an edited note.
    void workspacesDifferingInAReferenceNoteDiffer()
    {
        const Workspace a = decode<Workspace>(replaced(kWorkspace, R"("id":"w1")",
                                                       "\"id\":\"w1\",\"references\":[" + kClientReference + "]"))
                                .value();
        // The copy shares no visible state with the original: writing through the non-const list
        // detaches it, so the note in a stays "fine".
        Workspace b = a;
        (*b.references)[0].note = "other";
        QVERIFY(a != b);
    }

    // The rgb column is 0xRRGGBB. Text that cannot be read as a colour must give kMarkColor
    // instead of an error.
    void cssColors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("rgb");
        QTest::newRow("#F4C21B") << "#F4C21B" << 0xF4C21Bu;
        QTest::newRow("no hash") << "3D63C9" << 0x3D63C9u;
        // Hashes are dropped at both ends, however many there are, but one in the middle makes the
        // text unreadable, as the last row shows.
        QTest::newRow("hashes both ends, lower case") << "##3d63c9##" << 0x3D63C9u;
        QTest::newRow("leading plus") << "+3D63C9" << 0x3D63C9u;
        // The digits are read as one number, so F00 is 0x000F00, a green, and not the red that CSS
        // shorthand would give.
        QTest::newRow("shorthand not expanded") << "#F00" << 0x000F00u;
        // 80FF0000 fits in 32 bits and only the low 24 are kept, leaving FF0000.
        QTest::newRow("eight digits drop the top byte") << "#80FF0000" << 0xFF0000u;
        // Twelve digits, but their value is just FF0000. The limit is on the value and not on the
        // length of the text.
        QTest::newRow("leading zeros are not significant") << "#000000FF0000" << 0xFF0000u;
        // 180FF0000 needs more than 32 bits, so it falls back instead of being cut down to its low
        // digits.
        QTest::newRow("nine significant digits") << "#180FF0000" << kMarkColor;
        QTest::newRow("leading space") << " #3D63C9" << kMarkColor;
        QTest::newRow("0x prefix") << "0x3D63C9" << kMarkColor;
        QTest::newRow("letter beyond f") << "#3D63G9" << kMarkColor;
        QTest::newRow("empty") << "" << kMarkColor;
        QTest::newRow("only hashes") << "##" << kMarkColor;
        // One leading plus is accepted, but it needs digits after it, and a second plus is
        // refused.
        QTest::newRow("plus alone") << "#+" << kMarkColor;
        QTest::newRow("two plus signs") << "++3D63C9" << kMarkColor;
        QTest::newRow("minus") << "-1" << kMarkColor;
        QTest::newRow("hash inside") << "#3D#63C9" << kMarkColor;
    }
    void cssColors()
    {
        QFETCH(QString, text);
        QFETCH(uint, rgb);
        QCOMPARE(cssColor(text), quint32(rgb));
        // The same text goes through the workspace too, so its reading cannot drift away from the
        // free function.
        Workspace w;
        w.color = text;
        QCOMPARE(w.colorRgb(), quint32(rgb));
    }

    // ASS colours list their bytes as alpha, blue, green, red, the reverse of the rgb column.
    // &H000000FF& therefore has FF in the red byte and reads as 0xFF0000.
    void assColors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("rgb");
        QTest::newRow("pure red") << "&H000000FF&" << 0xFF0000u;
        QTest::newRow("pure red in lower case") << "&h000000ff&" << 0xFF0000u;
        QTest::newRow("yellow") << "&H0000FFFF&" << 0xFFFF00u;
        // Without the markers six digits remain, 00FFFF: blue 00, green FF, red FF, which gives
        // 0xFFFF00.
        QTest::newRow("six left after removals") << "&H00FFFF" << 0xFFFF00u;
        QTest::newRow("pure blue") << "&h00ff0000&" << 0x0000FFu;
        // Only the last six digits count. From 80102030 that leaves blue 10, green 20 and red 30,
        // so the result is 0x302010.
        QTest::newRow("alpha ignored") << "&H80102030&" << 0x302010u;
        QTest::newRow("bare digits") << "102030" << 0x302010u;
        // Five digits are left after the markers go. They are not padded to six; the text counts
        // as unreadable.
        QTest::newRow("fewer than six") << "&H0FFFF&" << kMarkColor;
        QTest::newRow("word") << "red" << kMarkColor;
        QTest::newRow("empty") << "" << kMarkColor;
        QTest::newRow("only markers") << "&H&" << kMarkColor;
        QTest::newRow("not hexadecimal") << "&H00GGFFFF&" << kMarkColor;
    }
    void assColors()
    {
        QFETCH(QString, text);
        QFETCH(uint, rgb);
        QCOMPARE(assColor(text), quint32(rgb));
        CaptionOptions captions;
        captions.highlightColor = text;
        QCOMPARE(captions.highlightRgb(), quint32(rgb));
    }

    // The way back swaps red and blue again, writes alpha as 00, pads to eight digits and uses
    // capitals: 0x0A0B0C becomes &H000C0B0A&.
    void assColorTexts()
    {
        QCOMPARE(assColorText(0xFF0000), QString("&H000000FF&"));
        QCOMPARE(assColorText(0x0000FF), QString("&H00FF0000&"));
        QCOMPARE(assColorText(0x000000), QString("&H00000000&"));
        QCOMPARE(assColorText(0x0A0B0C), QString("&H000C0B0A&"));
        // Reading what was written must return the same number, which holds only while both
        // functions agree on the byte order.
        for (const quint32 rgb : {0xF4C21Bu, 0x123456u, 0xFFFFFFu})
            QCOMPARE(assColor(assColorText(rgb)), rgb);
    }

    // The order of precedence is: captions off beats everything, then a non-empty style id pins
    // the look, then the style name decides. The look is carried as an int and cast on both sides.
    void captionLook_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("styleId"); // "<none>": absent
        QTest::addColumn<int>("look");
        using L = CaptionOptions::Look;
        // A style id is present, yet the look is None because captions are off.
        QTest::newRow("off") << false << "word_level"
                             << "simple_lime" << int(L::None);
        // An empty id counts as no id. With mix or word_level the look is then chosen per clip.
        QTest::newRow("mix, empty id") << true << "mix"
                                       << "" << int(L::PerClip);
        QTest::newRow("word level, no id") << true << "word_level"
                                           << "<none>" << int(L::PerClip);
        // The id wins over the style name: plain alone would be Older, as the next row shows.
        QTest::newRow("plain with id is pinned") << true << "plain"
                                                 << "simple_lime" << int(L::Pinned);
        QTest::newRow("plain") << true << "plain"
                               << "<none>" << int(L::Older);
        // A style name that is not recognised is treated like the older styles and not like a
        // per-clip choice.
        QTest::newRow("unlisted style") << true << "neon"
                                        << "" << int(L::Older);
    }
    void captionLook()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, style);
        QFETCH(QString, styleId);
        QFETCH(int, look);
        CaptionOptions captions;
        captions.enabled = enabled;
        captions.style = style;
        // An absent id and an empty one are different values in the record, so the marker text
        // leaves the field unset instead of storing "".
        if (styleId != "<none>")
            captions.styleId = styleId;
        QCOMPARE(int(captions.look()), look);
    }

    // Starts from captions that are switched off and boxed, so the writers must overwrite every
    // field the reading depends on, not just the id.
    void captionLookWrites()
    {
        CaptionOptions captions = decode<CaptionOptions>(kCaptions).value();
        captions.enabled = false;
        captions.style = "boxed";
        // Pinned is expected straight after this call, so pinning also has to switch captions on;
        // a disabled record would read as None.
        captions.pinStyle("simple_lime");
        QCOMPARE(captions.look(), CaptionOptions::Look::Pinned);
        captions.leaveLookToEngine();
        QCOMPARE(captions.look(), CaptionOptions::Look::PerClip);
        QCOMPARE(captions.style, QString("word_level"));
        // The id is emptied and not reset, so it is still written as "". The previous id,
        // simple_lime, would otherwise keep the look pinned.
        QCOMPARE(captions.styleId, std::optional<QString>(""));
        QCOMPARE(captions.uppercase, std::optional<bool>(true));
        QVERIFY(encode(captions).json.contains(R"("style_id":"")"));
    }

    // Known styles have fixed names that need not resemble their keys, such as Pop for word_level.
    void captionStyleNames_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("name");
        QTest::newRow("mix") << "mix"
                             << "A mix";
        QTest::newRow("word_level") << "word_level"
                                    << "Pop";
        QTest::newRow("karaoke_sentence") << "karaoke_sentence"
                                          << "Line";
        QTest::newRow("boxed") << "boxed"
                               << "Boxed";
        QTest::newRow("clean") << "clean"
                               << "Clean";
        QTest::newRow("minimal") << "minimal"
                                 << "Minimal";
        QTest::newRow("plain") << "plain"
                               << "Plain";
        // Any other text is shown with each word capitalised and the rest in lower case, so "big
        // BOLD" becomes "Big Bold".
        QTest::newRow("other words") << "big BOLD"
                                     << "Big Bold";
    }
    void captionStyleNames()
    {
        QFETCH(QString, style);
        QFETCH(QString, name);
        QCOMPARE(captionStyleFallbackName(style), name);
    }

    // keep_on is looked at before speakers. Only a list with a single known name gives Host or
    // Guest; an empty list leaves the decision to speakers.
    void onScreen_data()
    {
        QTest::addColumn<QString>("speakers"); // "<none>": absent
        QTest::addColumn<QStringList>("keepOn");
        QTest::addColumn<int>("reading");
        using O = BrandKit::OnScreen;
        QTest::newRow("nothing set") << "<none>" << QStringList() << int(O::FollowsTalker);
        QTest::newRow("auto") << "auto" << QStringList() << int(O::FollowsTalker);
        // A speakers value that is not recognised falls back to following the talker, the same as
        // an absent one.
        QTest::newRow("unlisted speakers") << "everyone" << QStringList() << int(O::FollowsTalker);
        QTest::newRow("main") << "main" << QStringList() << int(O::HostAndMainGuest);
        QTest::newRow("the host") << "auto" << QStringList{"the host"} << int(O::Host);
        // The names are matched without regard to case.
        QTest::newRow("The Guest in capitals") << "auto" << QStringList{"The GUEST"} << int(O::Guest);
        QTest::newRow("keep on wins over main") << "main" << QStringList{"the guest"} << int(O::Guest);
        // None of the single-person readings covers two names, so the list is reported as set
        // elsewhere, as is a described person in the next row.
        QTest::newRow("both is from a brief")
            << "auto" << QStringList{"the guest", "the host"} << int(O::SetElsewhere);
        QTest::newRow("described person")
            << "main" << QStringList{"the woman in red"} << int(O::SetElsewhere);
    }
    void onScreen()
    {
        QFETCH(QString, speakers);
        QFETCH(QStringList, keepOn);
        QFETCH(int, reading);
        BrandKit kit;
        if (speakers != "<none>")
            kit.speakers = speakers;
        // The list is set in every row, empty or not, so these rows test an empty keep_on and not
        // an absent one.
        kit.keepOn = QList<QString>(keepOn);
        QCOMPARE(int(kit.onScreen()), reading);
    }

    // Each row fixes the two members side by side, since a choice is stored in both. SetElsewhere
    // has no row, because it writes nothing and is checked separately.
    void onScreenWrites_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QByteArray>("written");
        using O = BrandKit::OnScreen;
        QTest::newRow("engine") << int(O::FollowsTalker) << QByteArray(R"("speakers":"auto","keep_on":[])");
        QTest::newRow("host and guest")
            << int(O::HostAndMainGuest) << QByteArray(R"("speakers":"main","keep_on":[])");
        QTest::newRow("host") << int(O::Host) << QByteArray(R"("speakers":"auto","keep_on":["the host"])");
        QTest::newRow("guest") << int(O::Guest) << QByteArray(R"("speakers":"auto","keep_on":["the guest"])");
    }
    void onScreenWrites()
    {
        QFETCH(int, choice);
        QFETCH(QByteArray, written);
        BrandKit kit = brand();
        // Both fields start with values that conflict with most choices. Picking Host has to turn
        // main back into auto, and picking HostAndMainGuest has to empty the list, or the old
        // description would still win.
        kit.speakers = "main";
        kit.keepOn = QList<QString>{"the woman in red"};
        kit.setOnScreen(BrandKit::OnScreen(choice));
        // Reading back must give the choice just written, which ties the setter to the precedence
        // used by onScreen().
        QCOMPARE(int(kit.onScreen()), choice);
        QVERIFY(encode(kit).json.contains(written));

        BrandKit untouched = brand();
        untouched.keepOn = QList<QString>{"the woman in red"};
        const BrandKit before = untouched;
        // SetElsewhere stands for wording the app cannot express, so choosing it must leave that
        // wording and the rest of the kit alone.
        untouched.setOnScreen(BrandKit::OnScreen::SetElsewhere);
        QCOMPARE(untouched, before);
    }

    // Begins with a default kit to fix what each reading says when nothing is set, then sets one
    // field at a time on the same kit.
    void brandReadings()
    {
        BrandKit kit;
        QVERIFY(kit.formatLeftToEngine());
        QVERIFY(kit.paceLeftToEngine());
        QCOMPARE(kit.pipelineName(), QString("simple"));
        QCOMPARE(kit.listenersChoice(), QString("auto"));
        QCOMPARE(kit.switchingChoice(), QString("auto"));
        QVERIFY(!kit.hasStackVideo());
        // An unset switch reads as on; only an explicit false turns it off.
        QVERIFY(shownOn(kit.punchIn));
        QVERIFY(!shownOn(std::optional<bool>(false)));

        // For the format, "auto" means the same as absent. For the pace below, the empty string
        // does.
        kit.format = "auto";
        QVERIFY(kit.formatLeftToEngine());
        kit.format = "stack";
        QVERIFY(!kit.formatLeftToEngine());
        kit.pace = "";
        QVERIFY(kit.paceLeftToEngine());
        kit.pace = "brisk";
        QVERIFY(!kit.paceLeftToEngine());
        kit.pipeline = "directed";
        QCOMPARE(kit.pipelineName(), QString("directed"));
        // A path made only of spaces and tabs counts as no video.
        kit.stackVideo = "  \t";
        QVERIFY(!kit.hasStackVideo());
        kit.stackVideo = "/home/u/loop.mp4";
        QVERIFY(kit.hasStackVideo());
    }

    // Only a list of exactly two numbers is a range. Shorter and longer lists give nothing instead
    // of using their first entries.
    void referenceRange_data()
    {
        QTest::addColumn<QList<double>>("vary");
        QTest::addColumn<bool>("isRange");
        QTest::newRow("two numbers") << QList<double>{1.2, 2.8} << true;
        QTest::newRow("one number") << QList<double>{2.0} << false;
        QTest::newRow("empty") << QList<double>{} << false;
        QTest::newRow("three numbers") << QList<double>{1, 2, 3} << false;
    }
    void referenceRange()
    {
        QFETCH(QList<double>, vary);
        QFETCH(bool, isRange);
        BrandKit kit;
        kit.referenceVary = vary;
        QCOMPARE(kit.referenceRange().has_value(), isRange);
        // The second entry is read only for a true range, as the shorter rows have no such index.
        // The pair keeps the order of the list.
        if (isRange)
            QCOMPARE(*kit.referenceRange(), std::pair(vary[0], vary[1]));
    }

    // Zero and negative lengths both mean that the hook stays for the whole clip.
    void hookDuration()
    {
        const auto hook = [](double seconds) { return HookOptions{true, seconds}; };
        QVERIFY(hook(0).staysWholeClip());
        QVERIFY(hook(-1).staysWholeClip());
        QVERIFY(!hook(4).staysWholeClip());
    }

    // Cutting to references needs a reference gap and at least three references with a length
    // above zero. Unmeasured ones are skipped and do not block: 10, -1, 20, 30 still has three,
    // while 10, 0, 30 has only two.
    void cutToReferences_data()
    {
        QTest::addColumn<bool>("gap");
        QTest::addColumn<QList<double>>("lengths");
        QTest::addColumn<bool>("cut");
        QTest::newRow("gap and three measured") << true << QList<double>{10, 20, 30} << true;
        QTest::newRow("gap, one unmeasured") << true << QList<double>{10, 0, 30} << false;
        QTest::newRow("gap, three of four measured") << true << QList<double>{10, -1, 20, 30} << true;
        QTest::newRow("no gap") << false << QList<double>{10, 20, 30} << false;
        QTest::newRow("no references") << true << QList<double>{} << false;
    }
    void cutToReferences()
    {
        QFETCH(bool, gap);
        QFETCH(QList<double>, lengths);
        QFETCH(bool, cut);
        Workspace w;
        if (gap)
            w.brand.referenceGap = 1.8;
        // With no lengths the optional list stays unset, so that row tests an absent list and not
        // an empty one. Otherwise the list must exist before anything is appended to it.
        if (!lengths.isEmpty()) {
            w.references = QList<ClipReference>{};
            for (double seconds : lengths)
                w.references->append(reference(seconds));
        }
        QCOMPARE(w.cutToReferences(), cut);
    }

    // The two lengths stay at least five seconds apart, and the setter limits the value it was
    // given instead of moving the other one. The steps share one strategy, so their order matters.
    void strategyClipLengths()
    {
        Strategy s;
        s.minS = 20;
        s.maxS = 60;
        // With a maximum of 60 the minimum can reach 55, so 58 is lowered to 55.
        s.setMinS(58);
        QCOMPARE(s.minS, 55);
        s.setMinS(10);
        QCOMPARE(s.minS, 10);
        // The minimum is 10 by now, so the maximum cannot go below 15 and 12 is raised to it.
        s.setMaxS(12);
        QCOMPARE(s.maxS, 15);
        s.setMaxS(90);
        QCOMPARE(s.maxS, 90);
        QVERIFY(!s.focusOnly());
        s.focusMode = "only";
        QVERIFY(s.focusOnly());
    }

    // The list order is part of the contract here, not just its contents. The extra brackets
    // around the expected list keep its commas from splitting the macro's arguments.
    void frameFormatTexts()
    {
        QStringList keys;
        for (const FrameFormat &format : frameFormats())
            keys << format.key;
        QCOMPARE(keys, (QStringList{"full", "card", "bar", "duo", "stack"}));
        QCOMPARE(frameFormat("stack")->editorTitle, QString("Over a video"));
        QCOMPARE(frameFormat("duo")->kitLabel, QString("Both people, stacked"));
        // "auto" is a valid setting for a kit but not a format of its own, so the lookup finds
        // nothing and callers must check before they use the result.
        QCOMPARE(frameFormat("auto"), std::nullopt);
    }
};

// The class is declared in a .cpp, so the .moc include that follows must stay: without the code it
// brings in, the Q_OBJECT class does not link.
TAVO_TEST_GUILESS_MAIN(ClientRecordsTest)
#include "test_client_records.moc"
