#include "LocaleFormat.h"

#include "Records/Billing.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QTimeZone>

#include <unicode/calendar.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtitvfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucurr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tavo {

namespace {

icu::UnicodeString toIcu(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale currentLocale()
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return icu::Locale("en", "US");
    const QByteArray tag = LocaleFormat::localeTag().toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale result = icu::Locale::forLanguageTag(tag.constData(), status);
    if (U_FAILURE(status) || result.isBogus())
        return icu::Locale("en", "US");
    return result;
}

// The locale the app's own words are written in. The app speaks English, so a date or a relative time
// inside one of its sentences is English too ("added 29 minutes ago", not half German); what the user's
// region decides stays theirs: the order of a date's parts, the clock and the digits' separators. ICU's
// English of the user's region holds exactly that where it has one (en_DE writes "6 May", "HH:mm" and
// "1,5M"); elsewhere English with the day first or the month first, as the user's own locale writes
// them. The clock follows the user's own locale in either case.
icu::Locale wordsLocale(const icu::Locale &own);

UDate toUDate(const QDateTime &when)
{
    return UDate(when.toMSecsSinceEpoch());
}

// The ICU zone that gives `when` the same wall-clock fields as Qt gives it: the zone of the same name when
// ICU knows it and agrees on the offset at that instant, else a fixed offset.
std::unique_ptr<icu::TimeZone> zoneOf(const QDateTime &when)
{
    const int32_t offsetMs = when.offsetFromUtc() * 1000;
    const QByteArray id = when.timeZone().id();
    if (!id.isEmpty()) {
        std::unique_ptr<icu::TimeZone> zone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
        icu::UnicodeString zoneId;
        zone->getID(zoneId);
        if (zoneId != icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) {
            int32_t raw = 0;
            int32_t dst = 0;
            UErrorCode status = U_ZERO_ERROR;
            zone->getOffset(toUDate(when), false, raw, dst, status);
            if (U_SUCCESS(status) && raw + dst == offsetMs)
                return zone;
        }
    }
    return std::make_unique<icu::SimpleTimeZone>(offsetMs, icu::UnicodeString(u"GMT"));
}

// The locale's best pattern for a skeleton. Building a pattern generator loads much locale data, and the
// answer depends only on the locale and the skeleton, so answers are kept.
QString bestPattern(const icu::Locale &locale, QStringView skeleton)
{
    static QMutex mutex;
    static QHash<QString, QString> patterns;
    const QString key = QString::fromLatin1(locale.getName()) + u'|' + skeleton.toString();
    {
        QMutexLocker lock(&mutex);
        const auto found = patterns.constFind(key);
        if (found != patterns.constEnd())
            return *found;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return {};
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return {};
    const QString result = fromIcu(pattern);
    QMutexLocker lock(&mutex);
    patterns.insert(key, result);
    return result;
}

// The first pattern letter of `letters` outside quoted text in an ICU date pattern; 0 when there is none.
char16_t firstField(QStringView pattern, QStringView letters)
{
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && letters.contains(c))
            return c.unicode();
    }
    return 0;
}

icu::Locale wordsLocale(const icu::Locale &own)
{
    if (std::strcmp(own.getLanguage(), "en") == 0)
        return own;
    static QMutex mutex;
    static QHash<QByteArray, QByteArray> chosen;
    const QByteArray key(own.getName());
    {
        QMutexLocker lock(&mutex);
        if (const auto found = chosen.constFind(key); found != chosen.constEnd())
            return icu::Locale::createFromName(found->constData());
    }
    const icu::Locale regional("en", own.getCountry());
    bool known = false;
    int32_t count = 0;
    const icu::Locale *available = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count && !known && *own.getCountry(); ++i)
        known = available[i] == regional;
    icu::Locale words = regional;
    if (!known)
        words = firstField(bestPattern(own, u"MMMd"), u"dML") == u'd' ? icu::Locale("en", "001")
                                                                      : icu::Locale("en", "US");
    const char16_t hour = firstField(bestPattern(own, u"jmm"), u"hHkK");
    const char *cycle = hour == u'H'   ? "h23"
                        : hour == u'h' ? "h12"
                        : hour == u'K' ? "h11"
                        : hour == u'k' ? "h24"
                                       : nullptr;
    if (cycle) {
        UErrorCode status = U_ZERO_ERROR;
        words.setKeywordValue("hours", cycle, status);
    }
    QMutexLocker lock(&mutex);
    chosen.insert(key, QByteArray(words.getName()));
    return words;
}

