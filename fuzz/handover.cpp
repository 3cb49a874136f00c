// The hand-over of a second launch: the bytes a local peer sends to the running tavo's socket. The running
// side answers "ok" exactly when the peer sent one line and nothing more, and that line is a reopen request
// or a tavo link without control characters; it passes such a link on letter for letter, and answers
// everything else "no" (or drops it), never crashing.
#include "FuzzSupport.h"

#include "Platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

struct Rig {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<tavo::SingleInstance> instance;
    int reopens = 0;
    QList<QString> links;
};

Rig &rig()
{
    static Rig *r = [] {
        static int argc = 1;
        static char name[] = "fuzz_handover";
        static char *argv[] = {name, nullptr};
        auto *made = new Rig;
        made->app = std::make_unique<QCoreApplication>(argc, argv);
        made->folder = std::make_unique<QTemporaryDir>();
        made->instance =
            std::make_unique<tavo::SingleInstance>(made->folder->filePath(QStringLiteral("run")));
        const auto claim = made->instance->claim(std::nullopt);
        if (claim.role != tavo::SingleInstance::Role::Running) {
            std::fprintf(stderr, "cannot listen: %s\n", qPrintable(claim.message));
            std::abort();
        }
        QObject::connect(made->instance.get(), &tavo::SingleInstance::reopenRequested,
                         [made] { ++made->reopens; });
        QObject::connect(made->instance.get(), &tavo::SingleInstance::linkReceived,
                         [made](const QString &link) { made->links.append(link); });
        return made;
    }();
    return *r;
}

bool holdsControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    Rig &r = rig();
    r.reopens = 0;
    r.links.clear();
    // A message always ends in a line break here: one that never ends is only dropped after the running
    // side's wait, which a fuzzer cannot afford on every input.
    const QByteArray message = fuzzBytes(data, size) + '\n';

    QLocalSocket socket;
    socket.connectToServer(r.instance->socketPath());
    FUZZ_CHECK(socket.waitForConnected(2000));
    socket.write(message);
    socket.flush();
    QByteArray answer;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && !answer.endsWith('\n') &&
           socket.state() == QLocalSocket::ConnectedState) {
        QCoreApplication::processEvents();
        answer += socket.readAll();
    }
    answer += socket.readAll();
    socket.abort();
    // The signals follow the answer from the same call.
    QCoreApplication::processEvents();
    // Sockets and replies of this input go now, not at an event loop exit that never comes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FUZZ_CHECK(!deadline.hasExpired(), "no answer");

    const bool oneLine = message.indexOf('\n') == message.size() - 1;
    // A message this small goes in one write, so the running side had all of it when its first line was
    // complete; of a larger one it may have had only the first line.
    const bool seenWhole = message.size() <= 64 * 1024;
    QByteArray first = message.left(message.indexOf('\n'));
    if (first.endsWith('\r'))
        first.chop(1);
    const bool taken = r.reopens + r.links.size() == 1;
    FUZZ_CHECK(answer == (taken ? "ok\n" : "no\n") || (answer.isEmpty() && !taken), "answer %s",
               answer.constData());
    if (seenWhole)
        FUZZ_CHECK(r.reopens == (oneLine && first == "reopen" ? 1 : 0));
    else
        FUZZ_CHECK(r.reopens <= (first == "reopen" ? 1 : 0));
    if (!r.links.isEmpty()) {
        FUZZ_CHECK(r.links.size() == 1);
        FUZZ_CHECK((oneLine || !seenWhole) && first.startsWith("open "));
        FUZZ_CHECK(r.links.first() == QString::fromUtf8(first.mid(5)));
        FUZZ_CHECK(tavo::SingleInstance::isTavoLink(r.links.first()));
        FUZZ_CHECK(!holdsControlCharacter(r.links.first()));
    } else if (oneLine && first.startsWith("open ")) {
        const QString link = QString::fromUtf8(first.mid(5));
        FUZZ_CHECK(!tavo::SingleInstance::isTavoLink(link) || holdsControlCharacter(link) ||
                   first.size() > 64 * 1024);
    }
    return 0;
}
