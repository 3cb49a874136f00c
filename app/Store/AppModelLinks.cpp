// Links of the tavo:// scheme: the browser sign-in coming back, videos handed over by other programs, and the
// places the app itself opens.
#include "AppModel.h"
#include "Common/WebLink.h"

#include <QCoroTimer>
#include <QDesktopServices>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace tavo {

namespace {

// The scheme and host of a link exactly as written: no case folding, no percent decoding.
struct WrittenLink {
    QString scheme;
    QString host; // empty when the link has no host
};

std::optional<WrittenLink> readWritten(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    WrittenLink link{text.left(colon), {}};
    QStringView rest = QStringView(text).mid(colon + 1);
    if (!rest.startsWith(u"//"))
        return link;
    rest = rest.mid(2);
    qsizetype end = rest.size();
    for (const QChar stop : {u'/', u'?', u'#'}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    QStringView authority = rest.left(end);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    if (!authority.startsWith(u'[')) {
        if (const qsizetype port = authority.lastIndexOf(u':'); port >= 0)
            authority = authority.left(port);
    }
    link.host = authority.toString();
    return link;
}

// The query items of a link, decoded. An item without "=" has no value, which tells it apart from an
// empty one ("url=").
QList<QPair<QString, std::optional<QString>>> queryItems(const QString &text)
{
    QList<QPair<QString, std::optional<QString>>> items;
    const QUrl url(text);
    if (!url.isValid() || !url.hasQuery())
        return items;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &piece : query.split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        const auto decode = [](QStringView encoded) { return QUrl::fromPercentEncoding(encoded.toUtf8()); };
        if (equals < 0)
            items.append({decode(piece), std::nullopt});
        else
            items.append(
                {decode(QStringView(piece).left(equals)), decode(QStringView(piece).mid(equals + 1))});
    }
    return items;
}

// The first item of that name decides; an item without a value counts as missing.
std::optional<QString> valueOf(const QList<QPair<QString, std::optional<QString>>> &items,
                               const QString &name)
{
    for (const auto &[itemName, value] : items) {
        if (itemName == name)
            return value;
    }
    return std::nullopt;
}

// "a, b ,,c" -> a, b, c: trimmed of spaces and tabs, empty pieces dropped, order and repeats kept.
QList<QString> focusList(const QString &value)
{
    QList<QString> topics;
    for (const QString &piece : value.split(u',')) {
        qsizetype from = 0, to = piece.size();
        while (from < to && (piece[from] == u' ' || piece[from] == u'\t'))
            ++from;
        while (to > from && (piece[to - 1] == u' ' || piece[to - 1] == u'\t'))
            --to;
        if (to > from)
            topics.append(piece.mid(from, to - from));
    }
    return topics;
}

// A path handed over by another program names a file by its whole path; whether it is there is the engine's
// to say, once the user has chosen to add it.
bool isAddableFile(const QString &path)
{
    return !path.trimmed().isEmpty() && QFileInfo(path).isAbsolute();
}

} // namespace

void AppModel::handle(const QUrl &link)
{
    handle(link.toString(QUrl::FullyEncoded));
}

void AppModel::handle(const QString &link)
{
    const std::optional<WrittenLink> written = readWritten(link);
    if (!written || written->scheme != u"tavo")
        return;
    const QString &host = written->host;

    if (host == u"signed-in") {
        // Whether a sign-in was waiting for it does not matter here.
        m_accountService->received(QUrl(link));
        Q_EMIT activationRequested();
        return;
    }
    if (host == u"add") {
        const auto items = queryItems(link);
        PendingAdd add;
        add.url = valueOf(items, QStringLiteral("url"));
        add.path = valueOf(items, QStringLiteral("path"));
        add.focus = focusList(valueOf(items, QStringLiteral("focus")).value_or(QString()));
        // What could only fail once confirmed ("javascript:…", an empty or relative path) is
        // dropped before the user is asked, as a link without either is.
        if (add.url && !WebLink::isWebLink(*add.url))
            add.url.reset();
        if (add.path && !isAddableFile(*add.path))
            add.path.reset();
        if (!add.url && !add.path)
            return;
        // Any program or web page can send this link, and an add can cost money or hand the engine any file:
        // the user confirms it first.
        m_pendingAdds.append(add);
        if (m_pendingAdds.size() == 1)
            Q_EMIT pendingAddChanged();
        return;
    }
    if (host == u"review")
        setSelection(SidebarItem::of(SidebarItem::Kind::Review));
    else if (host == u"approved")
        setSelection(SidebarItem::of(SidebarItem::Kind::Approved));
    else
        setSelection(SidebarItem::of(SidebarItem::Kind::Library));
}

