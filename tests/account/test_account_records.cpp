// The account server's records and the description of this computer.
#include "../support/TestMain.h"
#include "Engine/Account.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tavo;

namespace {

// Text that is not a JSON object becomes an empty object, so a typing slip in a test's JSON shows
// up as a member that is not there.
QJsonValue parse(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// A SHA-256 digest is 32 bytes, 256 bits; at 6 bits a character that takes 43 characters once the
// padding is left off.
bool isBase64Url43(const QString &id)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    return form.match(id).hasMatch();
}

} // namespace

// Decoding is tested with literal JSON. The device tests hand Device::describe their own list of
// files and share one settings store, so each that depends on the stored identifier clears it
// first.
class AccountRecordsTest : public QObject {
    Q_OBJECT
private:
    // Holds the identifier files and the redirected settings, and is deleted with the test object.
    QTemporaryDir m_dir;

    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(content);
        return path;
    }

    // Without this the outcome would hang on the order of the tests: deviceFromMachineId leaves a
    // stored "OTHER" behind, and deviceIdSources expects nothing stored.
    void clearSettings()
    {
        QSettings settings(QStringLiteral("tavo"), QStringLiteral("tavo"));
        settings.clear();
        settings.sync();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The fallback identifier lives in the user's settings: keep it away from the real ones.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("config")));
        // QSettings made from an organisation and an application name uses the native format; the
        // INI location is moved along with it.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("config")));
    }

    void standingDecodes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("email");     // "-" for none
        QTest::addColumn<QString>("errorPath"); // when not ok

        // The member "extra", which the decoder does not know, must not make it fail.
        QTest::newRow("complete")
            << QByteArray(
                   R"({"email":"a@b.c","allowance_cents":2000,"used_cents":150,"resets_on":"2026-01-01",)"
                   R"("devices":2,"extra":[1]})")
            << true << "a@b.c"
            << "";
        // A null email and an absent one both decode to no email, which the next row shows.
        QTest::newRow("email null")
            << QByteArray(R"({"email":null,"allowance_cents":1,"used_cents":0,"resets_on":"x","devices":1})")
            << true << "-"
            << "";
        QTest::newRow("email missing")
            << QByteArray(R"({"allowance_cents":1,"used_cents":0,"resets_on":"x","devices":1})") << true
            << "-"
            << "";
        // A number in quotes is not converted: "0" is refused although it reads as a number.
        QTest::newRow("used_cents as text")
            << QByteArray(R"({"allowance_cents":1,"used_cents":"0","resets_on":"x","devices":1})") << false
            << ""
            << "used_cents";
        // Cents are whole: 1.5 is refused rather than rounded.
        QTest::newRow("fractional allowance")
            << QByteArray(R"({"allowance_cents":1.5,"used_cents":0,"resets_on":"x","devices":1})") << false
            << ""
            << "allowance_cents";
        QTest::newRow("resets_on missing")
            << QByteArray(R"({"allowance_cents":1,"used_cents":0,"devices":1})") << false << ""
            << "resets_on";
        QTest::newRow("devices null")
            << QByteArray(R"({"allowance_cents":1,"used_cents":0,"resets_on":"x","devices":null})") << false
            << ""
            << "devices";
        // Email may be absent, but when it is there it has to be text; a wrong type is an error
        // and not taken as none.
        QTest::newRow("email a number")
            << QByteArray(R"({"email":3,"allowance_cents":1,"used_cents":0,"resets_on":"x","devices":1})")
            << false << ""
            << "email";
    }
    void standingDecodes()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QString, email);
        QFETCH(QString, errorPath);
        AccountReadError error;
        const std::optional<AccountStanding> standing = AccountStanding::fromJson(parse(json), error);
        QCOMPARE(standing.has_value(), ok);
        if (!ok) {
            QCOMPARE(error.path, errorPath);
            // The sentence for people has to name the member as well, not only the path field.
            QVERIFY(error.description().contains(errorPath));
            return;
        }
        // The dash stands apart from an empty string, so an email decoded as "" where none was
        // sent would fail here.
        QCOMPARE(standing->email.value_or(QStringLiteral("-")), email);
    }

    void standingValuesAndEncoding()
    {
        AccountReadError error;
        const auto standing = AccountStanding::fromJson(
            parse(R"({"allowance_cents":2000,"used_cents":150,"resets_on":"2026-02-01","devices":3})"),
            error);
        QVERIFY(standing);
        QCOMPARE(standing->allowanceCents, 2000);
        QCOMPARE(standing->usedCents, 150);
        QCOMPARE(standing->resetsOn, QStringLiteral("2026-02-01"));
        QCOMPARE(standing->devices, 3);

        const QJsonObject encoded = standing->toJson();
        // No email is encoded by leaving the member out, not by writing null.
        QVERIFY(!encoded.contains(QStringLiteral("email")));
        // Both sides are optionals, so a decode that failed would compare unequal to the standing.
        QCOMPARE(AccountStanding::fromJson(encoded, error), standing);

        AccountStanding withEmail = *standing;
        withEmail.email = QStringLiteral("x@y.z");
        QCOMPARE(withEmail.toJson().value(QStringLiteral("email")).toString(), QStringLiteral("x@y.z"));
        // Only the email differs between the two, which proves that the comparison looks at it.
        QVERIFY(withEmail != *standing);
    }

    void meDecodes()
    {
        // A member without the outer braces; each case below adds them and whatever other members
        // it needs.
        const QByteArray account =
            R"("account":{"allowance_cents":1,"used_cents":0,"resets_on":"x","devices":1})";
        AccountReadError error;

        auto me = AccountMe::fromJson(parse("{" + account + "}"), error);
        QVERIFY(me);
        QVERIFY(!me->youtubeClient);
        QVERIFY(!me->instagramClient);

        // One client is read in full while the other is null, which counts the same as leaving it
        // out.
        me = AccountMe::fromJson(
            parse("{" + account + R"(,"youtube_client":{"id":"yi","secret":"ys"},"instagram_client":null})"),
            error);
        QVERIFY(me);
        QCOMPARE(me->youtubeClient->id, QStringLiteral("yi"));
        QCOMPARE(me->youtubeClient->secret, QStringLiteral("ys"));
        QVERIFY(!me->instagramClient);

        // A client that is there but incomplete fails the whole answer instead of counting as
        // absent. The error path joins the outer and inner names with a dot.
        me = AccountMe::fromJson(parse("{" + account + R"(,"instagram_client":{"id":"i"}})"), error);
        QVERIFY(!me);
        QCOMPARE(error.path, QStringLiteral("instagram_client.secret"));

        // Cleared so that the path checked next can only come from the next decode.
        error = {};
        me = AccountMe::fromJson(parse(R"({"account":{"allowance_cents":1,"resets_on":"x","devices":1}})"),
                                 error);
        QVERIFY(!me);
        QCOMPARE(error.path, QStringLiteral("account.used_cents"));

        error = {};
        // The clients are optional, the account is not.
        QVERIFY(!AccountMe::fromJson(parse(R"({"youtube_client":null})"), error));
        QCOMPARE(error.path, QStringLiteral("account"));
    }

    void deviceFromMachineId()
    {
        clearSettings();
        const QString id = QStringLiteral("3d1219c7c4c5404aaa1f6d2a48adfda4");
        // The file ends with a line feed, but the digest below is taken without it, so reading has
        // to trim it.
        const QString file = writeFile(QStringLiteral("machine-id"), id.toLatin1() + "\n");
        const Device device = Device::describe({file});

        // Worked out here by hand instead of through Device::identifierFor, so that a change of
        // the prefix, the hash or the encoding is noticed: it would give a computer a new
        // identifier.
        const QByteArray digest =
            QCryptographicHash::hash("tavo-device:" + id.toLatin1(), QCryptographicHash::Sha256);
        QCOMPARE(device.id, QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding |
                                                                QByteArray::OmitTrailingEquals)));
        QVERIFY(isBase64Url43(device.id));

        // The stored fallback plays no part while the machine identifier is readable.
        QSettings(QStringLiteral("tavo"), QStringLiteral("tavo"))
            .setValue(QStringLiteral("deviceID"), "OTHER");
        // Were the stored "OTHER" preferred, or mixed in, the identifier would change here.
        QCOMPARE(Device::describe({file}).id, device.id);
    }

    void deviceIdSources()
    {
        clearSettings();
        // Upper-case digits and the lack of a final line feed are both accepted.
        const QString good = writeFile(QStringLiteral("dbus-machine-id"), "0123456789abcdef0123456789ABCDEF");
        // The machine-id file can hold this word during a first boot, before the real identifier
        // is set; it must not be hashed, or computers in that state would share one identifier.
        const QString early = writeFile(QStringLiteral("uninitialized"), "uninitialized\n");
        const QString empty = writeFile(QStringLiteral("empty"), "");
        const QString missing = m_dir.filePath(QStringLiteral("nothing-here"));

        // The first file that holds a machine identifier counts; one that does not is passed over.
        const QString expected = Device::identifierFor(QStringLiteral("0123456789abcdef0123456789ABCDEF"));
        QCOMPARE(Device::describe({missing, good}).id, expected);
        QCOMPARE(Device::describe({early, empty, good}).id, expected);
        // A fallback is made and stored only when it is needed.
        QVERIFY(
            !QSettings(QStringLiteral("tavo"), QStringLiteral("tavo")).contains(QStringLiteral("deviceID")));
    }

    void deviceFallbackIsStoredAndReused()
    {
        clearSettings();
        const QString missing = m_dir.filePath(QStringLiteral("nothing-here"));
        // With no file to read, this call has to make up an identifier and store it before it
        // returns.
        const Device first = Device::describe({missing});
        const QString stored = QSettings(QStringLiteral("tavo"), QStringLiteral("tavo"))
                                   .value(QStringLiteral("deviceID"))
                                   .toString();
        // A UUID in capitals and without braces, which is 36 characters with its four dashes.
        static const QRegularExpression uuid(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        QVERIFY2(uuid.match(stored).hasMatch(), qPrintable(stored));
        // The fallback takes the same way through the hash as a machine identifier, so what is
        // stored is not what is sent.
        QCOMPARE(first.id, Device::identifierFor(stored));
        QVERIFY(isBase64Url43(first.id));
        // A later run reads the same stored identifier.
        QCOMPARE(Device::describe({missing}).id, first.id);
    }

    void deviceDescription()
    {
        const Device &device = Device::current();
        // Comparing addresses shows that current() hands out one shared object and does not
        // describe the computer again at each call.
        QCOMPARE(&Device::current(), &device);
        QVERIFY(isBase64Url43(device.id));
        QVERIFY(!device.name.isEmpty());
        QVERIFY(!device.model.isEmpty());
        QVERIFY(device.os.startsWith(QStringLiteral("Linux ")));
        QCOMPARE(device.appVersion, QStringLiteral("dev")); // no application version set here

        const QJsonObject json = device.json();
        // QJsonObject gives its keys in alphabetical order, so the expected list is written that
        // way.
        QCOMPARE(json.keys(), (QStringList{"app_version", "id", "model", "name", "os"}));
        QCOMPARE(json.value(QStringLiteral("id")).toString(), device.id);
        QCOMPARE(json.value(QStringLiteral("app_version")).toString(), device.appVersion);

        // Described afresh, because the shared object was made while no version was set. The
        // version is emptied again afterwards for whatever runs later in this process.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
        QCOMPARE(Device::describe(Device::machineIdFiles()).appVersion, QStringLiteral("1.2.3"));
        QCoreApplication::setApplicationVersion(QString());
    }
};

TAVO_TEST_GUILESS_MAIN(AccountRecordsTest)
#include "test_account_records.moc"
