/*
 * Reads and writes the texts a workspace's look is stored as, and turns loosely stored settings
 * into the enum choices an editor can show. Colour text goes through one strict hexadecimal
 * reader, and whatever it refuses becomes kMarkColor, so callers get a usable colour for bad
 * input. Caption look and on-screen choice are not stored: look() and onScreen() derive them from
 * several fields, and the matching setters write those fields so that the same choice is read
 * back.
 */
#include "Workspace.h"
#include "Json.h"

#include "Labels.h"

namespace tavo {

// These match the TAVO_JSON_EXTERN lines of the header one for one, so a record added there needs
// its line here too.
TAVO_JSON_INSTANTIATE(CaptionOptions)
TAVO_JSON_INSTANTIATE(HookOptions)
TAVO_JSON_INSTANTIATE(LogoOptions)
TAVO_JSON_INSTANTIATE(BrandKit)
TAVO_JSON_INSTANTIATE(Strategy)
TAVO_JSON_INSTANTIATE(Workspace)

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The whole text as an unsigned 32-bit hexadecimal number, with an optional single leading "+".
std::optional<quint32> hex32(QStringView text)
{
    // Just one sign is taken off: in "++1" the second "+" is no digit and the whole text is
    // refused.
    if (text.startsWith(u'+'))
        text = text.mid(1);
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // The check after each digit keeps the value within 32 bits, so the next multiplication by
        // 16 cannot overflow 64.
        value = value * 16 + quint64(digit);
        if (value > 0xFFFFFFFFull) // leading zeros are fine; a ninth significant digit is not
            return std::nullopt;
    }
    return quint32(value);
}

} // namespace

// Eight digits are accepted and the top two masked off, so "#FF112233" gives 0x112233. A text of
// "#" alone is empty after the stripping, which hex32 refuses, and so gives kMarkColor.
quint32 cssColor(QStringView text)
{
    while (text.startsWith(u'#'))
        text = text.mid(1);
    while (text.endsWith(u'#'))
        text.chop(1);
    const auto value = hex32(text);
    return value ? (*value & 0xFFFFFF) : kMarkColor;
}

quint32 assColor(QStringView text)
{
    // Upper case first, so that a prefix written "&h" is removed as well.
    QString rest = text.toString().toUpper();
    rest.remove(QStringLiteral("&H"));
    rest.remove(u'&');
    // right(6) returns a shorter text whole, so without this check "FF" would pass as a colour.
    if (rest.size() < 6)
        return kMarkColor;
    const auto bgr = hex32(QStringView(rest).right(6));
    if (!bgr)
        return kMarkColor;
    // The lowest byte is red: "&H00332211&" leaves 0x332211, so blue is 0x33, green 0x22 and red
    // 0x11, and the result is 0x112233.
    const quint32 blue = (*bgr >> 16) & 0xFF, green = (*bgr >> 8) & 0xFF, red = *bgr & 0xFF;
    return (red << 16) | (green << 8) | blue;
}

// The inverse of assColor for 24-bit colours: 0xF4C21B becomes "&H001BC2F4&". Each channel is
// padded to two digits, since a dropped zero would shift the others when the text is read back.
QString assColorText(quint32 rgb)
{
    const quint32 red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
    return QStringLiteral("&H00%1%2%3&")
        .arg(blue, 2, 16, QLatin1Char('0'))
        .arg(green, 2, 16, QLatin1Char('0'))
        .arg(red, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString captionStyleFallbackName(const QString &style)
{
    if (style == u"mix")
        return QStringLiteral("A mix");
    if (style == u"word_level")
        return QStringLiteral("Pop");
    if (style == u"karaoke_sentence")
        return QStringLiteral("Line");
    return capitalizedWords(style);
}

// The order of the tests decides: captions that are off hide a pinned style without clearing it,
// and a pinned style outranks whatever `style` says. An empty `styleId` counts as none.
CaptionOptions::Look CaptionOptions::look() const
{
    if (!enabled)
        return Look::None;
    if (styleId && !styleId->isEmpty())
        return Look::Pinned;
    if (style == u"word_level" || style == u"mix")
        return Look::PerClip;
    return Look::Older;
}

void CaptionOptions::leaveLookToEngine()
{
    enabled = true;
    style = QStringLiteral("word_level");
    // This leaves an empty string in the optional, not an unset one. look() treats both alike, but
    // operator== does not.
    styleId = QString();
    uppercase = true;
}

void CaptionOptions::pinStyle(const QString &id)
{
    enabled = true;
    // `style` keeps its old value, which look() passes over as long as the id is not empty.
    styleId = id;
}

// Built on the first call and kept until the program ends, so the reference stays valid for
// callers.
const QList<FrameFormat> &frameFormats()
{
    static const QList<FrameFormat> formats = {
        {"full", "Full frame", "Full", "The speaker fills the screen"},
        {"card", "Card under a headline", "Card", "The shot on a card over a blurred background"},
        {"bar", "Headline bar", "Bar", "The shot in a band, with the headline above it"},
        {"duo", "Both people, stacked", "Duo",
         "Both people, one above the other, from one shot that has them both"},
        {"stack", "Speaker over a video", "Over a video", "The speaker over the client's background video"},
    };
    return formats;
}

// The key must match exactly, case included. A word outside the list, such as "auto", gives none.
std::optional<FrameFormat> frameFormat(const QString &key)
{
    for (const FrameFormat &format : frameFormats()) {
        if (format.key == key)
            return format;
    }
    return std::nullopt;
}

// `keepOn` is read first, and `speakers` counts just when that list is unset or empty. A single
// name is compared without regard to case, so "The Host" is Host, while "the host" and "the guest"
// together are SetElsewhere.
BrandKit::OnScreen BrandKit::onScreen() const
{
    if (keepOn && !keepOn->isEmpty()) {
        if (keepOn->size() == 1) {
            const QString person = keepOn->first().toLower();
            if (person == u"the host")
                return OnScreen::Host;
            if (person == u"the guest")
                return OnScreen::Guest;
        }
        return OnScreen::SetElsewhere;
    }
    return speakers == u"main" ? OnScreen::HostAndMainGuest : OnScreen::FollowsTalker;
}

void BrandKit::setOnScreen(OnScreen choice)
{
    // Each real choice writes both fields. If "main" were stored while an old `keepOn` stayed,
    // onScreen() would still report the person named there.
    switch (choice) {
    case OnScreen::FollowsTalker:
        speakers = QStringLiteral("auto");
        keepOn = QList<QString>{};
        break;
    case OnScreen::HostAndMainGuest:
        speakers = QStringLiteral("main");
        keepOn = QList<QString>{};
        break;
    case OnScreen::Host:
        speakers = QStringLiteral("auto");
        keepOn = QList<QString>{QStringLiteral("the host")};
        break;
    case OnScreen::Guest:
        speakers = QStringLiteral("auto");
        keepOn = QList<QString>{QStringLiteral("the guest")};
        break;
    case OnScreen::SetElsewhere:
        break;
    }
}

std::optional<std::pair<double, double>> BrandKit::referenceRange() const
{
    // Both numbers or nothing: the size test also keeps the two reads below within the list.
    if (!referenceVary || referenceVary->size() != 2)
        return std::nullopt;
    return std::pair(referenceVary->at(0), referenceVary->at(1));
}

qsizetype Workspace::measuredReferenceCount() const
{
    // No list counts as zero, which keeps cutToReferences() false.
    if (!references)
        return 0;
    return std::count_if(references->cbegin(), references->cend(),
                         [](const ClipReference &reference) { return reference.isMeasured(); });
}

} // namespace tavo