QString formatWithSkeleton(UDate instant, std::unique_ptr<icu::TimeZone> zone, QStringView skeleton)
{
    if (skeleton.isEmpty())
        return {};
    const icu::Locale locale = wordsLocale(currentLocale());
    const QString pattern = bestPattern(locale, skeleton);
    if (pattern.isEmpty())
        return {};
    // Making a format reads the locale's symbols and number formats again, many times the cost of using
    // one, and a page shows a time on each of its rows. A format is used by one thread at a time, so each
    // thread keeps its own; their number stays small (a few skeletons in one or two locales).
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formats;
    const QString key = QString::fromLatin1(locale.getName()) + u'|' + pattern;
    std::shared_ptr<icu::SimpleDateFormat> format = formats.value(key);
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_shared<icu::SimpleDateFormat>(toIcu(pattern), locale, status);
        if (U_FAILURE(status))
            return {};
        if (formats.size() >= 64)
            formats.clear();
        formats.insert(key, format);
    }
    format->adoptTimeZone(zone.release());
    icu::UnicodeString out;
    format->format(instant, out);
    return fromIcu(out);
}

QString numberText(const icu::number::LocalizedNumberFormatter &formatter, double value)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString out = formatter.formatDouble(value, status).toString(status);
    return U_SUCCESS(status) ? fromIcu(out) : QString();
}

// The currency of a code of three capital letters ("EUR"); none for other codes and those ICU does not know.
std::optional<icu::CurrencyUnit> currencyUnit(const QString &upper)
{
    bool letters = upper.size() == 3;
    for (const QChar c : upper)
        letters = letters && c >= u'A' && c <= u'Z';
    if (!letters)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::CurrencyUnit unit(reinterpret_cast<const char16_t *>(upper.utf16()), status);
    if (U_FAILURE(status))
        return std::nullopt;
    return unit;
}

} // namespace

QString LocaleFormat::localeTag()
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QStringLiteral("en-US");
    QString tag = QLocale::languageToCode(locale.language());
    // The script only where the name alone would pick another one (zh_TW is written in Hant).
    const QLocale plain(locale.language(), locale.territory());
    if (locale.script() != QLocale::AnyScript && plain.script() != locale.script())
        tag += u'-' + QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        tag += u'-' + QLocale::territoryToCode(locale.territory());
    return tag;
}

QString LocaleFormat::skeleton(const QDateTime &when, QStringView skeleton)
{
    if (!when.isValid())
        return {};
    return formatWithSkeleton(toUDate(when), zoneOf(when), skeleton);
}

QString LocaleFormat::skeleton(QDate day, QStringView skeleton)
{
    if (!day.isValid())
        return {};
    // Noon in a zone without offset names the same day everywhere.
    const QDateTime noon(day, QTime(12, 0), QTimeZone::utc());
    return formatWithSkeleton(toUDate(noon),
                              std::make_unique<icu::SimpleTimeZone>(0, icu::UnicodeString(u"GMT")), skeleton);
}

