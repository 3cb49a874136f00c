// Watching records: empty lists, keys with a digit before a capital, and one bad element failing the whole.
#include "../support/TestMain.h"
#include "Records/Json.h"
#include "Records/Watching.h"

#include <QTest>

using namespace tavo;
using json::decode;
using json::encode;

namespace {

// Two curve points with different view counts, so that a row can cut ,"views":900 out of the
// second alone. Rows edit copies of this text by exact match, so its wording and theirs must
// change together.
const QByteArray kPost =
    R"({"id":"v1","url":"web.example/p","title":"Clip","outlier":true,"curve":[{"age_h":1,)"
    R"("views":10},{"age_h":24,"views":900}],"done":false})";

// `posts` is a complete JSON array, while `extra` is a run of keys that must end with a comma
// because "posts" follows it directly.
QByteArray account(const QByteArray &posts, const QByteArray &extra = "")
{
    return R"({"id":"a1","workspace_id":"w1","platform":"youtube","url":"web.example/c","title":"Chan",)"
           R"("status":"waiting","created_at":"c","tracked":0,"outliers":0,)" +
           extra + R"("posts":)" + posts + "}";
}

// `own` defaults to a valid empty block, so a failure in a row that passes only accounts comes
// from those accounts.
QByteArray watching(const QByteArray &accounts, const QByteArray &own = R"({"published":0,"posts":[]})")
{
    return R"({"workspace_id":"w1","accounts":)" + accounts + R"(,"own":)" + own + "}";
}

} // namespace

// Each strictness row builds its JSON from the nested helpers above and damages one spot, so the
// expected path shows how deep the decoder has to look and which list element it must name.
class WatchingRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void strictness_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("outcome"); // "ok" or the path of the bad value

        QTest::newRow("nothing watched yet") << watching("[]") << "ok";
        QTest::newRow("waiting account without posts yet") << watching("[" + account("[]") + "]") << "ok";
        // The comma before the key is removed along with it, leaving "outliers":0} at the end. The
        // JSON stays well formed, and what fails is the missing key rather than the syntax.
        QTest::newRow("account without posts")
            << watching("[" + account("[]").replace(R"(,"posts":[])", "") + "]") << "accounts[0].posts";
        QTest::newRow("account without tracked")
            << watching("[" + account("[]").replace(R"("tracked":0,)", "") + "]") << "accounts[0].tracked";
        // The first post is whole and the second lacks the flag, hence posts[1]. The good post
        // does not save the list: one bad element fails the whole record. QByteArray(kPost) makes
        // a copy because replace() edits in place.
        QTest::newRow("post without outlier flag")
            << watching(
                   "[" +
                   account("[" + kPost + "," + QByteArray(kPost).replace(R"("outlier":true,)", "") + "]") +
                   "]")
            << "accounts[0].posts[1].outlier";
        QTest::newRow("curve point without views")
            << watching("[" + account("[" + QByteArray(kPost).replace(R"(,"views":900)", "") + "]") + "]")
            << "accounts[0].posts[0].curve[1].views";
        // A null median counts as not given and is no error.
        QTest::newRow("median_views null")
            << watching("[" + account("[]", R"("median_views":null,)") + "]") << "ok";
        QTest::newRow("own clips without published") << watching("[]", R"({"posts":[]})") << "own.published";
        // The curve may be empty, but the platform may not be left out.
        QTest::newRow("own clip without platform")
            << watching("[]", R"({"published":1,"posts":[{"id":"o","title":"t","curve":[]}]})")
            << "own.posts[0].platform";
    }
    void strictness()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, outcome);
        const auto decoded = decode<Watching>(json);
        // Success and failure share one comparison, so a failing row prints the path that was
        // actually reported.
        QCOMPARE(decoded.ok() ? QStringLiteral("ok") : decoded.error().path, outcome);
    }

    // "views24_h" is the key of views24H; "views_24h" is another key and fills nothing.
    void digitKeys_data()
    {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<bool>("filled");
        QTest::newRow("digit stays with the word") << QByteArray(R"("views24_h":5,"views7_d":7,)") << true;
        // Unknown keys are ignored rather than refused: the post must still decode, with both
        // counts left unset.
        QTest::newRow("underscore before the digits")
            << QByteArray(R"("views_24h":5,"views_7d":7,)") << false;
    }
    void digitKeys()
    {
        QFETCH(QByteArray, keys);
        QFETCH(bool, filled);
        // The keys go in just before "outlier", so each row's text has to end with a comma.
        const QByteArray post = QByteArray(kPost).replace(R"("outlier")", keys + R"("outlier")");
        const auto decoded = decode<WatchedPost>(post);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error().description()));
        QCOMPARE(decoded->views24H, filled ? std::optional<qint64>(5) : std::nullopt);
        QCOMPARE(decoded->views7D, filled ? std::optional<qint64>(7) : std::nullopt);

        const auto own = decode<OwnClips>(R"({"published":2,"median24_h":3,"median7_d":4,"posts":[]})");
        QVERIFY(own.ok());
        QCOMPARE(own->median24H, 3);
        QCOMPARE(own->median7D, 4);
        // Writing must use the same spelling as reading, or the values would be lost when the
        // encoded text is decoded again.
        QVERIFY(encode(own.value()).json.contains(R"("median24_h":3,"median7_d":4)"));
    }

    void roundTrip()
    {
        // Optional fields are filled at each level, because a field left unset would compare equal
        // even if the encoder dropped it.
        const QByteArray full = watching(
            "[" +
                account(
                    "[" +
                        QByteArray(kPost).replace(R"("done":false)",
                                                  R"("done":true,"views24_h":1,"read_at":"r")") +
                        "]",
                    R"("handle":"@c","followers":10,"avatar":"web.example/a","message":"m","checked_at":"t",)"
                    R"("next_at":"n","median_views":4,"median24_h":5,)") +
                "]",
            R"({"published":1,"median_views":1,"posts":[{"id":"o","title":"t","url":"u","platform":"tiktok",)"
            R"("posted_at":"p","duration_s":31.5,"views":1,"likes":2,"comments":3,"views24_h":4,"views7_d":5,)"
            R"("curve":[{"age_h":0.5,"views":1}]}]})");
        const auto first = decode<Watching>(full);
        QVERIFY2(first.ok(), qPrintable(first.error().description()));
        const auto second = decode<Watching>(encode(first.value()).json);
        QVERIFY(second.ok());
        QCOMPARE(second.value(), first.value());
        // Two decodes that both miss a key would still be equal, so these checks compare with the
        // numbers in the text. 31.5 also shows that a duration keeps its fraction.
        QCOMPARE(second->accounts.first().median24H, 5);
        QCOMPARE(second->own.posts.first().durationS, 31.5);
    }
};

TAVO_TEST_GUILESS_MAIN(WatchingRecordsTest)
#include "test_watching_records.moc"
