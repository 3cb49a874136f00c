/*
 * Turns the account server's JSON into records and builds the description of this computer that is
 * sent to it. Each `fromJson` puts a `Reader` over one object, reads its keys in turn and asks
 * `ok()` at the end; the first misfit is kept in the caller's `AccountReadError`, and each
 * enclosing record puts its own key in front of the path. `Device` gathers its facts from system
 * files, Qt and, failing a machine identifier, the user's settings. `current()` does this once and
 * keeps the result.
 */
#include "Account.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QUuid>

namespace tavo {

namespace {

// The words are chosen to follow "not" in a problem sentence. A key that is absent gives an
// undefined value, hence "missing".
QString typeName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("missing");
}

// Reads the members of one JSON object, stopping at the first one that does not fit.
class Reader {
public:
    // Anything but an object fails at once with an empty path, which stands for the value itself,
    // and the reads that follow then do nothing. The error is held by reference and must outlive
    // the reader.
    Reader(const QJsonValue &value, AccountReadError &error) : m_error(error)
    {
        if (!value.isObject()) {
            fail(QString(), QStringLiteral("should be an object, not %1").arg(typeName(value)));
            return;
        }
        m_object = value.toObject();
    }

    // Has to be asked after the last read: a failed read does not stop the caller and leaves its
    // target without a usable value.
    bool ok() const { return m_ok; }

    void text(const QString &key, QString &out)
    {
        if (!m_ok)
            return;
        const QJsonValue v = m_object.value(key);
        if (!v.isString())
            return fail(key, missingOr(v, QStringLiteral("text")));
        out = v.toString();
    }

    // An absent key and a null both mean "none"; a value of another type is still a failure.
    void optionalText(const QString &key, std::optional<QString> &out)
    {
        if (!m_ok)
            return;
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull()) {
            out.reset();
            return;
        }
        if (!v.isString())
            return fail(key, QStringLiteral("should be text, not %1").arg(typeName(v)));
        out = v.toString();
    }

    void integer(const QString &key, qint64 &out)
    {
        if (!m_ok)
            return;
        const QJsonValue v = m_object.value(key);
        if (!v.isDouble())
            return fail(key, missingOr(v, QStringLiteral("a number")));
        // toInteger() gives its fallback for anything that is not a whole number in range, so two
        // different fallbacks disagree exactly then.
        const qint64 a = v.toInteger(0);
        // 250 gives 250 both times and is taken; 1.5 gives 0 and then 1 and is refused.
        const qint64 b = v.toInteger(1);
        if (a != b)
            return fail(key, QStringLiteral("should be a whole number"));
        out = a;
    }

    // `T` needs a static `fromJson` that takes the value and the error and fills the error when it
    // gives none. The path it leaves starts inside `T`, so this reader's key is put in front.
    template <class T> void record(const QString &key, T &out)
    {
        if (!m_ok)
            return;
        const QJsonValue v = m_object.value(key);
        // Caught here so that the problem reads "is missing"; the reader inside `T` would complain
        // that null is no object.
        if (v.isUndefined() || v.isNull())
            return fail(key, QStringLiteral("is missing"));
        std::optional<T> read = T::fromJson(v, m_error);
        if (!read) {
            m_ok = false;
            m_error.under(key);
            return;
        }
        out = std::move(*read);
    }

    // A record that is there but does not fit fails the enclosing one too; it is not passed over
    // as if it were absent.
    template <class T> void optionalRecord(const QString &key, std::optional<T> &out)
    {
        if (!m_ok)
            return;
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull()) {
            out.reset();
            return;
        }
        out = T::fromJson(v, m_error);
        if (!out) {
            m_ok = false;
            m_error.under(key);
        }
    }

private:
    // For required members, where null counts as missing just like an absent key.
    static QString missingOr(const QJsonValue &v, const QString &wanted)
    {
        if (v.isUndefined() || v.isNull())
            return QStringLiteral("is missing");
        return QStringLiteral("should be %1, not %2").arg(wanted, typeName(v));
    }

    void fail(const QString &key, const QString &problem)
    {
        m_ok = false;
        // The key at this level alone; the enclosing readers add theirs through `under`.
        m_error.path = key;
        m_error.problem = problem;
    }

    QJsonObject m_object;
    AccountReadError &m_error;
    bool m_ok = true;
};

// systemd's machine identifier: 32 hexadecimal digits. Anything else ("uninitialized" early in boot, an
// empty file in a container image) is not an identity of this machine.
std::optional<QString> machineIdFrom(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file normally ends in a line break, which must go before the pattern asks for exactly 32
    // digits.
    const QString id = QString::fromLatin1(file.read(256)).trimmed();
    static const QRegularExpression valid(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!valid.match(id).hasMatch())
        return std::nullopt;
    return id;
}

// Stands in for the machine identifier. It has to be stored, since a new one at each start would
// make the same computer look like a new device.
QString fallbackID()
{
    QSettings settings(QStringLiteral("tavo"), QStringLiteral("tavo"));
    const QVariant stored = settings.value(QStringLiteral("deviceID"));
    // A stored value that is empty or no string is replaced by a new one.
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        return stored.toString();
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    settings.setValue(QStringLiteral("deviceID"), made);
    // Writes the new identifier out now, before it is used.
    settings.sync();
    return made;
}

