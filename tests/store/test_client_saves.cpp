// The client saves on their own: only the newest save of a client decides what waits to be sent again, what
// the engine refused and what is kept for the next start, whatever order the saves end in.
#include "../support/TestMain.h"
#include "ClientSaves.h"

#include <QTest>

using namespace tavo;

namespace {

using SaveEnd = ClientSaves::Outcome;

// Turns the words after a step's number into what ended() is given: no failure for "stored", a
// failure of the matching kind otherwise. Any other text falls through to the engine's refusal, so
// a misspelt ending in a row runs as "refused".
std::optional<EngineFailure> saveEnding(const QString &how)
{
    if (how == u"stored")
        return std::nullopt;
    if (how == u"no answer")
        return EngineFailure::of(EngineFailure::Kind::Transport, QStringLiteral("dropped"));
    if (how == u"cancelled")
        return EngineFailure::of(EngineFailure::Kind::Cancelled, QStringLiteral("cancelled"));
    return EngineFailure::of(EngineFailure::Kind::Engine, QStringLiteral("refused"));
}

} // namespace

class ClientSavesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "save" starts the next save of the client (its copy named "v" and its number); "<n> <how>" ends save n.
    void theNewestSaveDecides_data()
    {
        QTest::addColumn<QStringList>("steps");
        // One outcome for each ending step, in the order the saves end; a "save" step adds none.
        QTest::addColumn<QList<SaveEnd>>("ends");
        QTest::addColumn<bool>("unsettled");     // an equal copy is still to be sent
        QTest::addColumn<QStringList>("resent"); // what goes once an engine answers again
        QTest::addColumn<QString>("kept");       // the copy kept for the next start
        QTest::newRow("stored") << QStringList{"save", "1 stored"} << QList<SaveEnd>{SaveEnd::Stored} << false
                                << QStringList() << QString();
        // A save on its way is not unsettled, yet its copy is already kept.
        QTest::newRow("on its way: kept until it is answered")
            << QStringList{"save"} << QList<SaveEnd>() << false << QStringList() << "v1";
        QTest::newRow("an older copy stored while the newer is on its way")
            << QStringList{"save", "save", "1 stored"} << QList<SaveEnd>{SaveEnd::Stored} << false
            << QStringList() << "v2";
        QTest::newRow("no answer: it waits")
            << QStringList{"save", "1 no answer"} << QList<SaveEnd>{SaveEnd::Unsent} << true
            << QStringList{"v1"} << "v1";
        QTest::newRow("cancelled: it waits as well")
            << QStringList{"save", "1 cancelled"} << QList<SaveEnd>{SaveEnd::Unsent} << true
            << QStringList{"v1"} << "v1";
        // The refused copy still counts as unsettled, though it is neither sent again nor returned
        // as the copy to keep.
        QTest::newRow("refused: kept, not sent behind the user's back")
            << QStringList{"save", "1 refused"} << QList<SaveEnd>{SaveEnd::Refused} << true << QStringList()
            << QString();
        QTest::newRow("an older save's refusal says nothing of the newer")
            << QStringList{"save", "save", "1 refused", "2 stored"}
            << QList<SaveEnd>{SaveEnd::Older, SaveEnd::Stored} << false << QStringList() << QString();
        QTest::newRow("an older save unanswered after the newer is stored")
            << QStringList{"save", "save", "2 stored", "1 no answer"}
            << QList<SaveEnd>{SaveEnd::Stored, SaveEnd::Older} << false << QStringList() << QString();
        QTest::newRow("a newer copy stored carries the unsent one")
            << QStringList{"save", "1 no answer", "save", "2 stored"}
            << QList<SaveEnd>{SaveEnd::Unsent, SaveEnd::Stored} << false << QStringList() << QString();
        // Save 1 reports Stored, but v2 had already ended Unsent and is newer, so v2 stays
        // unsettled. In the row before, the stored copy is the newer one and settles both.
        QTest::newRow("an older copy stored leaves the newer unsent one")
            << QStringList{"save", "save", "2 no answer", "1 stored"}
            << QList<SaveEnd>{SaveEnd::Unsent, SaveEnd::Stored} << true << QStringList{"v2"} << "v2";
        // Save 1 leaves the client unsettled, but nothing is listed to send again while save 2 is
        // on its way; the kept copy is already v2.
        QTest::newRow("a newer save on its way is left to carry the unsent one")
            << QStringList{"save", "1 no answer", "save"} << QList<SaveEnd>{SaveEnd::Unsent} << true
            << QStringList() << "v2";
        QTest::newRow("a refusal of the newer lets go of the unsent one")
            << QStringList{"save", "1 no answer", "save", "2 refused"}
            << QList<SaveEnd>{SaveEnd::Unsent, SaveEnd::Refused} << true << QStringList() << QString();
    }

    void theNewestSaveDecides()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<SaveEnd>, ends);
        QFETCH(bool, unsettled);
        QFETCH(QStringList, resent);
        QFETCH(QString, kept);
        ClientSaves saves;
        // Every copy has the id "w1", so all saves of a row belong to one client; the name alone
        // tells which copy comes back.
        const auto copy = [](quint64 send) {
            Workspace w;
            w.id = QStringLiteral("w1");
            w.name = QStringLiteral("v") + QString::number(send);
            return w;
        };
        QList<SaveEnd> got;
        // Counted here rather than taken from start(), so the rows rely on a new ClientSaves
        // numbering its saves 1, 2 and so on in the order they start.
        quint64 started = 0;
        for (const QString &step : std::as_const(steps)) {
            if (step == u"save") {
                saves.start(copy(++started));
                continue;
            }
            // "1 no answer" splits into 1 and "no answer": the second section() call has no end,
            // so the space inside the ending survives.
            const quint64 send = step.section(u' ', 0, 0).toULongLong();
            got << saves.ended(copy(send), send, saveEnding(step.section(u' ', 1)));
        }
        QCOMPARE(got, ends);
        QCOMPARE(saves.unsettled(QStringLiteral("w1")), unsettled);
        QStringList names;
        for (const Workspace &w : saves.toResend())
            names << w.name;
        QCOMPARE(names, resent);
        const std::optional<Workspace> keeping = saves.unconfirmedCopy(QStringLiteral("w1"));
        // No copy and an empty name compare alike here; the copies are named "v" and a number, so
        // an empty name can only mean that none is kept.
        QCOMPARE(keeping ? keeping->name : QString(), kept);
        // A client that was not saved has nothing unsettled, whatever became of w1.
        QVERIFY(!saves.unsettled(QStringLiteral("w2")));
    }
};

TAVO_TEST_GUILESS_MAIN(ClientSavesTest)
#include "test_client_saves.moc"
