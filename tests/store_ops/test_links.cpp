// Links of the tavo:// scheme: which host does what, how an "add" link is read, and that its videos are added
// only after the user said yes and once the engine is ready.
#include "../support/TestMain.h"
#include "Fixtures.h"
#include "Records/Json.h"

#include <QSettings>
#include <QSignalSpy>

using namespace tavo;
using opstest::HeldEngine;

namespace {

// The id doubles as the name. The mode starts as "prefer" and maxClips as 5, so a test can tell a
// strategy that was changed to "only" from an untouched one, and can see that the other fields
// were carried over.
Workspace client(const QString &id, const QStringList &focus, const QString &angle)
{
    Workspace w;
    w.id = id;
    w.name = id;
    w.strategy.focus = focus;
    w.strategy.focusMode = QStringLiteral("prefer");
    w.strategy.angle = angle;
    w.strategy.maxClips = 5;
    return w;
}

// The two clients differ in topics and in angle ("calm" against "loud"), so a request built from
// the wrong client's strategy fails the comparison.
Snapshot twoClients()
{
    Snapshot s;
    s.rev = 1;
    s.workspaces = {client(QStringLiteral("w1"), {QStringLiteral("travel")}, QStringLiteral("calm")),
                    client(QStringLiteral("w2"), {}, QStringLiteral("loud"))};
    return s;
}

// Turns a strategy into the JSON object a request body would hold. Parsing the encoded text back
// lets the tests compare keys and values, whatever order the encoder wrote them in.
QJsonObject encoded(const Strategy &strategy)
{
    return QJsonDocument::fromJson(json::encode(strategy).json).object();
}

} // namespace

