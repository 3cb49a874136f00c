// The whole-state snapshot: required and optional collections, one bad element anywhere failing the whole
// with its path, and the fixture snapshots (ours, and those of a folder named by TAVO_SNAPSHOT_FIXTURES).
#include "../support/TestMain.h"
#include "../support/TestPaths.h"
#include "Records/Json.h"
#include "Records/Snapshot.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace tavo;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString joinKey(const QString &path, const QString &key)
{
    return path.isEmpty() ? key : path + u'.' + key;
}

template <class T> struct IsList : std::false_type {
};
template <class T> struct IsList<QList<T>> : std::true_type {
};
template <class T> struct IsMap : std::false_type {
};
template <class T> struct IsMap<QMap<QString, T>> : std::true_type {
};

// The paths of every optional that holds nothing and every list or map that is empty, anywhere in `value`.
template <class T> void collectUnfilled(const T &value, const QString &path, QStringList &out)
{
    if constexpr (json::Record<T>) {
        const auto &table = json::keyTable<T>();
        std::size_t i = 0;
        std::apply(
            [&](const auto &...f) {
                ((collectUnfilled(value.*(f.member), joinKey(path, QString::fromStdString(table.keys[i++])),
                                  out)),
                 ...);
            },
            json::fieldsOf<T>);
    } else if constexpr (json::IsOptional<T>::value) {
        if (!value)
            out << path;
        else
            collectUnfilled(*value, path, out);
    } else if constexpr (IsList<T>::value) {
        if (value.isEmpty())
            out << path;
        for (qsizetype i = 0; i < value.size(); ++i)
            collectUnfilled(value[i], path + u'[' + QString::number(i) + u']', out);
    } else if constexpr (IsMap<T>::value) {
        if (value.isEmpty())
            out << path;
        for (auto it = value.cbegin(); it != value.cend(); ++it)
            collectUnfilled(it.value(), joinKey(path, it.key()), out);
    }
}

// Clears what a record holds only because it was decoded: fields derived from keys that are read and never
// written (a clip caption's "style_spec" gives `lit` and `extends`).
template <class T> void dropDecodeOnly(T &value)
{
    if constexpr (std::is_same_v<T, ClipCaptions>) {
        value.lit.reset();
        value.extends.reset();
    }
    if constexpr (json::Record<T>) {
        std::apply([&](const auto &...f) { (dropDecodeOnly(value.*(f.member)), ...); }, json::fieldsOf<T>);
    } else if constexpr (json::IsOptional<T>::value) {
        if (value)
            dropDecodeOnly(*value);
    } else if constexpr (IsList<T>::value || IsMap<T>::value) {
        for (auto &element : value)
            dropDecodeOnly(element);
    }
}

// Whether an error path names a place in the text: every step but the last must exist; the last may be a
// key missing from an object.
bool pathNamesAPlace(const QJsonValue &root, const QString &path, QString &why)
{
    static const QRegularExpression step(QStringLiteral(R"(\.?([^.\[\]]+)|\[(\d+)\])"));
    QJsonValue at = root;
    qsizetype consumed = 0;
    auto it = step.globalMatch(path);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart() != consumed) {
            why = QStringLiteral("cannot read the path at %1").arg(consumed);
            return false;
        }
        consumed = m.capturedEnd();
        const bool last = !it.hasNext();
        if (m.hasCaptured(2)) {
            const qsizetype index = m.captured(2).toLongLong();
            if (!at.isArray() || index >= at.toArray().size()) {
                why = QStringLiteral("no element %1").arg(index);
                return false;
            }
            at = at.toArray().at(index);
        } else {
            const QString key = m.captured(1);
            if (!at.isObject()) {
                why = QStringLiteral("no object holds %1").arg(key);
                return false;
            }
            if (!at.toObject().contains(key))
                return last || (why = QStringLiteral("no key %1").arg(key), false);
            at = at.toObject().value(key);
        }
    }
    if (consumed != path.size() || path.isEmpty()) {
        why = QStringLiteral("the path is empty or unreadable");
        return false;
    }
    return true;
}

