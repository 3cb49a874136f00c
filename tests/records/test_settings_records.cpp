// The engine's error body, settings, settings change and model list: strictness and the none readings.
#include "../support/TestMain.h"
#include "Records/Json.h"
#include "Records/Settings.h"

#include <QTest>

using namespace tavo;
using tavo::json::decode;
using tavo::json::encode;

namespace {
// Only a key and its value, without outer braces, so that settings() can put more keys after it.
const QByteArray kLlm = R"("llm":{"provider":"gemini","model":"models/gemini-2.5-flash"})";
// Builds a settings object around the required llm. A non-empty rest must start with a comma:
// passing ,"share":null gives {"llm":{...},"share":null}.
QByteArray settings(const char *rest = "")
{
    return "{" + kLlm + rest + "}";
}
} // namespace

// Checks the records exchanged for errors, settings and models. Decoding tests separate required
// keys from optional ones, and noneReadings shows what the helper methods answer when optional
// keys are absent. The encoding test then fixes the exact bytes of a settings change.
class SettingsRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both code and message are required, while an unknown key such as hint is ignored whatever
    // its type.
    void errorBody()
    {
        QVERIFY(!decode<EngineErrorBody>(R"({"code":"not_found"})").ok());
        const auto body =
            decode<EngineErrorBody>(R"({"code":"not_found","message":"No such clip.","hint":1})");
        QVERIFY(body.ok());
        QCOMPARE(body.value(), (EngineErrorBody{"not_found", "No such clip."}));
    }

    void settingsDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failurePath");

        QTest::newRow("only llm") << settings() << "";
        // The llm is the one key every decoding row needs; a library alone does not make valid
        // settings.
        QTest::newRow("no llm") << QByteArray(R"({"library":"/v"})") << "llm";
        QTest::newRow("llm without model") << QByteArray(R"({"llm":{"provider":"claude"}})") << "llm.model";
        QTest::newRow("keys with the three required")
            << settings(R"(,"keys":{"gemini":true,"claude":false,"youtube":true})") << "";
        // The keys object may be left out, but once it is there gemini, claude and youtube must
        // all be in it.
        QTest::newRow("keys without youtube")
            << settings(R"(,"keys":{"gemini":true,"claude":false})") << "keys.youtube";
        // A share object needs its url even when configured is true, whereas a null share counts
        // as none.
        QTest::newRow("share without url") << settings(R"(,"share":{"configured":true})") << "share.url";
        QTest::newRow("share null") << settings(R"(,"share":null)") << "";
        QTest::newRow("libass null") << settings(R"(,"ffmpeg_libass":null)") << "";
        QTest::newRow("libass as text") << settings(R"(,"ffmpeg_libass":"yes")") << "ffmpeg_libass";
        // The cookies setting is text, so false is refused and can't be used to mean "off".
        QTest::newRow("cookies as bool") << settings(R"(,"youtube_cookies":false)") << "youtube_cookies";
    }
    void settingsDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failurePath);
        const auto decoded = decode<EngineSettings>(json);
        QCOMPARE(decoded.ok(), failurePath.isEmpty());
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, failurePath);
    }

    // Absent and null settings read as "no": each capability is false and the cookies browser is
    // "off". The full record then shows that the same methods follow the values when they are
    // given.
    void noneReadings()
    {
        const EngineSettings bare =
            decode<EngineSettings>(settings(R"(,"share":null,"ffmpeg_libass":null)")).value();
        QCOMPARE(bare.llm, (LLMChoice{"gemini", "models/gemini-2.5-flash"}));
        QCOMPARE(bare.keys, std::nullopt);
        QVERIFY(!bare.canBurnCaptions());
        QVERIFY(!bare.hasVision());
        QVERIFY(!bare.hasYoutubeClient());
        QVERIFY(!bare.hasInstagramClient());
        QVERIFY(!bare.shareConfigured());
        QCOMPARE(bare.youtubeCookiesBrowser(), QString("off"));

        const EngineSettings full =
            decode<EngineSettings>(
                settings(R"(,"ffmpeg_libass":true,"vision":true,"youtube_client":true,)"
                         R"("instagram_client":true,"youtube_cookies":"brave",)"
                         R"("share":{"configured":true,"url":"https://s"},)"
                         R"("keys":{"gemini":true,"claude":false,"youtube":true,"pexels":false})"))
                .value();
        QVERIFY(full.canBurnCaptions() && full.hasVision() && full.hasYoutubeClient() &&
                full.hasInstagramClient());
        QVERIFY(full.shareConfigured());
        QCOMPARE(full.youtubeCookiesBrowser(), QString("brave"));
        // An optional key keeps three states apart: pexels was sent as false, while pixabay was
        // not sent and stays nullopt.
        QCOMPARE(full.keys->pexels, std::optional<bool>(false));
        QCOMPARE(full.keys->pixabay, std::nullopt);

        // Works on a copy because full is const. The share and its url are still there, so
        // shareConfigured() has to follow the flag and not merely the presence of a share.
        EngineSettings unconfigured = full;
        unconfigured.share->configured = false;
        QVERIFY(!unconfigured.shareConfigured());
    }

    void updateSendsOnlyWhatChanged_data()
    {
        QTest::addColumn<bool>("withModel");
        QTest::addColumn<QString>("cookies");
        QTest::addColumn<QByteArray>("json");
        // Switching the browser off is a change like any other: "off" is sent as a value, not left
        // out.
        QTest::newRow("browser off") << false << "off" << QByteArray(R"({"youtube_cookies":"off"})");
        QTest::newRow("model") << true << "" << QByteArray(R"({"llm":{"provider":"ollama","model":"m"}})");
        // With nothing set the update is an empty object, without null placeholders.
        QTest::newRow("neither") << false << "" << QByteArray("{}");
    }
    void updateSendsOnlyWhatChanged()
    {
        QFETCH(bool, withModel);
        QFETCH(QString, cookies);
        QFETCH(QByteArray, json);
        SettingsUpdate update;
        if (withModel)
            update.llm = LLMChoice{"ollama", "m"};
        // An empty cookies column leaves the field unset, so its key must not appear in the
        // output.
        if (!cookies.isEmpty())
            update.youtubeCookies = cookies;
        QCOMPARE(encode(update).json, json);
    }

    // The models key is required but its list may be empty. The order is kept as received: "b"
    // stays before "a", with no sorting.
    void modelList()
    {
        const auto empty = decode<ModelList>(R"({"models":[]})");
        QVERIFY(empty.ok());
        QVERIFY(empty->models.isEmpty());
        QVERIFY(!decode<ModelList>("{}").ok());
        QCOMPARE(decode<ModelList>(R"({"models":["b","a"]})")->models, (QList<QString>{"b", "a"}));
    }
};

TAVO_TEST_GUILESS_MAIN(SettingsRecordsTest)
#include "test_settings_records.moc"
