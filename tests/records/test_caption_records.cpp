// Caption styles decode leniently field by field, the catalogue fails on one style without an id, and a
// clip's caption override keeps only the style it extends and its first literal highlight colour.
#include "../support/TestMain.h"
#include "Records/Captions.h"
#include "Records/Json.h"

#include "QuotedJson.h"

#include <QTest>

using namespace tavo;
using tavo::json::decode;
using tavo::json::encode;

// Lets these types be stored in a QVariant, as addColumn and QFETCH require. The macro has to
// stand outside any namespace and before the first use, hence the full type names.
Q_DECLARE_METATYPE(tavo::CaptionStyleInfo)
Q_DECLARE_METATYPE(tavo::ClipCaptions)

namespace {

using recordtest::j;

// The name equals the id because that is the fallback for a style without a usable name.
// Everything else comes from the record's own initialisers, so rows built on this check that a
// field falls back to its default, not what that default is.
CaptionStyleInfo styleWithDefaults(const QString &id)
{
    CaptionStyleInfo style;
    style.id = id;
    style.name = id;
    return style;
}

// Applies a change by reference to the default style "pop". The expected value then differs from
// the defaults in just the named fields, and the row's JSON has to use the id "pop" to match.
template <class F> CaptionStyleInfo changed(F change)
{
    CaptionStyleInfo style = styleWithDefaults(QStringLiteral("pop"));
    change(style);
    return style;
}

} // namespace

class CaptionRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row spoils or sets one part of a style and expects the rest to keep its defaults. Rows
    // that expect styleWithDefaults("pop") are those where the given value is thrown away.
    void styleFallsBackFieldByField_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<CaptionStyleInfo>("expected");

        QTest::newRow("only an id") << j("{'id':'pop'}") << styleWithDefaults("pop");
        QTest::newRow("null name gives the id") << j("{'id':'pop','name':null}") << styleWithDefaults("pop");
        QTest::newRow("name of another type gives the id")
            << j("{'id':'pop','name':7}") << styleWithDefaults("pop");
        // An empty string is a proper name and is kept. The id steps in when the name is absent,
        // null or not text.
        QTest::newRow("empty name stays empty")
            << j("{'id':'pop','name':''}") << changed([](auto &s) { s.name = ""; });
        // The text '2' is not converted to a number, so rows keeps its default.
        QTest::newRow("rows as text") << j("{'id':'pop','rows':'2'}") << styleWithDefaults("pop");
        QTest::newRow("y with a fraction") << j("{'id':'pop','y':1100.5}") << styleWithDefaults("pop");
        // A number counts as whole by its value, not its spelling: 1100.0 is read as 1100, while
        // 1100.5 in the row above is dropped, not rounded.
        QTest::newRow("y written as a whole double")
            << j("{'id':'pop','y':1100.0}") << changed([](auto &s) { s.y = 1100; });
        // The mistyped polish falls back alone and does not take the valid energy beside it along.
        QTest::newRow("energy read") << j("{'id':'pop','energy':5,'polish':'x'}")
                                     << changed([](auto &s) { s.energy = 5; });
        QTest::newRow("one word count kept")
            << j("{'id':'pop','words':[3]}") << changed([](auto &s) { s.words = {3}; });
        // An empty list is a value in its own right, not a sign to fall back.
        QTest::newRow("empty words stay empty")
            << j("{'id':'pop','words':[]}") << changed([](auto &s) { s.words = {}; });
        QTest::newRow("words as text") << j("{'id':'pop','words':'3'}") << styleWithDefaults("pop");
        // One bad element discards the entire list. The result is the default, not a shortened
        // list holding just the 1.
        QTest::newRow("words with a fraction")
            << j("{'id':'pop','words':[1,2.5]}") << styleWithDefaults("pop");
        QTest::newRow("words with a null") << j("{'id':'pop','words':[1,null]}") << styleWithDefaults("pop");
        // A font is taken whole or not at all. With weight missing, the valid family and cap_px
        // are given up too, so a style cannot end up with a mix of given and default font values.
        QTest::newRow("font without weight is the whole default font")
            << j("{'id':'pop','font':{'family':'anton','cap_px':40}}") << styleWithDefaults("pop");
        QTest::newRow("font with its three keys")
            << j("{'id':'pop','font':{'family':'anton','weight':500,'cap_px':40}}") << changed([](auto &s) {
                   // The last two values are the optional file and full name, which may be absent
                   // without spoiling the font.
                   s.font = {"anton", 500, 40, std::nullopt, std::nullopt};
               });
        // Optional does not mean lenient inside the font: a file of the wrong type rejects the
        // font even though its three required keys are fine.
        QTest::newRow("font with a mistyped file is the default font")
            << j("{'id':'pop','font':{'family':'anton','weight':500,'cap_px':40,'file':1}}")
            << styleWithDefaults("pop");
        // A stroke needs its colour. Without it the given width is ignored and the stroke stays at
        // its default.
        QTest::newRow("stroke without colour")
            << j("{'id':'pop','stroke':{'width':4}}") << styleWithDefaults("pop");
        // Kind is the required key of active, so a colour alone is not enough. The row below has
        // the reverse case, kind without colour, and is accepted.
        QTest::newRow("active without kind")
            << j("{'id':'pop','active':{'color':'#FFD400'}}") << styleWithDefaults("pop");
        QTest::newRow("active and box read")
            << j("{'id':'pop','active':{'kind':'box'},'box':{'color':'brand','opacity':1,'radius':0.5}}")
            << changed([](auto &s) {
                   s.active = CaptionStyleInfo::Active{"box", std::nullopt};
                   s.box = CaptionStyleInfo::Box{"brand", 1, 0.5};
               });
        QTest::newRow("case and keyword")
            << j("{'id':'pop','case':'upper','keyword':'#00FF00'}") << changed([](auto &s) {
                   s.case_ = "upper";
                   s.keyword = "#00FF00";
               });
        QTest::newRow("keyword of another type")
            << j("{'id':'pop','keyword':false,'fill':null}") << styleWithDefaults("pop");
    }
    // Decoding must succeed for all rows, even those with broken fields. The comparison then shows
    // which fields were kept.
    void styleFallsBackFieldByField()
    {
        QFETCH(QByteArray, json);
        QFETCH(CaptionStyleInfo, expected);
        const auto decoded = decode<CaptionStyleInfo>(json);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error().description()));
        QCOMPARE(decoded.value(), expected);
    }

    void catalogue_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Serves as both the expected outcome and the expected count: zero or more means success
        // with that many styles, and -1 means failure at the given path.
        QTest::addColumn<int>("styles"); // -1: fails
        QTest::addColumn<QString>("path");

        QTest::newRow("empty list") << j("{'styles':[]}") << 0 << "";
        // Bad rows and font values fall back inside their own style, so both styles stay in the
        // list.
        QTest::newRow("odd styles survive")
            << j("{'styles':[{'id':'a','rows':'x'},{'id':'b','font':1}]}") << 2 << "";
        QTest::newRow("empty object") << j("{}") << -1 << "styles";
        QTest::newRow("styles not a list") << j("{'styles':{'id':'a'}}") << -1 << "styles";
        // The id has no fallback, so one style without it fails the whole catalogue. The index in
        // the path is zero-based: the second style is styles[1].
        QTest::newRow("a style without id")
            << j("{'styles':[{'id':'a'},{'name':'b'}]}") << -1 << "styles[1].id";
        QTest::newRow("an id that is a number") << j("{'styles':[{'id':3}]}") << -1 << "styles[0].id";
        QTest::newRow("a style that is not an object") << j("{'styles':['a']}") << -1 << "styles[0]";
        // A null entry is an error, not an entry to skip, so positions in the list stay reliable.
        QTest::newRow("a null style") << j("{'styles':[null]}") << -1 << "styles[0]";
    }
    void catalogue()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, styles);
        QFETCH(QString, path);
        const auto decoded = decode<CaptionCatalogue>(json);
        QCOMPARE(decoded.ok(), styles >= 0);
        if (decoded.ok())
            QCOMPARE(decoded->styles.size(), styles);
        else
            QCOMPARE(decoded.error().path, path);
    }

    // Fills all the optional parts so that a member forgotten on either the writing or the reading
    // side shows up as a difference. This matters because lenient decoding would otherwise replace
    // it with a default and report no error.
    void styleRoundTrips()
    {
        CaptionStyleInfo style;
        style.id = "karaoke";
        style.name = "Karaoke";
        style.description = "Words light up as they are said.";
        style.font = {"anton", 800, 52, "/fonts/Anton.ttf", "Anton Regular"};
        style.case_ = "upper";
        style.words = {1, 3};
        style.rows = 2;
        style.y = 1300;
        style.fill = "brand_ink";
        style.stroke = CaptionStyleInfo::Stroke{6.5, "#000000"};
        style.box = CaptionStyleInfo::Box{"#111111", 0.8, 12};
        style.active = CaptionStyleInfo::Active{"fill_sweep", "#FFD400"};
        style.keyword = "brand";
        style.energy = 5;
        style.polish = 1;
        const auto encoded = encode(CaptionCatalogue{{style}});
        QVERIFY(encoded);
        // The member is called case_ since "case" is a C++ keyword, but the written key must not
        // carry the underscore.
        QVERIFY(encoded.json.contains(j("'case':'upper'")));
        QVERIFY(encoded.json.contains(j("'cap_px':52")));
        QVERIFY(encoded.json.contains(j("'full_name':'Anton Regular'")));
        const auto decoded = decode<CaptionCatalogue>(encoded.json);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error().description()));
        // value(0) gives a default style if the list is empty, so a lost style ends in a failed
        // comparison and not in an access out of range.
        QCOMPARE(decoded->styles.value(0), style);
    }

    // The expected values stand in declaration order: enabled, style id, first literal highlight
    // colour, and the id the custom style extends. Unset parts are nullopt, which is different
    // from false or empty text.
    void clipCaptions_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<ClipCaptions>("expected");

        QTest::newRow("empty") << j("{}") << ClipCaptions{};
        // A mistyped switch becomes unset, not false, and leaves the style id untouched.
        QTest::newRow("enabled as text") << j("{'enabled':'no','style_id':'pop'}")
                                         << ClipCaptions{std::nullopt, "pop", std::nullopt, std::nullopt};
        QTest::newRow("switched off beside a style")
            << j("{'enabled':false,'style_id':'pop'}")
            << ClipCaptions{false, "pop", std::nullopt, std::nullopt};
        // The search goes through the active list in order: 'brand' is a name and not a literal
        // colour, {} has no colour, '#FF0000' is the first match, and '#00FF00' is not reached.
        // The fill beside it plays no part.
        QTest::newRow("first literal colour of the active list")
            << j("{'style_spec':{'extends':'bold',"
                 "'patch':{'emphasis':{'active':[{'color':'brand'},{},"
                 "{'color':'#FF0000'},{'color':'#00FF00'}]},"
                 "'fill':'#FFFFFF'}}}")
            << ClipCaptions{std::nullopt, std::nullopt, "#FF0000", "bold"};
        // With no literal colour in the list the highlight stays unset, but the extended style is
        // still kept.
        QTest::newRow("only named colours")
            << j("{'style_spec':{'extends':'bold','patch':{'emphasis':{'active':[{'color':'brand_ink'}]}}}}")
            << ClipCaptions{std::nullopt, std::nullopt, std::nullopt, "bold"};
        // The custom spec is read as a unit, so a wrong shape deep inside also loses the valid
        // 'extends'. The switch and the style id lie outside it and survive.
        QTest::newRow("active an object sinks the whole spec")
            << j("{'enabled':true,'style_id':'pop','style_spec':{'extends':'bold',"
                 "'patch':{'emphasis':{'active':{'color':'#FF0000'}}}}}")
            << ClipCaptions{true, "pop", std::nullopt, std::nullopt};
        // A colour of the wrong type is an error for the spec, whereas a missing one, like the {}
        // entry further up, is just passed over.
        QTest::newRow("a mistyped colour sinks the whole spec")
            << j("{'style_spec':{'extends':'bold','patch':{'emphasis':{'active':[{'color':1}]}}}}")
            << ClipCaptions{};
        QTest::newRow("spec not an object") << j("{'style_id':'pop','style_spec':'bold'}")
                                            << ClipCaptions{std::nullopt, "pop", std::nullopt, std::nullopt};
        // Null counts as no patch, so the spec remains valid and yields its base style without a
        // highlight.
        QTest::newRow("null patch keeps extends")
            << j("{'style_spec':{'extends':'bold','patch':null}}")
            << ClipCaptions{std::nullopt, std::nullopt, std::nullopt, "bold"};
    }
    void clipCaptions()
    {
        QFETCH(QByteArray, json);
        QFETCH(ClipCaptions, expected);
        const auto decoded = decode<ClipCaptions>(json);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error().description()));
        QCOMPARE(decoded.value(), expected);
    }

    // Leniency ends at the outermost value: with no object there are no fields to fall back on, so
    // a bare value or a list is a real failure.
    void clipCaptionsFailOnlyWhenNotAnObject()
    {
        QVERIFY(!decode<ClipCaptions>(j("true")).ok());
        QVERIFY(!decode<ClipCaptions>(j("['pop']")).ok());
    }

    // The highlight colour and the extended style are read from the custom spec and are not
    // written back. A record holding nothing but those two encodes as {}.
    void clipCaptionsWriteOnlyTheUsersChoice_data()
    {
        QTest::addColumn<ClipCaptions>("captions");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("style only") << ClipCaptions{std::nullopt, "pop", "#FF0000", "bold"}
                                    << j("{'style_id':'pop'}");
        QTest::newRow("nothing") << ClipCaptions{std::nullopt, std::nullopt, "#FF0000", "bold"} << j("{}");
        QTest::newRow("both, in order") << ClipCaptions{false, "pop", std::nullopt, std::nullopt}
                                        << j("{'enabled':false,'style_id':'pop'}");
    }
    void clipCaptionsWriteOnlyTheUsersChoice()
    {
        QFETCH(ClipCaptions, captions);
        QFETCH(QByteArray, json);
        // Compares the raw bytes, so the order of enabled before style_id is fixed as well.
        QCOMPARE(encode(captions).json, json);
    }
};

TAVO_TEST_GUILESS_MAIN(CaptionRecordsTest)
#include "test_caption_records.moc"