void addFixtureRows(const QString &folder, const QString &origin)
{
    const QDir dir(folder);
    const QStringList files =
        dir.entryList({QStringLiteral("ok-*.json"), QStringLiteral("bad-*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : files)
        QTest::newRow(qPrintable(origin + u'/' + name)) << dir.filePath(name);
}

const QByteArray kMinimal = R"({"rev":1,"workspaces":[],"videos":[],"clips":[]})";

QByteArray minimalWith(const QByteArray &member)
{
    return QByteArray(kMinimal).replace(R"("rev":1,)", R"("rev":1,)" + member);
}

// Why two reads of one answer differ, or empty when they agree: the same records, or the same refusal.
QString verdictsDiffer(const json::Decoded<Snapshot> &streamed, const json::Decoded<Snapshot> &whole)
{
    if (streamed.ok() != whole.ok())
        return streamed.ok()
                   ? QStringLiteral("only the streaming read took it: ") + whole.error().description()
                   : QStringLiteral("only the whole read took it: ") + streamed.error().description();
    if (streamed.ok())
        return streamed.value() == whole.value() ? QString() : QStringLiteral("the records differ");
    const QString a = streamed.error().description(), b = whole.error().description();
    return a == b ? QString() : QStringLiteral("refused as \"%1\", and as \"%2\"").arg(a, b);
}

} // namespace

class SnapshotRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyTheFourRequired()
    {
        const auto decoded = decodeSnapshot(kMinimal);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error().description()));
        const Snapshot &s = decoded.value();
        QCOMPARE(s.rev, 1);
        QVERIFY(!s.reviews && !s.invoices && !s.publications && !s.channels && !s.plans && !s.findings &&
                !s.agentRuns && !s.quota && !s.spend && !s.requests && !s.watching);
        QCOMPARE(encodeSnapshot(s).json, kMinimal);
    }

    void collections_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("outcome"); // "ok" or the path of the bad value

        QTest::newRow("reviews null") << minimalWith(R"("reviews":null,)") << "ok";
        QTest::newRow("agent runs under agent_runs") << minimalWith(R"("agent_runs":[],)") << "ok";
        QTest::newRow("requests element without at_s")
            << minimalWith(
                   R"("requests":[{"id":"q","video_id":"v","clip_id":"c","clip_title":"t","kind":"photo",)"
                   R"("what":"w","why":"y","status":"open","created_at":"c"}],)")
            << "requests[0].at_s";
        QTest::newRow("quota present but empty") << minimalWith(R"("quota":{},)") << "quota.until";
        QTest::newRow("spend of another type") << minimalWith(R"("spend":[],)") << "spend";
        QTest::newRow("plans of another type") << minimalWith(R"("plans":"none",)") << "plans";
        QTest::newRow("null element in an optional list")
            << minimalWith(R"("findings":[null],)") << "findings[0]";
        QTest::newRow("rev missing") << QByteArray(R"({"workspaces":[],"videos":[],"clips":[]})") << "rev";
        QTest::newRow("videos null") << QByteArray(R"({"rev":1,"workspaces":[],"videos":null,"clips":[]})")
                                     << "videos";
        QTest::newRow("clips an object")
            << QByteArray(R"({"rev":1,"workspaces":[],"videos":[],"clips":{}})") << "clips";
        QTest::newRow("rev fractional")
            << QByteArray(kMinimal).replace(R"("rev":1)", R"("rev":1.5)") << "rev";
        QTest::newRow("not an object") << QByteArray("[]") << "";
        // Valid JSON with numbers no record can hold: the place is named, not the text called invalid.
        QTest::newRow("rev beyond any width")
            << QByteArray(kMinimal).replace(R"("rev":1)", R"("rev":1000000000000000000000000000000)")
            << "rev";
        QTest::newRow("a number beyond a double's range in a list")
            << minimalWith(R"("findings":[{"id":1e309}],)") << "findings[0].id";
    }
    void collections()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, outcome);
        const auto decoded = decodeSnapshot(json);
        QCOMPARE(decoded.ok() ? QStringLiteral("ok") : decoded.error().path, outcome);
    }

    // A state that gives one id twice is said, where and which, both ways of reading it: mirrored, one clip
    // would stand in two places at once.
    void idsGivenTwiceAreSaid()
    {
        Snapshot twice;
        Clip first;
        first.id = QStringLiteral("c1");
        first.status = QStringLiteral("review");
        Clip other = first;
        other.id = QStringLiteral("c2");
        Clip again = first;
        again.status = QStringLiteral("approved");
        twice.clips = {first, other, again};
        Review review;
        review.id = QStringLiteral("r1");
        for (const bool inReviews : {false, true}) {
            Snapshot state = twice;
            if (inReviews) {
                state.clips = {first, other};
                state.reviews = QList<Review>{review, review};
            }
            const QByteArray json = encodeSnapshot(state).json;
            const QString path = inReviews ? QStringLiteral("reviews[1].id") : QStringLiteral("clips[2].id");
            const QString problem = inReviews ? QStringLiteral(R"(repeats "r1", the id of reviews[0])")
                                              : QStringLiteral(R"(repeats "c1", the id of clips[0])");
            const auto streamed = streamSnapshot(json, Snapshot());
            QVERIFY(streamed.has_value());
            for (const auto &decoded :
                 {decodeSnapshot(QByteArrayView(json)), decodeSnapshot(json, Snapshot()), *streamed}) {
                QVERIFY(!decoded.ok());
                QCOMPARE(decoded.error().path, path);
                QCOMPARE(decoded.error().problem, problem);
            }
        }
        // The same record at two places of different lists is no repeat.
        Snapshot apart;
        apart.workspaces = {Workspace{}};
        apart.workspaces.first().id = QStringLiteral("c1");
        apart.clips = {first};
        QVERIFY(decodeSnapshot(QByteArrayView(encodeSnapshot(apart).json)).ok());
    }

    // The complete fixture exercises every record: nothing in it may be left out or empty.
    void fullFixtureFillsEveryRecord()
    {
        const QByteArray text = readFile(testsupport::testPath(testsupport::sourceDir, "/fixtures/ok-full.json"));
        QVERIFY(!text.isEmpty());
        const auto decoded = decodeSnapshot(text);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error().description()));
        QStringList unfilled;
        collectUnfilled(decoded.value(), QString(), unfilled);
        QVERIFY2(unfilled.isEmpty(), qPrintable(unfilled.join(QStringLiteral(", "))));
    }

    // Read against a held state, the answer equals a plain read of it, a list equal to the held one is the
    // held list itself, and a changed list keeps the held records that stayed (their text shared).
    void readAgainstHeldState_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("a clip renamed") << "rename";
        QTest::newRow("the last clip gone") << "drop";
        QTest::newRow("a clip added") << "add";
        QTest::newRow("an optional list left out") << "omit";
    }
    void readAgainstHeldState()
    {
        QFETCH(QString, change);
        const auto full =
            decodeSnapshot(readFile(testsupport::testPath(testsupport::sourceDir, "/fixtures/ok-full.json")));
        QVERIFY2(full.ok(), qPrintable(full.error().description()));
        Snapshot state = full.value();
        for (const QString &id : {QStringLiteral("second"), QStringLiteral("third")}) {
            Clip clip = state.clips.first();
            clip.id = id;
            clip.title = QStringLiteral("Clip ") + id;
            state.clips.append(clip);
        }
        const auto heldRead = decodeSnapshot(encodeSnapshot(state).json);
        QVERIFY(heldRead.ok());
        const Snapshot held = heldRead.value();

        Snapshot next = held;
        if (change == "rename")
            next.clips[1].title = QStringLiteral("A better title");
        else if (change == "drop")
            next.clips.removeLast();
        else if (change == "add") {
            Clip added = next.clips.first();
            added.id = QStringLiteral("fourth");
            next.clips.append(added);
        }
        else if (change == "omit")
            next.reviews.reset();
        const QByteArray text = encodeSnapshot(next).json;

        const auto read = decodeSnapshot(text, held);
        QVERIFY2(read.ok(), qPrintable(read.error().description()));
        const Snapshot &got = read.value();
        QCOMPARE(got, decodeSnapshot(text).value());
        // Read as it streams by, not as a whole: what follows checks that read's sharing.
        const auto streamed = streamSnapshot(text, held);
        QVERIFY(streamed && streamed->ok());
        QCOMPARE(streamed->value(), got);
        QCOMPARE(got.videos.isSharedWith(held.videos), true);
        QCOMPARE(got.workspaces.isSharedWith(held.workspaces), true);
        QCOMPARE(got.clips.isSharedWith(held.clips), change == "nothing" || change == "omit");
        QCOMPARE(got.reviews.has_value(), change != "omit");
        if (got.reviews)
            QVERIFY(got.reviews->isSharedWith(*held.reviews));
        for (qsizetype i = 0; i < std::min(got.clips.size(), held.clips.size()); ++i) {
            if (got.clips[i] == held.clips[i])
                QVERIFY2(got.clips[i].description.isSharedWith(held.clips[i].description), qPrintable(got.clips[i].id));
        }
    }

    // Against a held state a bad answer fails as a plain read does, at the same place.
    void readAgainstHeldStateFailsAlike()
    {
        Snapshot held;
        held.clips = {Clip{}};
        held.reviews = QList<Review>{};
        for (const QByteArray &text :
             {minimalWith(R"("findings":[null],)"), QByteArray(R"({"rev":1,"workspaces":[],"videos":null,"clips":[]})"),
              QByteArray(R"({"rev":1,"workspaces":[],"videos":[],"clips":{}})"),
              QByteArray(R"({"rev":1,"workspaces":[],"videos":[],"clips":[{"id":"c"}]})"), QByteArray("[]"),
              QByteArray("{"), QByteArray()}) {
            const auto plain = decodeSnapshot(text);
            const auto read = decodeSnapshot(text, held);
            QVERIFY(!plain.ok());
            QVERIFY2(!read.ok(), text.constData());
            QCOMPARE(read.error().description(), plain.error().description());
        }
    }

    // The streaming read takes only what the whole read gives the same records for; the rest (bad text, a key
    // given twice, which the whole read takes as its last value) is read as a whole.
    void streamedOrReadWhole_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("streams");
        QTest::newRow("well formed") << minimalWith(R"("findings":[],"quota":null,"unknown":{"a":[1,{}]},)") << true;
        QTest::newRow("spaces around everything")
            << QByteArray(" { \"rev\" : 1 , \"workspaces\" : [ ] , \"videos\" : [ ] , \"clips\" : [ ] } ") << true;
        QTest::newRow("a key given twice") << minimalWith(R"("rev":2,)") << false;
        QTest::newRow("a list given twice") << minimalWith(R"("clips":[{"id":"c"}],)") << false;
        QTest::newRow("text after the object") << kMinimal + " {}" << false;
        QTest::newRow("a bad unknown value") << minimalWith(R"("later":[1,],)") << false;
        QTest::newRow("a bad list element") << minimalWith(R"("findings":[{"id":"f",}],)") << false;
        QTest::newRow("elements without a comma") << minimalWith(R"("findings":[null null],)") << false;
        QTest::newRow("an unclosed list") << QByteArray(R"({"rev":1,"workspaces":[,"videos":[],"clips":[]})") << false;
        QTest::newRow("a bad key") << minimalWith("\"a\\x\":1,") << false;
        QTest::newRow("a control letter in a key") << minimalWith("\"a\tb\":1,") << false;
        QTest::newRow("a value followed by a colon") << minimalWith(R"("x":"a":1],)") << false;
        QTest::newRow("a key not in UTF-8") << minimalWith("\"a\xff\":1,") << false;
        QTest::newRow("the top level a list") << QByteArray("[]") << false;
    }
    void streamedOrReadWhole()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, streams);
        Snapshot held;
        held.workspaces = {Workspace{}};
        held.findings = QList<Finding>{};
        const auto whole = decodeSnapshot(QByteArrayView(json));
        const auto streamed = streamSnapshot(json, held);
        const auto read = decodeSnapshot(json, held);
        QCOMPARE(streamed.has_value(), streams);
        QCOMPARE(read.ok(), whole.ok());
        if (streamed)
            QCOMPARE(verdictsDiffer(*streamed, whole), QString());
        if (whole.ok()) {
            QCOMPARE(read.value(), whole.value());
        } else {
            QCOMPARE(read.error().description(), whole.error().description());
        }
    }

    // Nesting deeper than the parser allows fails the whole answer; read record by record, a record's
    // own text must fail at the same depth, in a field of the answer and in an element of one of its lists.
    void streamedReadFailsAtTheWholeReadsDepth()
    {
        Snapshot one;
        one.workspaces = {Workspace{}};
        const QByteArray text = encodeSnapshot(one).json;
        QVERIFY(text.contains(R"("workspaces":[{)"));
        for (const QByteArray &place : {QByteArray(R"("workspaces":[{)"), QByteArray(R"("workspaces":[)")}) {
            QList<bool> outcomes;
            for (int depth = 1016; depth <= 1028; ++depth) {
                const QByteArray nested = QByteArray(depth, '[') + QByteArray(depth, ']');
                // Inside the first workspace, or as the answer's own field beside the list.
                const QByteArray member = "\"deep\":" + nested + ',';
                QByteArray deep = text;
                if (place.endsWith('{'))
                    deep.replace(place, place + member);
                else
                    deep.replace(place, member + place);
                const bool whole = decodeSnapshot(QByteArrayView(deep)).ok();
                const auto streamed = streamSnapshot(deep, {});
                QCOMPARE(streamed && streamed->ok(), whole);
                outcomes << whole;
            }
            QVERIFY2(outcomes.contains(true) && outcomes.contains(false), place.constData());
        }
    }

    // A clip caption's "style_spec" is read into `lit` and `extends` and never written back, so a snapshot
    // carrying one decodes to more than its encoding gives back; the fixture check must still accept it.
    void styleSpecIsDecodeOnly()
    {
        const auto decoded =
            decodeSnapshot(readFile(testsupport::testPath(testsupport::sourceDir, "/fixtures/ok-caption-style-spec.json")));
        QVERIFY2(decoded.ok(), qPrintable(decoded.error().description()));
        const ClipCaptions &read = *decoded.value().clips.at(0).overrides->captions;
        QCOMPARE(read.lit, std::optional<QString>(QStringLiteral("#FFD400")));
        QCOMPARE(read.extends, std::optional<QString>(QStringLiteral("bold_pop")));

        const auto written = encodeSnapshot(decoded.value());
        QVERIFY(!written.json.contains("style_spec"));
        const auto again = decodeSnapshot(written.json);
        QVERIFY(again.ok());
        QVERIFY(again.value() != decoded.value());
        const ClipCaptions &back = *again.value().clips.at(0).overrides->captions;
        QVERIFY(!back.lit && !back.extends);
        QCOMPARE(back.styleId, read.styleId);
        QCOMPARE(back.enabled, read.enabled);
    }

    void fixtures_data()
    {
        QTest::addColumn<QString>("file");
        addFixtureRows(testsupport::testPath(testsupport::sourceDir, "/fixtures"), QStringLiteral("repository"));
        const QString extra = qEnvironmentVariable("TAVO_SNAPSHOT_FIXTURES");
        if (!extra.isEmpty()) {
            if (!QDir(extra).exists())
                QTest::newRow("TAVO_SNAPSHOT_FIXTURES") << extra; // fails below: the folder is not there
            else
                addFixtureRows(extra, extra);
        }
    }
    void fixtures()
    {
        QFETCH(QString, file);
        QVERIFY2(QFileInfo(file).isFile(), qPrintable(file + QStringLiteral(" is not a readable file")));
        const QByteArray text = readFile(file);
        const auto decoded = decodeSnapshot(text);
        // Read as it streams by, a fixture gives what the whole read gives, or is left to that read when bad.
        if (const auto streamed = streamSnapshot(text, {}))
            QCOMPARE(verdictsDiffer(*streamed, decoded), QString());
        else
            QVERIFY2(!decoded.ok(), "the streaming read left a good state to the whole read");

        if (QFileInfo(file).fileName().startsWith(QLatin1String("ok-"))) {
            QVERIFY2(decoded.ok(), qPrintable(decoded.error().description()));
            const auto written = encodeSnapshot(decoded.value());
            QVERIFY2(written, qPrintable(written.error ? written.error->description() : QString()));
            const auto again = decodeSnapshot(written.json);
            QVERIFY2(again.ok(), qPrintable(again.error().description()));
            // What the round trip promises: the encoding is stable, and the records come back equal except for
            // what is decoded and never written.
            QCOMPARE(encodeSnapshot(again.value()).json, written.json);
            Snapshot expected = decoded.value();
            dropDecodeOnly(expected);
            QVERIFY2(again.value() == expected, "decode, encode and decode gave another value");
            return;
        }

        QVERIFY2(!decoded.ok(), "a bad snapshot decoded");
        const QString path = decoded.error().path;
        const QString expectedFile = file.chopped(5) + QStringLiteral(".path");
        if (QFileInfo::exists(expectedFile))
            QCOMPARE(path, QString::fromUtf8(readFile(expectedFile)).trimmed());

        // Text that is a JSON object fails at a value, so the error must name where that value is.
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
        if (parseError.error == QJsonParseError::NoError && document.isObject()) {
            QString why;
            QVERIFY2(pathNamesAPlace(document.object(), path, why),
                     qPrintable(QStringLiteral("\"%1\": %2").arg(path, why)));
        }
        QVERIFY(!decoded.error().description().isEmpty());
    }
};

TAVO_TEST_GUILESS_MAIN(SnapshotRecordsTest)
#include "test_snapshot_records.moc"