// The hardware model as the firmware names it.
std::optional<QString> hardwareModel()
{
    QFile file(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString model = QString::fromUtf8(file.read(256)).trimmed();
    // A blank name counts as none, so `describe` puts its own word there.
    if (model.isEmpty())
        return std::nullopt;
    return model;
}

// The kernel version, followed in brackets by the distribution's name when Qt can tell it.
QString operatingSystem()
{
    QString os = QStringLiteral("Linux ") + QSysInfo::kernelVersion();
    if (QSysInfo::productType() != QLatin1String("unknown") && !QSysInfo::prettyProductName().isEmpty())
        os += QStringLiteral(" (") + QSysInfo::prettyProductName() + QLatin1Char(')');
    return os;
}

} // namespace

QString base64Url(const QByteArray &bytes)
{
    // This alphabet has no "+" or "/", so the text can go into a query as it is. 32 bytes would
    // give 44 characters with the padding and give 43 without it.
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString AccountReadError::description() const
{
    // An empty path means the answer as a whole, so the sentence reads "it is not JSON".
    if (path.isEmpty())
        return QStringLiteral("tavo couldn't read its server's answer: it %1.").arg(problem);
    return QStringLiteral("tavo couldn't read its server's answer: %1 %2.").arg(path, problem);
}

// Called from the innermost record outwards: "used_cents" under "account" becomes
// "account.used_cents". An empty path becomes the key alone, without a dot.
void AccountReadError::under(const QString &key)
{
    path = path.isEmpty() ? key : key + QLatin1Char('.') + path;
}

// The keys are read in this order, so with several misfits the first one listed here is the one
// reported. The half-filled record is dropped on failure.
std::optional<AccountStanding> AccountStanding::fromJson(const QJsonValue &value, AccountReadError &error)
{
    AccountStanding s;
    Reader r(value, error);
    r.optionalText(QStringLiteral("email"), s.email);
    r.integer(QStringLiteral("allowance_cents"), s.allowanceCents);
    r.integer(QStringLiteral("used_cents"), s.usedCents);
    r.text(QStringLiteral("resets_on"), s.resetsOn);
    r.integer(QStringLiteral("devices"), s.devices);
    if (!r.ok())
        return std::nullopt;
    return s;
}

// Uses the keys `fromJson` reads, so a record written here reads back equal; the two must change
// together.
QJsonObject AccountStanding::toJson() const
{
    QJsonObject o;
    if (email)
        o.insert(QStringLiteral("email"), *email);
    o.insert(QStringLiteral("allowance_cents"), allowanceCents);
    o.insert(QStringLiteral("used_cents"), usedCents);
    o.insert(QStringLiteral("resets_on"), resetsOn);
    o.insert(QStringLiteral("devices"), devices);
    return o;
}

// Both halves are required: credentials with an identifier but no secret fail the whole answer
// around them.
std::optional<AccountMe::Client> AccountMe::Client::fromJson(const QJsonValue &value, AccountReadError &error)
{
    Client c;
    Reader r(value, error);
    r.text(QStringLiteral("id"), c.id);
    r.text(QStringLiteral("secret"), c.secret);
    if (!r.ok())
        return std::nullopt;
    return c;
}

// The account must be there; either client may be absent or null.
std::optional<AccountMe> AccountMe::fromJson(const QJsonValue &value, AccountReadError &error)
{
    AccountMe me;
    Reader r(value, error);
    r.record(QStringLiteral("account"), me.account);
    r.optionalRecord(QStringLiteral("youtube_client"), me.youtubeClient);
    r.optionalRecord(QStringLiteral("instagram_client"), me.instagramClient);
    if (!r.ok())
        return std::nullopt;
    return me;
}

QJsonObject Device::json() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("model"), model},
        {QStringLiteral("os"), os},
        {QStringLiteral("app_version"), appVersion},
    };
}

QStringList Device::machineIdFiles()
{
    return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

// The server gets a digest and not the machine identifier itself. Changing the prefix would give
// every computer a new identity.
QString Device::identifierFor(const QString &hardware)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArrayLiteral("tavo-device:") + hardware.toUtf8(),
                                                       QCryptographicHash::Sha256);
    return base64Url(digest);
}

Device Device::describe(const QStringList &idFiles)
{
    std::optional<QString> hardware;
    for (const QString &path : idFiles) {
        hardware = machineIdFrom(path);
        if (hardware)
            break;
    }
    Device d;
    // `fallbackID` runs only when no file gave an identifier, so the settings are otherwise left
    // alone. Its result is hashed as well, which keeps the identifier's form the same.
    d.id = identifierFor(hardware ? *hardware : fallbackID());
    d.name = QSysInfo::machineHostName();
    if (d.name.isEmpty())
        d.name = QStringLiteral("Linux");
    d.model = hardwareModel().value_or(QStringLiteral("Linux"));
    d.os = operatingSystem();
    d.appVersion = QCoreApplication::applicationVersion();
    if (d.appVersion.isEmpty())
        d.appVersion = QStringLiteral("dev");
    return d;
}

const Device &Device::current()
{
    // The language makes this initialisation happen once, even with several threads. The
    // application version must be set before the first call, as a later change is not seen.
    static const Device device = describe(machineIdFiles());
    return device;
}

} // namespace tavo
