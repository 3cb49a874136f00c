#include "Theme.h"

#include "Icons.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/KeyboardHome.h"
#include "Views/Kit/SheetPlacement.h"
#include "Views/Kit/WheelRule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include <mutex>

namespace tavo {

namespace {

const char *const controlSizeProperty = "tavoControlSize";

QColor toColor(const ThemeColor::Rgba &c)
{
    return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

QFont makeFont(qreal size, QFont::Weight weight, int stretch = QFont::Unstretched)
{
    QFont font = Font::system(size, weight);
    font.setStretch(stretch);
    return font;
}

} // namespace

QColor ThemeColor::resolved(bool darkAppearance) const
{
    return toColor(darkAppearance ? dark : light);
}

QColor ThemeColor::resolved(const QPalette &palette) const
{
    return resolved(isDynamic() && Palette::isDark(palette));
}

QColor ThemeColor::resolved(const QWidget *widget) const
{
    return resolved(isDynamic() && Palette::isDark(widget));
}

bool Palette::isDark(const QPalette &palette)
{
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

bool Palette::isDark(const QWidget *widget)
{
    return isDark(widget ? widget->palette() : QGuiApplication::palette());
}

QColor Palette::withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// The hierarchical styles are the window text, and the window text at the opacities of the platform's
// secondary and tertiary label colours.
QColor Palette::primary(const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
    return palette.color(QPalette::WindowText);
}

QColor Palette::secondary(const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
    return withOpacity(palette.color(QPalette::WindowText), 0.5);
}

QColor Palette::tertiary(const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
    return withOpacity(palette.color(QPalette::WindowText), 0.26);
}

QColor Foreground::resolved(const QWidget *widget) const
{
    if (m_themed)
        return m_color.resolved(widget);
    switch (m_style) {
    case Secondary:
        return Palette::secondary(widget);
    case Tertiary:
        return Palette::tertiary(widget);
    case Primary:
        break;
    }
    return Palette::primary(widget);
}

QFont Font::system(qreal size, QFont::Weight weight, Design design)
{
    // The rounded design has no face of its own here; the interface family stands in for it.
    Q_UNUSED(design);
    QFont font;
    // The display cut is drawn for large sizes, as the platform's system font switches at 20 points.
    font.setFamilies(size >= 20 ? QStringList{QStringLiteral("Inter Display"), QStringLiteral("Inter")}
                                : QStringList{QStringLiteral("Inter")});
    font.setPointSizeF(pointsFor(size));
    font.setWeight(weight);
    return font;
}

QFont Font::withTabularDigits(QFont font)
{
    // Inter's default figures are proportional and this Qt cannot switch on font features, so figures that
    // must line up take a family whose digits share one width.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Inter")});
    return font;
}

QFont Font::eyebrow()
{
    static const QFont font = makeFont(10.5, QFont::DemiBold, QFont::Expanded);
    return font;
}

QFont Font::pageTitle()
{
    static const QFont font = makeFont(30, QFont::ExtraBold, QFont::Expanded);
    return font;
}

QFont Font::sectionTitle()
{
    static const QFont font = makeFont(16, QFont::DemiBold);
    return font;
}

QFont Font::rowTitle()
{
    static const QFont font = makeFont(13, QFont::DemiBold);
    return font;
}

QFont Font::bodyText()
{
    static const QFont font = makeFont(13, QFont::Normal);
    return font;
}

QFont Font::detail()
{
    static const QFont font = makeFont(12, QFont::Normal);
    return font;
}

QFont Font::meta()
{
    static const QFont font = makeFont(11, QFont::Normal);
    return font;
}

QFont Font::fieldLabel()
{
    static const QFont font = makeFont(12, QFont::Medium);
    return font;
}

void setControlSize(QWidget *region, ControlSize size)
{
    if (!region)
        return;
    region->setProperty(controlSizeProperty, int(size));
    // Button sizes depend on the control size: let every button inside measure itself again.
    QList<QAbstractButton *> buttons = region->findChildren<QAbstractButton *>();
    if (auto *self = qobject_cast<QAbstractButton *>(region))
        buttons.append(self);
    for (QAbstractButton *button : buttons) {
        QEvent change(QEvent::StyleChange);
        QCoreApplication::sendEvent(button, &change);
        button->updateGeometry();
        button->update();
    }
}

ControlSize controlSize(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(controlSizeProperty);
        if (value.isValid()) {
            const int size = value.toInt();
            if (size >= int(ControlSize::Mini) && size <= int(ControlSize::ExtraLarge))
                return ControlSize(size);
            return ControlSize::Regular;
        }
    }
    return ControlSize::Regular;
}

namespace {

void tint(QPalette &palette)
{
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, Palette::mark.resolved(false));
        palette.setColor(group, QPalette::HighlightedText, Palette::ink.resolved(false));
    }
}

} // namespace

void tavoTheme(QWidget *root)
{
    if (!root)
        return;
    QPalette palette = root->palette();
    tint(palette);
    root->setPalette(palette);
}

void installTheme()
{
    QApplication::setFont(Font::bodyText());
    Icons::installThemeFallback();
    WheelRule::install();
    FocusRing::install();
    KeyboardHome::install();
    SheetPlacement::install();
    // The tint goes on the application's palette, so every window of the process has it from its start:
    // the main window, the settings and update windows, the tray panel and each sheet, which is a window of
    // its own. Only the tinted roles are set; the rest still follow the desktop's palette as it changes.
    QPalette palette;
    tint(palette);
    QApplication::setPalette(palette);
}

QString DisplayFont::resourcePath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/tavo/fonts/anton-latin-400-normal.woff2"));
}

QString DisplayFont::registerFile(const QString &path)
{
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

QString DisplayFont::family()
{
    static std::once_flag once;
    static QString name;
    std::call_once(once, [] { name = registerFile(resourcePath()); });
    return name;
}

QFont DisplayFont::face(qreal size)
{
    return face(size, family());
}

QFont DisplayFont::face(qreal size, const QString &family)
{
    if (!family.isEmpty()) {
        QFont font(family);
        font.setPointSizeF(Font::pointsFor(size));
        return font;
    }
    QFont font = Font::system(size * 0.9, QFont::Black);
    font.setStretch(QFont::Condensed);
    return font;
}

} // namespace tavo
