// The shared optional that holds a clip's large parts: copies share one value until one of them is written,
// a write leaves the other copies as they were (also when they are read on another thread meanwhile),
// equality is by value, and the codec reads and writes it exactly as a std::optional.
#include "../support/TestMain.h"
#include "Records/Clip.h"
#include "Records/Json.h"

#include "QuotedJson.h"

#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

using namespace tavo;

namespace {

using recordtest::j;
using Holder = SharedOptional<ClipAudience>;

// The static_assert pins a holder to the size of one pointer. Adding a flag or counter beside the
// pointer would stop the build here.
static_assert(sizeof(Holder) == sizeof(void *));

// Two results differ only in their topic, so a row that changes the topic to "wind" can expect
// exactly audience("wind").
ClipAudience audience(const QString &topic)
{
    ClipAudience a;
    a.language = QStringLiteral("en");
    a.geos = QList<QString>{QStringLiteral("US"), QStringLiteral("CA")};
    a.topic = topic;
    return a;
}

// Where a holder's value lives, read without detaching; null when it holds none.
const ClipAudience *address(const Holder &h)
{
    // The const reference selects the reading operator*. Through a non-const holder the
    // dereference would count as a write, and a shared value would be detached before its address
    // was taken.
    return h ? &*h : nullptr;
}

// The same field twice, once in each holder: the codec must not tell them apart.
struct PlainOverrides {
    // Both structs name the field alike, so one JSON text fits either and their encodings can be
    // compared byte for byte.
    std::optional<ClipOverrides> overrides;
    bool operator==(const PlainOverrides &) const = default;
};
TAVO_RECORD(PlainOverrides, overrides)
struct SharedOverrides {
    SharedOptional<ClipOverrides> overrides;
    bool operator==(const SharedOverrides &) const = default;
};
TAVO_RECORD(SharedOverrides, overrides)

} // namespace

Q_DECLARE_METATYPE(std::function<void(Holder &)>)
Q_DECLARE_METATYPE(Holder)

class SharedOptionalTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writeDetaches_data()
    {
        using Write = std::function<void(Holder &)>;
        QTest::addColumn<Write>("write");
        QTest::addColumn<Holder>("expected"); // what the written copy holds after

        const ClipAudience other = audience(QStringLiteral("wind"));
        QTest::newRow("through ->") << Write([](Holder &h) { h->topic = QStringLiteral("wind"); })
                                    << Holder(other);
        QTest::newRow("through *") << Write([](Holder &h) { (*h).topic = QStringLiteral("wind"); })
                                   << Holder(other);
        QTest::newRow("through value()")
            << Write([](Holder &h) { h.value().topic = QStringLiteral("wind"); }) << Holder(other);
        // `other` is captured by value because the lambda runs later, in writeDetaches(), when
        // this function's locals are gone.
        QTest::newRow("assigning a value") << Write([other](Holder &h) { h = other; }) << Holder(other);
        QTest::newRow("emplacing") << Write([other](Holder &h) { h.emplace(other); }) << Holder(other);
        // The argument refers into the value `h` itself holds, and as_const reads it without
        // detaching first. The contents stay "solar", but writeDetaches() still demands a new
        // address, since emplacing is a write.
        QTest::newRow("emplacing from itself") << Write([](Holder &h) { h.emplace(*std::as_const(h)); })
                                               << Holder(audience(QStringLiteral("solar")));
        QTest::newRow("assigning none") << Write([](Holder &h) { h = std::nullopt; }) << Holder();
        QTest::newRow("resetting") << Write([](Holder &h) { h.reset(); }) << Holder();
        // A moved-from holder must be none. Here it differs from std::optional, which still holds
        // a moved-from value afterwards.
        QTest::newRow("moving out") << Write([](Holder &h) { Holder taken = std::move(h); }) << Holder();
    }
    void writeDetaches()
    {
        QFETCH(std::function<void(Holder &)>, write);
        QFETCH(Holder, expected);
        const ClipAudience solar = audience(QStringLiteral("solar"));

        Holder written(solar);
        // `kept` is const, so the reads of it below cannot detach it and hide a write that leaked
        // through.
        const Holder kept = written;
        QCOMPARE(address(kept), address(written)); // one value, shared

        write(written);
        QCOMPARE(written, expected);
        QVERIFY(kept.has_value());
        QCOMPARE(*kept, solar);
        // Rows that end in none have no address to compare, so the check applies only when a value
        // remains.
        if (written)
            QVERIFY(address(written) != address(kept));
    }

    void aloneWrittenInPlace()
    {
        // A value held by one holder only is its own: writing it copies nothing, and a reference into it
        // stays valid across an assignment, as with std::optional.
        Holder h(audience(QStringLiteral("solar")));
        const ClipAudience *before = address(h);
        // A non-const dereference is write access. With a single holder it must hand out the
        // existing value, not a copy.
        ClipAudience &ref = *h;
        QCOMPARE(&ref, before);
        // The assignment must go into the value already there. Were a new one allocated, `ref`
        // would dangle and the read of its topic below would be invalid.
        h = audience(QStringLiteral("wind"));
        QCOMPARE(address(h), before);
        QCOMPARE(ref.topic, QStringLiteral("wind"));
    }

    void equalityAndStates_data()
    {
        QTest::addColumn<Holder>("a");
        QTest::addColumn<Holder>("b");
        QTest::addColumn<bool>("equal");

        const Holder solar(audience(QStringLiteral("solar")));
        QTest::newRow("none, none") << Holder() << Holder(std::nullopt) << true;
        QTest::newRow("none, some") << Holder() << solar << false;
        QTest::newRow("some, none from an empty std::optional")
            << solar << Holder(std::optional<ClipAudience>()) << false;
        // Both columns come from one holder and share its value, while the next row builds an
        // equal value separately. Together they show that equality does not depend on the address.
        QTest::newRow("one shared value") << solar << solar << true;
        QTest::newRow("equal values held apart")
            << solar << Holder(audience(QStringLiteral("solar"))) << true;
        QTest::newRow("from a std::optional")
            << solar << Holder(std::optional(audience(QStringLiteral("solar")))) << true;
        QTest::newRow("different values") << solar << Holder(audience(QStringLiteral("wind"))) << false;
        QTest::newRow("empty value is a value") << Holder(ClipAudience{}) << Holder() << false;
    }
    void equalityAndStates()
    {
        QFETCH(Holder, a);
        QFETCH(Holder, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
        QCOMPARE(a != b, !equal);
        for (const Holder &h : {a, b}) {
            QCOMPARE(bool(h), h.has_value());
            // For none, both sides give "fallback". The literal is wrapped in std::optional
            // because `topic` is optional too, and both branches need one type.
            QCOMPARE(h.value_or(audience(QStringLiteral("fallback"))).topic,
                     h ? h->topic : std::optional(QStringLiteral("fallback")));
            if (!h)
                QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, h.value());
        }
    }

    void copiesReadOnAnotherThreadWhileTheOriginalIsWritten()
    {
        // Each round hands a copy to a reader thread and writes the original at once, so the write's
        // detach runs while the reader holds and reads the shared value.
        Holder original(audience(QStringLiteral("solar")));
        for (int round = 0; round < 200; ++round) {
            const Holder copy = original;
            const ClipAudience expected = *copy;
            std::atomic<bool> ok = true;
            std::atomic<bool> started = false;
            // `copy` is captured by value, giving the thread a holder of its own. The rest is
            // captured by reference, so the thread must be joined before the round's locals go.
            std::thread reader([&, copy] {
                started = true;
                for (int i = 0; i < 50; ++i) {
                    // Copying and dropping a holder on each pass keeps the sharing itself busy
                    // during the write, not only the value's reads.
                    const Holder again = copy;
                    // The outcome goes into a flag checked after the join, because a QVERIFY here
                    // would return only from the lambda.
                    if (!(again->topic == expected.topic && again->geos == expected.geos))
                        ok = false;
                }
            });
            // Without this wait the write could be over before the thread began, and the round
            // would test no overlap.
            while (!started)
                std::this_thread::yield();
            // This first write detaches. In round 0 the copies keep "solar" with two geos while
            // the original becomes "0" with three, which round 1 then shares out.
            original->topic = QString::number(round);
            original->geos->append(QString::number(round));
            // Join before checking: a failing check returns, and destroying a joinable std::thread
            // terminates the program.
            reader.join();
            QVERIFY(ok);
            QCOMPARE(*copy, expected);
            QCOMPARE(original->topic, QString::number(round));
        }
    }

    void codecTreatsItAsStdOptional_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error"); // empty: decodes

        QTest::newRow("missing") << j("{}") << QString();
        QTest::newRow("null") << j("{'overrides':null}") << QString();
        QTest::newRow("empty") << j("{'overrides':{}}") << QString();
        QTest::newRow("full")
            << j("{'overrides':{'format':'bar','captions':{'enabled':true,'style_id':'pop'}}}") << QString();
        // The number 3 is no format, yet the error column is empty: the bad field must not fail
        // the record.
        QTest::newRow("lenient: a bad format is none") << j("{'overrides':{'format':3}}") << QString();
        QTest::newRow("not an object") << j("{'overrides':'bar'}") << QStringLiteral("overrides");
    }
    void codecTreatsItAsStdOptional()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        const auto plain = json::decode<PlainOverrides>(json);
        const auto shared = json::decode<SharedOverrides>(json);
        QCOMPARE(shared.ok(), plain.ok());
        // The expected path doubles as the verdict, so an empty one means that both decodes must
        // succeed.
        QCOMPARE(shared.ok(), error.isEmpty());
        if (!plain.ok()) {
            QCOMPARE(shared.error().path, error);
            QCOMPARE(shared.error().description(), plain.error().description());
            return;
        }
        // The plain result is wrapped in a SharedOptional so that the two compare as one type,
        // none included.
        QCOMPARE(shared->overrides, SharedOptional<ClipOverrides>(plain->overrides));
        const auto encoded = json::encode(shared.value());
        QVERIFY(encoded);
        QCOMPARE(encoded.json, json::encode(plain.value()).json);
        QCOMPARE(json::decode<SharedOverrides>(encoded.json).value(), shared.value());
    }
};

TAVO_TEST_GUILESS_MAIN(SharedOptionalTest)
#include "test_shared_optional.moc"
