// The shared look of every window: colours, type, the control size of a region, the window tint and the
// display font. It holds no application state.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPalette;
class QWidget;

namespace tavo {

// A colour of the theme. Fixed colours have one value; dynamic ones a value for light and one for dark
// windows, chosen each time the colour is drawn from the palette of the widget it is drawn in, so two
// windows of different appearance show different values at the same time.
struct ThemeColor {
    struct Rgba {
        float r = 0, g = 0, b = 0, a = 1;
        constexpr bool operator==(const Rgba &) const = default;
    };
    Rgba light;
    Rgba dark;

    static constexpr ThemeColor rgb(int r, int g, int b)
    {
        const Rgba value{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1.0f};
        return {value, value};
    }
    static constexpr ThemeColor dynamic(Rgba light, Rgba dark) { return {light, dark}; }

    constexpr bool isDynamic() const { return !(light == dark); }
    QColor resolved(bool darkAppearance) const;
    QColor resolved(const QPalette &palette) const;
    // The value for the window `widget` is drawn in; a null widget reads the application's palette.
    QColor resolved(const QWidget *widget) const;
    constexpr bool operator==(const ThemeColor &) const = default;
};

namespace Palette {
inline constexpr ThemeColor mark = ThemeColor::rgb(244, 194, 27); // the accent, #F4C21B
inline constexpr ThemeColor ink = ThemeColor::rgb(21, 23, 28);    // text drawn on the accent
inline constexpr ThemeColor go = ThemeColor::rgb(48, 209, 88);    // success
inline constexpr ThemeColor stop = ThemeColor::rgb(255, 107, 97); // failure
inline constexpr ThemeColor wait = mark;                          // work in progress
inline constexpr ThemeColor strip = ThemeColor::rgb(21, 23, 28);  // the film strip's background
inline constexpr ThemeColor markText =
    ThemeColor::dynamic({0.6f, 0.43f, 0.0f, 1.0f}, {0.957f, 0.761f, 0.106f, 1.0f});
inline constexpr ThemeColor fill = ThemeColor::dynamic({0, 0, 0, 0.045f}, {1, 1, 1, 0.05f});
inline constexpr ThemeColor fillStrong = ThemeColor::dynamic({0, 0, 0, 0.08f}, {1, 1, 1, 0.09f});
inline constexpr ThemeColor hairline = ThemeColor::dynamic({0, 0, 0, 0.09f}, {1, 1, 1, 0.09f});
inline constexpr ThemeColor card = ThemeColor::dynamic({1, 1, 1, 1}, {1, 1, 1, 0.04f});

// Whether a palette, or the window a widget sits in, has the dark appearance (a dark window background).
bool isDark(const QPalette &palette);
bool isDark(const QWidget *widget);

// The hierarchical text colours, derived from the window text colour so they follow light and dark.
QColor primary(const QWidget *widget);
QColor secondary(const QWidget *widget);
QColor tertiary(const QWidget *widget);

// `color` with its opacity multiplied by `opacity`.
QColor withOpacity(QColor color, qreal opacity);
} // namespace Palette

// Where a text colour comes from: one of the hierarchical styles or a theme colour.
class Foreground {
public:
    enum Style { Primary, Secondary, Tertiary };
    Foreground(Style style = Primary) : m_style(style) {}
    Foreground(ThemeColor color) : m_color(color), m_themed(true) {}
    QColor resolved(const QWidget *widget) const;
    bool operator==(const Foreground &) const = default;

private:
    Style m_style = Primary;
    ThemeColor m_color;
    bool m_themed = false;
};

// The named text styles. Sizes are given in the logical pixels the layouts use; weights and widths as named.
namespace Font {
enum class Design { Default, Rounded };

QFont eyebrow();      // 10.5, semibold, expanded
QFont pageTitle();    // 30, heavy, expanded
QFont sectionTitle(); // 16, semibold
QFont rowTitle();     // 13, semibold
QFont bodyText();     // 13, regular
QFont detail();       // 12, regular
QFont meta();         // 11, regular
QFont fieldLabel();   // 12, medium

// The interface family at `size` logical pixels. Large sizes take the family's display cut.
QFont system(qreal size, QFont::Weight weight = QFont::Normal, Design design = Design::Default);
// `font` with digits of equal width, for figures that must line up (times, counts in columns).
QFont withTabularDigits(QFont font);
// The point size that draws `pixels` logical pixels (points are 3/4 of a logical pixel).
constexpr qreal pointsFor(qreal pixels)
{
    return pixels * 0.75;
}
} // namespace Font

// The size of the controls in a region, inherited by everything inside it like the region's font.
enum class ControlSize { Mini, Small, Regular, Large, ExtraLarge };
// Sets the control size of `region` and everything inside it, and relays out the buttons there.
void setControlSize(QWidget *region, ControlSize size);
// The size set on `widget` or its nearest ancestor; Regular when none is set.
ControlSize controlSize(const QWidget *widget);

// Tints a root widget and everything inside it with the accent: the palette's highlight becomes
// `Palette::mark` (with `Palette::ink` on it). Brand buttons fill with that highlight. The application's
// windows have the tint through `installTheme`; this is for a root shown without it.
void tavoTheme(QWidget *root);

// Process-wide look and feel: the interface font as the application font, the icon theme fallback, the accent
// tint of `tavoTheme` on every window, the wheel rule for value controls (Kit/WheelRule.h) and the focus ring
// of the control holding the keyboard (Kit/FocusRing.h) and the home it goes to when that control goes
// (Kit/KeyboardHome.h). The application calls it once after creating the
// QApplication.
void installTheme();

// The display font of the set-up screen: Anton when the application's resources hold it, registered once
// per process on first use. `family()` is "" without it.
namespace DisplayFont {
// The resource file looked for: <folder of the executable>/../share/tavo/fonts/anton-latin-400-normal.woff2.
QString resourcePath();
// Registers the font file at `path` and answers its family, or "" when the file is missing or unreadable.
QString registerFile(const QString &path);
QString family();
// The display font at `size` logical pixels; without the display font, the interface family at 0.9 times
// the size, black weight, condensed.
QFont face(qreal size);
QFont face(qreal size, const QString &family);
} // namespace DisplayFont

} // namespace tavo