// Each test builds its own store and plays the engine's side by hand: HeldEngine records the
// requests and answers them when the test says so. That lets a test look at the store while an add
// is waiting, and check that nothing has been sent yet. Only the home directory object is shared
// between the tests.
class LinksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;

    // An add waiting for the engine gets 600 tests 10 ms apart, about 6 seconds. That is longer
    // than any pause in these tests, so a waiting add gives up only where a test shortens the wait
    // itself.
    static std::unique_ptr<AppModel> newStore()
    {
        auto store = opstest::quietStore();
        store->setReadyWait(600, 10);
        return store;
    }

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }
    // Qt Test runs this before each test function and again before each data row, so settings left
    // by one row cannot decide the selection or client of the next.
    void init() { QSettings().clear(); }

    // Three outcomes are told apart: a known host selects its own item, an unknown host falls back
    // to the library, and an add, a sign-in or a link of another scheme leaves the selection
    // alone.
    void hosts_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("selection"); // a SidebarItem kind; -1: left as it was
        QTest::addColumn<bool>("pending");

        const int unchanged = -1;
        const int review = int(SidebarItem::Kind::Review);
        const int approved = int(SidebarItem::Kind::Approved);
        const int library = int(SidebarItem::Kind::Library);
        QTest::newRow("review") << "tavo://review" << review << false;
        QTest::newRow("review with items") << "tavo://review?x=1&y" << review << false;
        QTest::newRow("review with a path") << "tavo://review/ignored#too" << review << false;
        QTest::newRow("approved") << "tavo://approved" << approved << false;
        QTest::newRow("library") << "tavo://library" << library << false;
        QTest::newRow("another host") << "tavo://settings" << library << false;
        // The link is handed over as text because QUrl would lower the case of the host. As text,
        // "Review" does not match "review" and gets the fallback.
        QTest::newRow("host in other letter case") << "tavo://Review" << library << false;
        // %76 is the letter v, so the decoded host would be "review". The library is expected
        // because the host is matched as written, without decoding.
        QTest::newRow("host percent-escaped") << "tavo://re%76iew" << library << false;
        QTest::newRow("empty host") << "tavo://" << library << false;
        // Without the two slashes "review" is a path and the host is empty, so this ends like the
        // row above.
        QTest::newRow("no host") << "tavo:review" << library << false;
        // The scheme is matched by letter case as well. A link that fails here is ignored
        // altogether and does not even reach the library fallback.
        QTest::newRow("scheme in other letter case") << "TAVO://review" << unchanged << false;
        QTest::newRow("another scheme") << "https://review" << unchanged << false;
        QTest::newRow("no scheme") << "review" << unchanged << false;
        QTest::newRow("empty") << "" << unchanged << false;
        QTest::newRow("add without items") << "tavo://add" << unchanged << false;
        // Item names are matched by letter case, so "URL" is not "url", and topics alone give
        // nothing to add.
        QTest::newRow("add with other items") << "tavo://add?focus=a&URL=x" << unchanged << false;
        // 99999 is above the highest port, 65535, so the address cannot be parsed. The link still
        // counts as an add: it asks nothing and does not fall back to the library.
        QTest::newRow("add link the parser cannot read") << "tavo://add:99999?url=x" << unchanged << false;
        QTest::newRow("add with a link") << "tavo://add?url=https%3A%2F%2Fv.test%2F1" << unchanged << true;
        QTest::newRow("add with a file") << "tavo://add?path=%2Ftmp%2Fa.mp4" << unchanged << true;
        // What could only fail once confirmed is not asked about.
        QTest::newRow("add with an empty path") << "tavo://add?path=" << unchanged << false;
        QTest::newRow("add with a blank path") << "tavo://add?path=%20%20" << unchanged << false;
        QTest::newRow("add with a relative path") << "tavo://add?path=talk.mp4" << unchanged << false;
        QTest::newRow("add with an empty link") << "tavo://add?url=" << unchanged << false;
        QTest::newRow("add with a script") << "tavo://add?url=javascript%3Aalert(1)" << unchanged << false;
        // A local file is taken through "path" only; a file address given as "url" leaves nothing
        // to ask about.
        QTest::newRow("add with a file address as link")
            << "tavo://add?url=file%3A%2F%2F%2Fetc%2Fpasswd" << unchanged << false;
        QTest::newRow("add with a script and an empty path")
            << "tavo://add?url=javascript:alert(1)&path=" << unchanged << false;
        // No sign-in is waiting here, so the callback changes neither the selection nor the
        // banner. It still asks for the window, which hosts() checks.
        QTest::newRow("sign-in") << "tavo://signed-in?state=s&code=c" << unchanged << false;
    }
    void hosts()
    {
        QFETCH(QString, link);
        QFETCH(int, selection);
        QFETCH(bool, pending);
        const auto store = newStore();
        // Billing is the target of no row, so a selection that moved and one that was left alone
        // cannot be mistaken for each other.
        const SidebarItem before = SidebarItem::of(SidebarItem::Kind::Billing);
        store->setSelection(before);
        QSignalSpy activation(store.get(), &AppModel::activationRequested);
        store->handle(link);
        const SidebarItem expected = selection < 0 ? before : SidebarItem::of(SidebarItem::Kind(selection));
        QCOMPARE(store->selection(), std::optional(expected));
        QCOMPARE(store->pendingAdd().has_value(), pending);
        // Only the sign-in callback asks for the window to be activated; for every other row the
        // signal must stay silent, even when the selection changes.
        QCOMPARE(activation.count(), link.startsWith(QLatin1String("tavo://signed-in")) ? 1 : 0);
        QCOMPARE(store->banner(), std::nullopt);
        QCOMPARE(store->place(), Place::Inbox);
    }

    // Links that come as a parsed address still find their host.
    void parsedLinks()
    {
        const auto store = newStore();
        store->handle(QUrl(QStringLiteral("tavo://approved")));
        QCOMPARE(store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Approved)));
        // The colon and slashes of the inner address are not escaped here and still belong to the
        // value of "url"; "a,b" is split at the comma into two topics.
        store->handle(QUrl(QStringLiteral("tavo://add?url=https://v.test/2&focus=a,b")));
        QVERIFY(store->pendingAdd());
        QCOMPARE(store->pendingAdd()->url, std::optional<QString>(QStringLiteral("https://v.test/2")));
        QCOMPARE(store->pendingAdd()->focus, QList<QString>({QStringLiteral("a"), QStringLiteral("b")}));
    }

    // How an "add" link is read: the first item of a name decides, values are decoded, topics are trimmed.
    void addLinkItems_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QVariant>("url");  // a string, or null when missing
        QTest::addColumn<QVariant>("path"); // a string, or null when missing
        QTest::addColumn<QStringList>("focus");

        // A null variant stands for a missing item, which keeps it apart from an item that is
        // present but empty.
        const QVariant none;
        QTest::newRow("first url wins") << "tavo://add?url=https%3A%2F%2Fa.test%2Fv&url=https://b.test/w"
                                        << QVariant("https://a.test/v") << none << QStringList();
        // "url" without an equals sign is still the first item of that name, so the second one is
        // not used in its place. The file alone keeps the add alive.
        QTest::newRow("first url without a value is missing")
            << "tavo://add?url&url=https://b.test&path=%2Fv.mp4" << none << QVariant("/v.mp4")
            << QStringList();
        QTest::newRow("a bad link is dropped, the file stays")
            << "tavo://add?url=javascript:alert(1)&path=%2Fv.mp4" << none << QVariant("/v.mp4")
            << QStringList();
        // Values are percent-decoded only. Reading them as form data would turn the plus into a
        // space and change the address to "q=a b".
        QTest::newRow("plus stays a plus") << "tavo://add?url=https://a.test/?q=a+b"
                                           << QVariant("https://a.test/?q=a+b") << none << QStringList();
        // Decoded and split at the commas, the value gives five pieces: two spaces, "jokes" with a
        // tab, nothing, "money" between spaces, and "jokes". Trimming empties the first, the two
        // empty pieces go, and jokes, money, jokes remain in order.
        QTest::newRow("topics trimmed, empty ones dropped, repeats kept")
            << "tavo://add?url=https://x.test&focus=%20%20,jokes%09,,%20money%20,jokes"
            << QVariant("https://x.test") << none << QStringList{"jokes", "money", "jokes"};
        // Topics that all turn out empty do not spoil the add: it is still asked about, just
        // without topics.
        QTest::newRow("topics of only spaces") << "tavo://add?url=https://x.test&focus=%20,%20%09"
                                               << QVariant("https://x.test") << none << QStringList();
        QTest::newRow("file with an escaped space and topics")
            << "tavo://add?path=%2Fmedia%2Fclip%20one.mp4&focus=cats" << none
            << QVariant("/media/clip one.mp4") << QStringList{"cats"};
        QTest::newRow("both") << "tavo://add?path=/a.mp4&url=https://v.test/1" << QVariant("https://v.test/1")
                              << QVariant("/a.mp4") << QStringList();
    }
    void addLinkItems()
    {
        QFETCH(QString, link);
        QFETCH(QVariant, url);
        QFETCH(QVariant, path);
        QFETCH(QStringList, focus);
        const auto store = newStore();
        store->handle(link);
        const auto pending = store->pendingAdd();
        QVERIFY(pending);
        QCOMPARE(pending->url, url.isNull() ? std::nullopt : std::optional<QString>(url.toString()));
        QCOMPARE(pending->path, path.isNull() ? std::nullopt : std::optional<QString>(path.toString()));
        QCOMPARE(pending->focus, QList<QString>(focus));
    }

    // Pending adds wait their turn; only the one asked about can be confirmed or dropped.
    void pendingAddsWaitTheirTurn()
    {
        const auto store = newStore();
        QSignalSpy changed(store.get(), &AppModel::pendingAddChanged);
        store->handle(QStringLiteral("tavo://add?url=https://v.test/first"));
        store->handle(QStringLiteral("tavo://add?url=https://v.test/second"));
        // The second link joins the queue silently, because the signal tells of a change in what
        // is being asked, and the first add is still the one shown.
        QCOMPARE(changed.count(), 1);
        const AppModel::PendingAdd first = *store->pendingAdd();
        QCOMPARE(first.url, std::optional<QString>(QStringLiteral("https://v.test/first")));

        // Answers carry the id of the add they are for. An id that matches nothing must neither
        // confirm nor drop the add now shown, nor emit the signal.
        store->confirmPendingAdd(QUuid::createUuid());
        store->dropPendingAdd(QUuid::createUuid());
        QCOMPARE(store->pendingAdd(), std::optional(first));
        QCOMPARE(changed.count(), 1);

        store->dropPendingAdd(first.id);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(store->pendingAdd()->url, std::optional<QString>(QStringLiteral("https://v.test/second")));
        store->dropPendingAdd(store->pendingAdd()->id);
        QCOMPARE(store->pendingAdd(), std::nullopt);
    }

    // Nothing is sent while the user has not said yes, nor after "Cancel".
    void unconfirmedAddsSendNothing()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        store->setEngineState(EngineState::ready());
        // An add on its way would hold an operation from the call on, until its answer.
        store->handle(QStringLiteral("tavo://add?url=https://v.test/1&path=/tmp/a.mp4"));
        QCOMPARE(store->operationsRunning(), 0);
        QCOMPARE(engine.requests().size(), 0);
        store->dropPendingAdd(store->pendingAdd()->id);
        QCOMPARE(store->operationsRunning(), 0);
        QCOMPARE(engine.requests().size(), 0);
        QCOMPARE(store->banner(), std::nullopt);
    }

    // "Add" waits for the engine; the topics become options when the add runs, from the client current
    // then, and never apply to the file.
    void confirmedAddWaitsForTheEngine()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->apply(twoClients());
        store->setWorkspaceId(QStringLiteral("w1"));
        store->setClient(engine.client());
        store->setEngineState(
            EngineState::settingUp({QStringLiteral("runtime"), QStringLiteral("Preparing")}));

        store->handle(QStringLiteral("tavo://add?url=https%3A%2F%2Fv.test%2F1&path=%2Ftmp%2Fclip%20one.mp4"
                                     "&focus=jokes,%20money"));
        // Confirming takes the question away at once, although the add itself is still waiting for
        // the engine.
        store->confirmPendingAdd(store->pendingAdd()->id);
        QCOMPARE(store->pendingAdd(), std::nullopt);
        QTest::qWait(150);
        QCOMPARE(engine.requests().size(), 0);

        // The client is switched between the confirmation and the engine getting ready, so both
        // requests must name w2 and not w1, which was current when the user said yes.
        store->setWorkspaceId(QStringLiteral("w2"));
        store->setEngineState(EngineState::starting());
        QTest::qWait(50);
        QCOMPARE(engine.requests().size(), 0);
        store->setEngineState(EngineState::ready());
        // One link holding both a web address and a file becomes two separate requests.
        QVERIFY(engine.waitForRequests(2));

        QJsonObject byLink, byFile;
        // The order in which the two requests arrive is not relied on; each is sorted by whether
        // its body has a "url" key.
        for (const HeldEngine::Request &request : engine.requests()) {
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.target, QByteArray("/videos"));
            (request.json().contains(QStringLiteral("url")) ? byLink : byFile) = request.json();
        }
        // The expected options are w2's whole strategy with the topics replaced and the mode set
        // to "only". Its angle "loud" and its 5 clips must come along unchanged.
        Strategy limited = twoClients().workspaces[1].strategy;
        limited.focus = {QStringLiteral("jokes"), QStringLiteral("money")};
        limited.focusMode = QStringLiteral("only");
        QCOMPARE(byLink, QJsonObject({{QStringLiteral("url"), QStringLiteral("https://v.test/1")},
                                      {QStringLiteral("workspace_id"), QStringLiteral("w2")},
                                      {QStringLiteral("options"),
                                       QJsonObject({{QStringLiteral("strategy"), encoded(limited)}})}}));
        // The whole body is compared, so an "options" key on the file's request would fail here.
        QCOMPARE(byFile, QJsonObject({{QStringLiteral("path"), QStringLiteral("/tmp/clip one.mp4")},
                                      {QStringLiteral("workspace_id"), QStringLiteral("w2")}}));
        // The client's own strategy stays as it was.
        QCOMPARE(store->workspace()->strategy, twoClients().workspaces[1].strategy);
    }

    // Ready comes before the engine's first state is read: an add confirmed then waits for that state too,
    // and goes to the client it makes current, limited to the topics on that client's strategy.
    void confirmedAddWaitsForTheFirstState()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        store->setEngineState(EngineState::ready());
        store->handle(QStringLiteral("tavo://add?url=https%3A%2F%2Fv.test%2F1&focus=jokes"));
        store->confirmPendingAdd(store->pendingAdd()->id);
        QTest::qWait(150);
        QCOMPARE(engine.requests().size(), 0);
        QCOMPARE(store->operationsRunning(), 1); // still waiting

        // Applying the snapshot makes a client current without a call to setWorkspaceId, so the
        // checks below read the current client from the store instead of assuming which one it is.
        store->apply(twoClients());
        QVERIFY(store->workspace());
        QVERIFY(engine.waitForRequests(1));
        Strategy limited = store->workspace()->strategy;
        limited.focus = {QStringLiteral("jokes")};
        limited.focusMode = QStringLiteral("only");
        QCOMPARE(engine.requests()[0].json(),
                 QJsonObject({{QStringLiteral("url"), QStringLiteral("https://v.test/1")},
                              {QStringLiteral("workspace_id"), store->workspace()->id},
                              {QStringLiteral("options"),
                               QJsonObject({{QStringLiteral("strategy"), encoded(limited)}})}}));
    }

    // Several added at once (a drop) go one after the other in the order given, so the engine makes them in
    // that order; the first one added is shown and the later ones do not take the window from it; a refused
    // one is said and the rest still go.
    void severalAddsGoInTheOrderGiven()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        store->setEngineState(EngineState::ready());
        QList<QUrl> items;
        for (int i = 1; i <= 4; ++i)
            items.append(
                QUrl::fromLocalFile(QStringLiteral("/videos/%1.mp4").arg(i, 2, 10, QLatin1Char('0'))));
        // The list is now 01, 02, the web link, 03, 04: files and links share one queue and keep
        // their places in it.
        items.insert(2, QUrl(QStringLiteral("https://v.test/between")));
        store->add(items);
        // Each round waits for request i + 1, makes sure no further one was sent, and then answers
        // it. The answer is what lets the next add go, so a round without one would stall the
        // loop.
        for (qsizetype i = 0; i < items.size(); ++i) {
            QVERIFY(engine.waitForRequests(i + 1));
            QCOMPARE(engine.requestsUpToAFence(store->client()),
                     i + 1); // the next waits for this one's answer
            const QJsonObject body = engine.requests()[i].json();
            QCOMPARE(engine.requests()[i].target, QByteArray("/videos"));
            if (items[i].isLocalFile())
                QCOMPARE(body.value(QStringLiteral("path")).toString(), items[i].toLocalFile());
            else
                QCOMPARE(body.value(QStringLiteral("url")).toString(), items[i].toString());
            // The second file is refused. The next round still expects a request, which shows that
            // a refusal does not stop the queue.
            if (i == 1) {
                engine.fail(i, QStringLiteral("There is no video file at /videos/02.mp4."));
                continue;
            }
            Video video;
            // The answered items get the ids v0, v2, v3 and v4; v1 is left out because that item
            // was refused.
            video.id = QStringLiteral("v%1").arg(i);
            video.source = QStringLiteral("file");
            engine.replyWith(i, video);
        }
        QVERIFY(opstest::allAnswered(*store));
        // v0 is still selected after three more videos were made, so the later answers did not
        // move the selection.
        QCOMPARE(store->selection(), std::optional(SidebarItem::video(QStringLiteral("v0"))));
    }

    // A confirmed add whose engine never gets ready within the tests is dropped without a word.
    void confirmedAddGivesUp()
    {
        HeldEngine engine;
        const auto store = newStore();
        // Three tests 10 ms apart let the add give up after about 30 ms. The wait must be set
        // before the add is confirmed.
        store->setReadyWait(3, 10);
        store->handle(QStringLiteral("tavo://add?url=https://v.test/1"));
        store->confirmPendingAdd(store->pendingAdd()->id);
        QVERIFY(opstest::allAnswered(*store)); // the add has given up waiting
        store->setClient(engine.client());
        store->setEngineState(EngineState::ready());
        QCOMPARE(store->operationsRunning(), 0);
        QCOMPARE(engine.requests().size(), 0);
        QCOMPARE(store->banner(), std::nullopt);

        // A failed engine does not end the wait early: a restart in time still gets the add.
        store->apply(twoClients());
        store->setReadyWait(600, 10);
        store->setEngineState(EngineState::failed(QStringLiteral("The engine stopped during startup.")));
        store->handle(QStringLiteral("tavo://add?url=https://v.test/2"));
        store->confirmPendingAdd(store->pendingAdd()->id);
        QTest::qWait(100);                       // ten of its tests of the engine
        QCOMPARE(store->operationsRunning(), 1); // still waiting
        QCOMPARE(engine.requests().size(), 0);
        store->setEngineState(EngineState::ready());
        QVERIFY(engine.waitForRequests(1));
        QCOMPARE(engine.requests()[0].json().value(QStringLiteral("url")).toString(),
                 QStringLiteral("https://v.test/2"));
    }

    void topicOptions()
    {
        const auto store = newStore();
        QCOMPARE(store->focusOptions({QStringLiteral("a")}), std::nullopt); // no client
        store->apply(twoClients());
        store->setWorkspaceId(QStringLiteral("w1"));
        // Without topics there are no options at all, so such an add leaves the client's strategy
        // to apply as it is.
        QCOMPARE(store->focusOptions({}), std::nullopt);
        // Repeated topics pass through unchanged. The mode turns from w1's "prefer" to "only", the
        // angle "calm" is kept, and brand and brief stay unset, so the options override nothing
        // but the strategy.
        const auto options = store->focusOptions({QStringLiteral("a"), QStringLiteral("a")});
        QVERIFY(options && options->strategy);
        QCOMPARE(options->strategy->focus, QList<QString>({QStringLiteral("a"), QStringLiteral("a")}));
        QCOMPARE(options->strategy->focusMode, QStringLiteral("only"));
        QCOMPARE(options->strategy->angle, QStringLiteral("calm"));
        QCOMPARE(options->brand, std::nullopt);
        QCOMPARE(options->brief, std::nullopt);
    }
};

// The moc include has to follow because the Q_OBJECT class is defined in this source file and not
// in a header.
TAVO_TEST_MAIN(LinksTest)
#include "test_links.moc"
