/*
 * Draws a keyboard shortcut as a small key. The text is converted once, at construction; sizing
 * and painting then share that result and one font, so the cap fits what it draws.
 */
#include "KeyCap.h"

#include "Accessibility.h"
#include "Surface.h"
#include "Views/Theme.h"

#include <QPainter>
#include <QtMath>

namespace tavo {

namespace {
QFont capFont()
{
    return Font::system(10.5, QFont::Medium, Font::Design::Rounded);
}
} // namespace

KeyCap::KeyCap(const QString &text, QWidget *parent) : QWidget(parent), m_text(platformText(text))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Accessibility::hide(this);
}

QString KeyCap::platformText(const QString &text)
{
    bool ctrl = false, alt = false, shift = false;
    qsizetype at = 0;
    // Only leading symbols count as modifiers; the first other character starts the key, kept
    // whole. Order and repeats don't matter: "⇧⌘K" becomes "Ctrl+Shift+K", and "⌃⌘K" becomes
    // "Ctrl+K".
    for (; at < text.size(); ++at) {
        const char16_t c = text.at(at).unicode();
        if (c == u'\u2318' || c == u'\u2303') // command, control
            ctrl = true;
        else if (c == u'\u2325') // option
            alt = true;
        else if (c == u'\u21E7') // shift
            shift = true;
        else
            break;
    }
    QStringList parts;
    if (ctrl)
        parts << QStringLiteral("Ctrl");
    if (alt)
        parts << QStringLiteral("Alt");
    if (shift)
        parts << QStringLiteral("Shift");
    const QString key = text.mid(at);
    // Modifiers alone get no dangling plus: "⌘" gives "Ctrl".
    if (!key.isEmpty() || parts.isEmpty())
        parts << key;
    return parts.join(u'+');
}

QSize KeyCap::sizeHint() const
{
    const QFontMetricsF fm(capFont());
    // The text is centred, so this leaves 5 at each side and 2 above and below.
    return QSize(qCeil(fm.horizontalAdvance(m_text) + 10), qCeil(fm.height() + 4));
}

void KeyCap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSurface(p, QRectF(rect()), 4, Palette::fill, this);
    p.setFont(capFont());
    p.setPen(Palette::tertiary(this));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

} // namespace tavo
