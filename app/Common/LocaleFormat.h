// Locale-dependent texts that Qt has no formatter for, written by ICU in the user's current locale.
//
// "Current locale" is the default QLocale at the moment of the call (the system locale unless the
// application set another), so a locale change shows at the next redraw. The C locale reads as en_US.
// The app speaks English, and these texts sit inside its sentences: their words (month and weekday names,
// relative phrases, "and"/"or", region names, compact units) are English in every locale, while the order
// of a date's parts, the clock, digits, separators and money follow the user's locale ("6 May, 15:05",
// "29 minutes ago", "1,5M" and "12,50 €" in German).
// Nothing here caches a formatter between calls except the pattern a skeleton resolves to, which depends
// only on the locale and the skeleton, and what writes relative phrases, kept per locale.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavo {

namespace LocaleFormat {

// The BCP 47 tag of the locale every formatter here uses ("en-US", "de-DE", "zh-Hant-TW").
QString localeTag();

// `when` written with the locale's best pattern for an ICU date-time skeleton ("d", "MMMd", "y", "EEE",
// "jmm", "MMMMy"): the locale chooses the order, separators and the 12- or 24-hour clock. The fields are
// those of `when` in its own time zone (convert with toLocalTime() for the user's zone). An invalid
// date-time or an empty skeleton gives "".
QString skeleton(const QDateTime &when, QStringView skeleton);
// The same for a calendar day, which has no time zone of its own.
QString skeleton(QDate day, QStringView skeleton);

// The days from `first` to `last` as one range written with the locale's pattern for the skeleton ("MMMd"
// gives "Dec 14 – 20" in US English, "14–20 Dec" in British English): the parts both days share are written
// once, where the locale puts them. Either day invalid gives "".
QString dayRange(QDate first, QDate last, QStringView skeleton);

// Items joined as alternatives ("a, b, or c" in English); no items give "".
QString orList(const QStringList &items);
// Items joined as a set ("a, b, and c" in English), in standard width; no items give "".
QString andList(const QStringList &items);

// The name of the region with the code `code` (ISO 3166 letters, any case, or a UN M.49 number) in the
// current locale: "IN" reads India in English and Indien in German. A code the locale has no name for,
// or that is not a region code, is returned as it stands.
QString regionName(QStringView code);

enum class RelativeStyle {
    Numeric, // "1 day ago", "in 2 hours", "0 seconds ago" (no difference reads as past)
    Named,   // "yesterday", "in 2 hours", "now"
};
// `date` as a phrase relative to `now`, in full units. The unit is the largest calendar unit (years,
// months, weeks, days, hours, minutes, seconds) in which the two differ by at least one whole step,
// counted in the time zone of `now`. Invalid dates give "".
QString relative(const QDateTime &date, const QDateTime &now, RelativeStyle style = RelativeStyle::Numeric);
// How many locales' relative-phrase writers have been made so far: one for each locale `relative` was used
// in, however often it was called.
int relativeWritersMade();

// `value` in the currency with the ISO 4217 code `code` (any case), placed, grouped and signed as the
// locale writes money. `fractionDigits` fixes the digits after the separator; without it the currency's
// own number applies (two for dollars, none for yen). A code that is not three letters is written after
// the number.
QString currency(double value, QStringView code, std::optional<int> fractionDigits = std::nullopt);

// `value` with exactly one digit after the locale's decimal separator ("7.3", "7,3" in German), rounded as
// `cFixed` rounds (7.25 gives 7.2, where QLocale::toString rounds it up); -0 reads as 0.
QString oneDecimal(double value);

} // namespace LocaleFormat

// Compact counts in the locale's short notation: 999 stays 999, 1234 reads 1.2K in English. A missing
// number reads as 0.
namespace Count {
QString compact(std::optional<qint64> value);
}

// Billing money, whose amounts are integers in the currency's minor unit.
namespace Money {
// `amount` minor units of `code` as currency text: 1999 "usd" reads $19.99, 500 "jpy" reads ¥500. The
// amount is written as the exact decimal it stands for (never through a double, which loses digits past
// 2^53), with the larger of the currency's own fraction digits and those its minor unit needs: 1999 "isk"
// reads ISK 19.99, 1999 "bhd" BHD 19.990.
QString string(qint64 amount, QStringView code);
// The month of a "yyyy-MM" period with its full name and year ("2025-03" reads March 2025); any other
// text, and a month that cannot be written, is returned unchanged.
QString period(QStringView period);

// The text a plan form's money field shows for `amount` minor units of `code`: the major units as a plain
// number in the locale (its separators, no symbol), without fraction digits when the amount is whole and
// with all the minor unit's otherwise: 1999 "usd" reads 19.99, 2000 reads 20, 1990 reads 19.90; 500 "jpy"
// reads 500.
QString fieldText(qint64 amount, QStringView code);
// What a money field's typed text stores in minor units of `code`: the number read in the locale (its
// decimal separator, its grouping, a sign), times the currency's divisor, rounded half away from zero on
// the decimal digits themselves ("1.005" "usd" stores 101). Text that is not such a number, a number below
// 0, and an amount that leaves signed 64 bits are refused: the stored amount stays, and the field says why.
struct FieldEntry {
    std::optional<qint64> amount; // the minor units to store; none when refused
    QString problem;              // why the text is refused, a sentence for the field; empty when read
};
FieldEntry readFieldText(QStringView text, QStringView code);
// The amount of readFieldText alone.
std::optional<qint64> fromFieldText(QStringView text, QStringView code);
} // namespace Money

// `value` with exactly `decimals` digits after a full stop, rounded as C's printf("%.*f") rounds the binary
// value (1.25 gives "1.2", 1.35 gives "1.4"), whatever the locale.
QString cFixed(double value, int decimals);

// An RFC 3339 internet date-time: full date, "T", time with seconds, optional fractional seconds and a
// zone ("Z" or an offset with a colon). Anything else, a bare date included, gives none. The result is UTC.
std::optional<QDateTime> parseInternetDateTime(QStringView text);

} // namespace tavo