QString LocaleFormat::dayRange(QDate first, QDate last, QStringView skeleton)
{
    if (!first.isValid() || !last.isValid() || skeleton.isEmpty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateIntervalFormat> format(
        icu::DateIntervalFormat::createInstance(toIcu(skeleton), wordsLocale(currentLocale()), status));
    if (U_FAILURE(status))
        return {};
    // Noon in a zone without offset names the same day everywhere.
    format->adoptTimeZone(new icu::SimpleTimeZone(0, icu::UnicodeString(u"GMT")));
    const auto noon = [](QDate day) { return toUDate(QDateTime(day, QTime(12, 0), QTimeZone::utc())); };
    const icu::DateInterval range(noon(first), noon(last));
    icu::UnicodeString out;
    icu::FieldPosition position;
    format->format(&range, out, position, status);
    return U_SUCCESS(status) ? fromIcu(out) : QString();
}

namespace {

QString joinedList(const QStringList &items, UListFormatterType type)
{
    if (items.isEmpty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(
        icu::ListFormatter::createInstance(wordsLocale(currentLocale()), type, ULISTFMT_WIDTH_WIDE, status));
    if (U_FAILURE(status))
        return items.join(QStringLiteral(", "));
    std::vector<icu::UnicodeString> parts;
    parts.reserve(size_t(items.size()));
    for (const QString &item : items)
        parts.push_back(toIcu(item));
    icu::UnicodeString out;
    formatter->format(parts.data(), int32_t(parts.size()), out, status);
    return U_SUCCESS(status) ? fromIcu(out) : items.join(QStringLiteral(", "));
}

} // namespace

QString LocaleFormat::orList(const QStringList &items)
{
    return joinedList(items, ULISTFMT_TYPE_OR);
}

QString LocaleFormat::andList(const QStringList &items)
{
    return joinedList(items, ULISTFMT_TYPE_AND);
}

QString LocaleFormat::regionName(QStringView code)
{
    const bool letters = code.size() == 2 && std::all_of(code.begin(), code.end(), [](QChar c) {
                             return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
                         });
    const bool digits = code.size() == 3 &&
                        std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!letters && !digits)
        return code.toString();
    const QByteArray region = code.toString().toUpper().toLatin1();
    const icu::Locale place("", region.constData());
    icu::UnicodeString name;
    place.getDisplayCountry(wordsLocale(currentLocale()), name);
    const QString shown = fromIcu(name);
    // ICU answers the code itself when it knows no name.
    if (shown.isEmpty() || shown.compare(code, Qt::CaseInsensitive) == 0)
        return code.toString();
    return shown;
}

namespace {

// What a relative phrase is worked out and written with in one locale. Both load much locale data, and the
// phrases of every relative time on screen are written again at every tick of the clock, so they are made
// once per locale and kept; the calendar is set to each call's zone and instant, under the lock.
struct RelativeWriter {
    std::unique_ptr<icu::Calendar> calendar;
    std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
};

QMutex relativeMutex;
int writersMade = 0;

// The kept writer of `locale`, made at its first use; none when ICU cannot make one.
RelativeWriter *relativeWriter(const icu::Locale &locale)
{
    static QHash<QByteArray, std::shared_ptr<RelativeWriter>> writers;
    const QByteArray key(locale.getName());
    if (const auto found = writers.constFind(key); found != writers.constEnd())
        return found->get();
    UErrorCode status = U_ZERO_ERROR;
    auto writer = std::make_shared<RelativeWriter>();
    writer->calendar.reset(icu::Calendar::createInstance(locale, status));
    writer->formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
        locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status) || !writer->calendar)
        return nullptr;
    ++writersMade;
    writers.insert(key, writer);
    return writer.get();
}

} // namespace

QString LocaleFormat::relative(const QDateTime &date, const QDateTime &now, RelativeStyle style)
{
    if (!date.isValid() || !now.isValid())
        return {};
    const icu::Locale locale = wordsLocale(currentLocale());
    QMutexLocker lock(&relativeMutex);
    RelativeWriter *writer = relativeWriter(locale);
    if (!writer)
        return {};
    icu::Calendar &calendar = *writer->calendar;
    UErrorCode status = U_ZERO_ERROR;
    calendar.adoptTimeZone(zoneOf(now).release());
    calendar.setTime(toUDate(now), status);
    if (U_FAILURE(status))
        return {};

    // Step from now towards the date one calendar field at a time; the first field that moves names the unit.
    static constexpr std::pair<UCalendarDateFields, URelativeDateTimeUnit> steps[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    };
    int32_t amount = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const auto &[field, stepUnit] : steps) {
        amount = calendar.fieldDifference(toUDate(date), field, status);
        if (U_FAILURE(status))
            return {};
        if (amount != 0) {
            unit = stepUnit;
            break;
        }
    }

    icu::UnicodeString out;
    if (style == RelativeStyle::Numeric)
        // No difference at all is what has just happened: a negative zero reads "0 seconds ago" where a
        // positive one would read "in 0 seconds".
        writer->formatter->formatNumeric(amount == 0 ? -0.0 : double(amount), unit, out, status);
    else
        writer->formatter->format(double(amount), unit, out, status);
    return U_SUCCESS(status) ? fromIcu(out) : QString();
}

int LocaleFormat::relativeWritersMade()
{
    QMutexLocker lock(&relativeMutex);
    return writersMade;
}