std::optional<AppModel::PendingAdd> AppModel::pendingAdd() const
{
    if (m_pendingAdds.isEmpty())
        return std::nullopt;
    return m_pendingAdds.first();
}

void AppModel::dropPendingAdd(const QUuid &id)
{
    const qsizetype before = m_pendingAdds.size();
    m_pendingAdds.removeIf([&](const PendingAdd &add) { return add.id == id; });
    if (m_pendingAdds.size() != before)
        Q_EMIT pendingAddChanged();
}

void AppModel::confirmPendingAdd(const QUuid &id)
{
    const auto found = std::find_if(m_pendingAdds.cbegin(), m_pendingAdds.cend(),
                                    [&](const PendingAdd &add) { return add.id == id; });
    if (found == m_pendingAdds.cend())
        return;
    const PendingAdd add = *found;
    dropPendingAdd(id);

    // Two independent waits, the link's first. The topics become options only when the add runs, from the
    // client that is current then; they never apply to a file.
    if (add.url) {
        whenReady([this, url = *add.url, focus = add.focus] { this->add(url, focusOptions(focus)); });
    }
    if (add.path) {
        whenReady([this, path = *add.path] { this->add(QUrl::fromLocalFile(path)); });
    }
}

std::optional<JobOptionsPatch> AppModel::focusOptions(const QList<QString> &topics) const
{
    if (topics.isEmpty())
        return std::nullopt;
    const std::optional<Workspace> client = workspace();
    if (!client)
        return std::nullopt;
    JobOptionsPatch options;
    Strategy strategy = client->strategy;
    strategy.focus = topics;
    strategy.focusMode = QStringLiteral("only");
    options.strategy = strategy;
    return options;
}

void AppModel::whenReady(std::function<void()> action)
{
    // The wait starts after the current work, also when the engine is ready already; the operation runs
    // from now.
    auto running = std::make_shared<const Running>(this);
    QTimer::singleShot(0, this, [this, action = std::move(action), running = std::move(running)]() mutable {
        waitUntilReady(QPointer<AppModel>(this), std::move(action), std::move(running));
    });
}

QCoro::Task<> AppModel::waitUntilReady(QPointer<AppModel> store, std::function<void()> action,
                                       [[maybe_unused]] std::shared_ptr<const Running> running)
{
    if (!store)
        co_return;
    // Ready comes before the first state is read: an add sent then would go to no client, with none of the
    // current client's topics.
    const auto ready = [&store] { return store->m_engineState.isReady() && store->m_knowsEngineState; };
    const int tests = store->m_readyTests;
    const std::chrono::milliseconds interval(store->m_readyIntervalMs);
    for (int test = 0; test < tests; ++test) {
        if (!store)
            co_return;
        if (ready())
            break;
        co_await QCoro::sleepFor(interval);
    }
    if (store && ready())
        action();
}

void AppModel::openInBrowser(const QUrl &address)
{
    // The engine hands these addresses over; only web pages are opened, never a file or another program.
    const QString scheme = address.scheme();
    if (scheme != u"http" && scheme != u"https")
        return;
    if (m_browserOpener)
        m_browserOpener(address);
    else
        QDesktopServices::openUrl(address);
}

} // namespace tavo
