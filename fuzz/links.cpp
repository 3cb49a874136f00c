// tavo:// links from any program or web page, through the store: the link text in, the store's resulting
// request or refusal out. The engine is a loopback server of this target's own that records each request
// and refuses it, so the store's whole path from the link to the request it sends is exercised.
//
// What must hold for any text: only a "tavo" link with an "add" host asks the user anything; nothing reaches
// the engine before the user's yes; after it, exactly the link's video and file are sent, each once, the
// link's address as written (trimmed) and nothing else.
#include "FuzzSupport.h"

#include "../tests/support/HttpRequests.h"
#include "AppModel.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

using namespace tavo;

namespace {

// Records each request and refuses it, as an engine that is up but will not add anything would.
class RefusingEngine : public QObject {
public:
    RefusingEngine()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            std::abort();
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QList<testsupport::HttpRequest> requests;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const auto taken = testsupport::takeRequest(buffer);
        if (!taken)
            return;
        m_buffers.remove(socket);
        requests.append(*taken);
        const QByteArray body = "{\"error\":{\"code\":\"refused\",\"message\":\"Refused by the fuzz engine.\"}}";
        socket->write("HTTP/1.1 409 Conflict\r\nContent-Type: application/json\r\nConnection: close\r\n"
                      "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

struct Rig {
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<RefusingEngine> engine;
    std::unique_ptr<AppModel> store;
    int activations = 0;
};

Rig &rig()
{
    static Rig *r = [] {
        auto *made = new Rig;
        made->home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", QFile::encodeName(made->home->path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(made->home->filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(made->home->filePath(QStringLiteral("data"))));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_links";
        static char *argv[] = {name, nullptr};
        made->app = std::make_unique<QGuiApplication>(argc, argv);
        made->engine = std::make_unique<RefusingEngine>();
        made->store = std::make_unique<AppModel>();
        made->store->setNotifier({});
        made->store->setBrowserOpener([](const QUrl &) {});
        made->store->setReadyWait(1, 0);
        made->store->setClient(EngineClient::create(made->engine->port(), QStringLiteral("fuzz-token")));
        made->store->setEngineState(EngineState::ready());
        // An add waits for the engine's first state as well as for Ready: an empty library is one.
        made->store->apply(Snapshot{});
        QObject::connect(made->store.get(), &AppModel::activationRequested, [made] { ++made->activations; });
        return made;
    }();
    return *r;
}

// Runs the event loop until `done` or two seconds pass.
template <class Done> bool spinUntil(Done done)
{
    QDeadlineTimer deadline(2000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    Rig &r = rig();
    AppModel &store = *r.store;
    r.engine->requests.clear();
    r.activations = 0;
    store.setBanner(std::nullopt);
    store.setSelection(SidebarItem::of(SidebarItem::Kind::Billing));

    const QString link = QString::fromUtf8(fuzzBytes(data, size));
    store.handle(link);

    const std::optional<AppModel::PendingAdd> pending = store.pendingAdd();
    const bool tavo = link.startsWith(QLatin1String("tavo:"));
    // Only an "add" host asks (a user and a port may stand around it), only "signed-in" brings tavo forward.
    FUZZ_CHECK(!pending || (link.startsWith(QLatin1String("tavo://")) && QUrl(link).host() == u"add"));
    FUZZ_CHECK(r.activations <= 1);
    FUZZ_CHECK(r.activations == 0 ||
               (link.startsWith(QLatin1String("tavo://")) && link.contains(QLatin1String("signed-in"))));
    // A link whose host is written "signed-in" and nothing more always does.
    const QString afterHost = link.mid(16);
    if (link.startsWith(QLatin1String("tavo://signed-in")) &&
        (afterHost.isEmpty() || QStringLiteral("/?#:").contains(afterHost.front())))
        FUZZ_CHECK(r.activations == 1);
    if (!tavo)
        FUZZ_CHECK(store.selection() == SidebarItem::of(SidebarItem::Kind::Billing));
    // Nothing is sent without the user's yes.
    QCoreApplication::processEvents();
    FUZZ_CHECK(r.engine->requests.isEmpty());
    if (!pending)
        return 0;
    FUZZ_CHECK(pending->url || pending->path);

    store.confirmPendingAdd(pending->id);
    FUZZ_CHECK(!store.pendingAdd());
    const bool sendsLink = pending->url && !pending->url->trimmed().isEmpty();
    const qsizetype expected = (sendsLink ? 1 : 0) + (pending->path ? 1 : 0);
    spinUntil([&] { return r.engine->requests.size() >= expected; });
    // The refusals come back as one banner; let them, so no request of this input outlives it.
    spinUntil([&] { return expected == 0 || store.banner().has_value(); });
    QCoreApplication::processEvents();
    // Sockets and replies of this input go now, not at an event loop exit that never comes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FUZZ_CHECK(r.engine->requests.size() == expected, "%lld requests, %lld expected",
               qlonglong(r.engine->requests.size()), qlonglong(expected));

    bool linkSent = false;
    for (const testsupport::HttpRequest &request : r.engine->requests) {
        FUZZ_CHECK(request.method == "POST" && request.target == "/videos", "%s %s", request.method.constData(),
                   request.target.constData());
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        FUZZ_CHECK(body.contains(QStringLiteral("url")) != body.contains(QStringLiteral("path")), "%s",
                   request.body.constData());
        if (body.contains(QStringLiteral("url"))) {
            FUZZ_CHECK(!linkSent);
            linkSent = true;
            FUZZ_CHECK(body.value(QStringLiteral("url")).toString() == pending->url->trimmed());
        }
    }
    return 0;
}