QString LocaleFormat::currency(double value, QStringView code, std::optional<int> fractionDigits)
{
    namespace number = icu::number;
    const QString upper = code.toString().toUpper();
    auto formatter = number::NumberFormatter::withLocale(currentLocale());
    if (fractionDigits)
        formatter = formatter.precision(number::Precision::fixedFraction(*fractionDigits));

    if (const std::optional<icu::CurrencyUnit> unit = currencyUnit(upper)) {
        const QString text = numberText(formatter.unit(*unit), value);
        if (!text.isEmpty())
            return text;
    }
    // Not a currency ICU can write: the number as money usually reads, then the code as given.
    const QString plain = numberText(
        fractionDigits ? formatter : formatter.precision(number::Precision::fixedFraction(2)), value);
    return code.isEmpty() ? plain : plain + u' ' + code.toString();
}

QString Count::compact(std::optional<qint64> value)
{
    namespace number = icu::number;
    UErrorCode status = U_ZERO_ERROR;
    // The short words ("K", "M") are the app's English; the digits and their separators the user's.
    const icu::Locale own = currentLocale();
    auto formatter =
        number::NumberFormatter::withLocale(wordsLocale(own)).notation(number::Notation::compactShort());
    if (const icu::DecimalFormatSymbols symbols(own, status); U_SUCCESS(status))
        formatter = formatter.symbols(symbols);
    status = U_ZERO_ERROR;
    const icu::UnicodeString out = formatter.formatInt(int64_t(value.value_or(0)), status).toString(status);
    return U_SUCCESS(status) ? fromIcu(out) : QString::number(value.value_or(0));
}

namespace {

// How many fraction digits the minor unit of `code` needs: 0 for the zero-decimal currencies, else 2.
int minorUnitDigits(QStringView code)
{
    return minorUnitDivisor(code) == 1 ? 0 : 2;
}

// `amount` minor units as the exact decimal text of major units ("-1234.05"): the point is put into the
// integer's own digits, and the magnitude is taken unsigned, so INT64_MIN needs no negation.
std::string exactDecimal(qint64 amount, int fractionDigits)
{
    const quint64 magnitude = amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
    std::string digits = std::to_string(magnitude);
    if (fractionDigits > 0) {
        if (digits.size() <= size_t(fractionDigits))
            digits.insert(0, size_t(fractionDigits) + 1 - digits.size(), '0');
        digits.insert(digits.size() - size_t(fractionDigits), 1, '.');
    }
    if (amount < 0)
        digits.insert(0, 1, '-');
    return digits;
}

QString decimalText(const icu::number::LocalizedNumberFormatter &formatter, const std::string &decimal)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString out =
        formatter.formatDecimal(icu::StringPiece(decimal.data(), int32_t(decimal.size())), status)
            .toString(status);
    return U_SUCCESS(status) ? fromIcu(out) : QString();
}

} // namespace

QString Money::string(qint64 amount, QStringView code)
{
    namespace number = icu::number;
    const int minorDigits = minorUnitDigits(code);
    const std::string decimal = exactDecimal(amount, minorDigits);
    const QString upper = code.toString().toUpper();
    const auto formatter = number::NumberFormatter::withLocale(currentLocale());

    if (const std::optional<icu::CurrencyUnit> unit = currencyUnit(upper)) {
        // Never fewer digits than the minor unit has, or part of the amount would be rounded away.
        UErrorCode digitsStatus = U_ZERO_ERROR;
        const int32_t own =
            ucurr_getDefaultFractionDigits(reinterpret_cast<const UChar *>(upper.utf16()), &digitsStatus);
        const int digits = std::max(minorDigits, U_SUCCESS(digitsStatus) ? int(own) : 2);
        const QString text =
            decimalText(formatter.unit(*unit).precision(number::Precision::fixedFraction(digits)), decimal);
        if (!text.isEmpty())
            return text;
    }
    // Not a currency ICU can write: the number as money usually reads, then the code as given.
    const QString plain =
        decimalText(formatter.precision(number::Precision::fixedFraction(std::max(2, minorDigits))), decimal);
    return code.isEmpty() ? plain : plain + u' ' + code.toString();
}

