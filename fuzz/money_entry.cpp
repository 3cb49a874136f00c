// The plan form's money fields: any typed text, in one of a few locales and currencies, read into minor
// units.
//
// What must hold for any text: reading never crashes; a text read gives an amount of 0 or more (a negative
// number is refused); a refused text always says why, and a text read says nothing; and the text the field
// then shows for that amount reads back as the same amount, so a field never drifts from what it stores.
#include "FuzzSupport.h"

#include "Common/LocaleFormat.h"

#include <QLocale>
#include <QString>

using namespace tavo;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the locale (its value modulo 8) and the currency ("0" to "7" dollars in each
    // locale, "8" yen in the first); the rest is the typed text.
    static const QLocale locales[] = {
        QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::French, QLocale::France),        QLocale(QLocale::Hindi, QLocale::India),
        QLocale(QLocale::Arabic, QLocale::Egypt),         QLocale(QLocale::English, QLocale::India),
        QLocale(QLocale::German, QLocale::Switzerland),   QLocale::c(),
    };
    static const char16_t *const codes[] = {u"usd", u"jpy"};
    const unsigned choice = data[0];
    QLocale::setDefault(locales[choice % std::size(locales)]);
    const QStringView code(codes[(choice / std::size(locales)) % std::size(codes)]);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const Money::FieldEntry entry = Money::readFieldText(text, code);
    FUZZ_CHECK(entry.amount.has_value() == entry.problem.isEmpty(), "\"%s\" says \"%s\"",
               text.toUtf8().constData(), entry.problem.toUtf8().constData());
    const std::optional<qint64> amount = entry.amount;
    if (!amount)
        return 0;
    FUZZ_CHECK(*amount >= 0, "%lld", static_cast<long long>(*amount));
    const QString shown = Money::fieldText(*amount, code);
    const std::optional<qint64> again = Money::fromFieldText(shown, code);
    FUZZ_CHECK(again && *again == *amount, "\"%s\" shows \"%s\"", text.toUtf8().constData(),
               shown.toUtf8().constData());
    return 0;
}