QString Money::period(QStringView period)
{
    const std::optional<QDate> month = billingMonth(period);
    if (!month || !month->isValid())
        return period.toString();
    const QString text = LocaleFormat::skeleton(*month, u"MMMMy");
    return text.isEmpty() ? period.toString() : text;
}

QString Money::fieldText(qint64 amount, QStringView code)
{
    namespace number = icu::number;
    // Money keeps its cents: a whole amount is written without them, any other with all of them ("12.50",
    // never "12.5").
    const int digits = minorUnitDigits(code);
    const bool whole = amount % minorUnitDivisor(code) == 0;
    const auto formatter = number::NumberFormatter::withLocale(currentLocale())
                               .precision(number::Precision::fixedFraction(whole ? 0 : digits));
    return decimalText(formatter, exactDecimal(amount, digits));
}

namespace {

// The symbols a typed number is read with: those the locale writes numbers with.
struct NumberSymbols {
    QString decimal;
    QString group;
    QString minus;
    QString plus;
    char32_t zero = U'0'; // the locale's own digit zero; ASCII digits are read too
};

NumberSymbols numberSymbols()
{
    NumberSymbols out{QStringLiteral("."), QStringLiteral(","), QStringLiteral("-"), QStringLiteral("+")};
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(currentLocale(), status);
    if (U_FAILURE(status))
        return out;
    out.decimal = fromIcu(symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    out.group = fromIcu(symbols.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    out.minus = fromIcu(symbols.getConstSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol));
    out.plus = fromIcu(symbols.getConstSymbol(icu::DecimalFormatSymbols::kPlusSignSymbol));
    const icu::UnicodeString zero = symbols.getConstSymbol(icu::DecimalFormatSymbols::kZeroDigitSymbol);
    if (zero.length() > 0)
        out.zero = char32_t(zero.char32At(0));
    return out;
}

bool isSpaceLike(QStringView text)
{
    return text.size() == 1 && (text[0] == u' ' || text[0] == u'\u00a0' || text[0] == u'\u202f');
}

} // namespace

Money::FieldEntry Money::readFieldText(QStringView text, QStringView code)
{
    const NumberSymbols symbols = numberSymbols();
    const QString input = text.trimmed().toString();
    if (input.isEmpty())
        return {std::nullopt, QStringLiteral("Enter an amount.")};
    // The example is the field's own way of writing an amount in this locale and currency.
    const auto notANumber = [&] {
        return FieldEntry{
            std::nullopt,
            QStringLiteral("Enter the amount as a number, like %1.").arg(fieldText(1999, code))};
    };
    const FieldEntry tooLarge{std::nullopt, QStringLiteral("That amount is too large.")};
    qsizetype at = 0;
    auto takes = [&](QStringView what) {
        if (what.isEmpty() || !QStringView(input).mid(at).startsWith(what))
            return false;
        at += what.size();
        return true;
    };
    // A digit at `at`, ASCII or the locale's own, as its value; -1 for anything else.
    auto digitAt = [&](qsizetype i) -> int {
        if (i >= input.size())
            return -1;
        const char16_t c = input[i].unicode();
        if (c >= u'0' && c <= u'9')
            return int(c - u'0');
        if (symbols.zero > 0xffff || symbols.zero == U'0')
            return -1;
        const int value = int(c) - int(symbols.zero);
        return value >= 0 && value <= 9 ? value : -1;
    };

    bool negative = false;
    if (takes(symbols.minus) || takes(u"-") || takes(u"\u2212"))
        negative = true;
    else if (!takes(symbols.plus))
        takes(u"+");

    // The whole part, grouped as the locale groups: every group after a separator has two or three digits
    // (2 for the lakh grouping), the last one three. "12.5" in German is neither 12.5 nor 125: it is refused.
    QString whole;
    int groupLength = -1; // digits since the last group separator; -1 before the first one
    while (true) {
        const int digit = digitAt(at);
        if (digit >= 0) {
            whole += QChar(u'0' + digit);
            ++at;
            if (groupLength >= 0)
                ++groupLength;
            continue;
        }
        const bool separator =
            !whole.isEmpty() &&
            (takes(symbols.group) ||
             (isSpaceLike(symbols.group) && (takes(u" ") || takes(u"\u00a0") || takes(u"\u202f"))));
        if (!separator)
            break;
        if (groupLength >= 0 && groupLength != 2 && groupLength != 3)
            return notANumber();
        groupLength = 0;
    }
    if (groupLength >= 0 && groupLength != 3)
        return notANumber();

    QString fraction;
    if (takes(symbols.decimal)) {
        for (int digit = digitAt(at); digit >= 0; digit = digitAt(at)) {
            fraction += QChar(u'0' + digit);
            ++at;
        }
    }
    if (at != input.size() || (whole.isEmpty() && fraction.isEmpty()))
        return notANumber();

    // minor units = whole × divisor + the first fraction digits, then one more when the next digit is 5 or
    // more (half away from zero: the digits after it only add to a half). Counted in unsigned 64 bits, which
    // holds every magnitude up to 2^63 and a little past it, so an overflow shows before it wraps.
    const int minorDigits = minorUnitDigits(code);
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + 1; // 2^63: the largest negative
    quint64 minor = 0;
    auto push = [&](int digit) {
        if (minor > (limit - quint64(digit)) / 10)
            return false;
        minor = minor * 10 + quint64(digit);
        return true;
    };
    for (const QChar c : std::as_const(whole)) {
        if (!push(c.unicode() - u'0'))
            return tooLarge;
    }
    for (int i = 0; i < minorDigits; ++i) {
        if (!push(i < fraction.size() ? fraction[i].unicode() - u'0' : 0))
            return tooLarge;
    }
    if (fraction.size() > minorDigits && fraction[minorDigits] >= u'5') {
        if (minor == limit)
            return tooLarge;
        ++minor;
    }
    if (negative && minor > 0)
        return {std::nullopt, QStringLiteral("Enter an amount of 0 or more.")};
    if (minor > quint64(std::numeric_limits<qint64>::max()))
        return tooLarge;
    return {qint64(minor), QString()};
}

std::optional<qint64> Money::fromFieldText(QStringView text, QStringView code)
{
    return readFieldText(text, code).amount;
}

QString cFixed(double value, int decimals)
{
    char buffer[400]; // the longest double with up to 60 decimals fits
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                            std::clamp(decimals, 0, 60));
    if (error != std::errc())
        return {};
    return QString::fromLatin1(buffer, end - buffer);
}

QString LocaleFormat::oneDecimal(double value)
{
    if (!std::isfinite(value))
        return QLocale().toString(value, 'f', 1);
    // Rounded once, the C way; the nearest double to a one-digit decimal then prints as that decimal in any
    // locale, so the locale only adds its separator, grouping and digits.
    double rounded = cFixed(value, 1).toDouble();
    if (rounded == 0)
        rounded = 0; // no "-0.0"
    return QLocale().toString(rounded, 'f', 1);
}

std::optional<QDateTime> parseInternetDateTime(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ss[.fff...](Z|+HH:MM|-HH:MM)
    auto digits = [&](qsizetype at, qsizetype count) -> int {
        if (at + count > text.size())
            return -1;
        int value = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + int(c - u'0');
        }
        return value;
    };
    auto is = [&](qsizetype at, char16_t c) { return at < text.size() && text[at].unicode() == c; };

    if (text.size() < 20 || !is(4, u'-') || !is(7, u'-') || !(is(10, u'T') || is(10, u't')) ||
        !is(13, u':') || !is(16, u':'))
        return std::nullopt;
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    qsizetype at = 19;
    int millis = 0;
    if (is(at, u'.')) {
        ++at;
        const qsizetype start = at;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
            ++at;
        if (at == start)
            return std::nullopt;
        // Milliseconds from the first three digits; finer digits are dropped.
        for (qsizetype i = start; i < start + 3; ++i)
            millis = millis * 10 + (i < at ? int(text[i].unicode() - u'0') : 0);
    }

    int offsetSeconds = 0;
    if (is(at, u'Z') || is(at, u'z')) {
        ++at;
    } else if (is(at, u'+') || is(at, u'-')) {
        const int sign = is(at, u'-') ? -1 : 1;
        const int hours = digits(at + 1, 2), minutes = digits(at + 4, 2);
        if (hours < 0 || minutes < 0 || !is(at + 3, u':') || hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (hours * 3600 + minutes * 60);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;

    QDateTime result(date, time.addMSecs(millis), Qt::OffsetFromUTC, offsetSeconds);
    if (!result.isValid())
        return std::nullopt;
    return result.toUTC();
}

} // namespace tavo
