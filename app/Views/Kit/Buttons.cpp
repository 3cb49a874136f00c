/*
 * Gives push buttons one of three looks by setting a style on them. Each function hands back the
 * button it was given, null included, so a call can wrap the expression that makes the button. The
 * link look is a proxy style shared by its buttons: it draws and sizes push buttons itself and
 * leaves the rest to a base style.
 */
#include "Buttons.h"

#include "Views/BrandButtonStyle.h"

#include "Views/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace tavo {

namespace {

// Draws a push button as its text alone; the size is the text's.
class LinkButtonStyle final : public QProxyStyle {
public:
    static LinkButtonStyle *instance()
    {
        // The application owns the style and deletes it at its end; the guarded pointer then reads
        // null instead of dangling, and a later call makes a new style.
        static QPointer<LinkButtonStyle> style;
        if (!style)
            style = new LinkButtonStyle;
        return style;
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element != CE_PushButton)
            return QProxyStyle::drawControl(element, option, painter, widget);
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (!button)
            return;
        const bool enabled = button->state & State_Enabled;
        const bool pressed = button->state & State_Sunken;
        QColor color = enabled ? Palette::markText.resolved(widget) : Palette::tertiary(widget);
        if (pressed)
            color = Palette::withOpacity(color, 0.6);
        painter->save();
        painter->setPen(color);
        painter->setFont(widget ? widget->font() : painter->font());
        painter->drawText(button->rect, Qt::AlignCenter | Qt::TextShowMnemonic, button->text);
        painter->restore();
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                           const QWidget *widget) const override
    {
        // One pixel of room on each side of the text, with none of the padding the base style
        // would add for a bezel.
        if (type == CT_PushButton)
            return contentsSize + QSize(2, 2);
        return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    }

private:
    // A fresh base is created by name because a proxy style owns its base: handing it the
    // application's own style would take that over.
    LinkButtonStyle()
        : QProxyStyle(QStyleFactory::create(QApplication::style() ? QApplication::style()->name()
                                                                  : QStringLiteral("Fusion")))
    {
        if (qApp)
            setParent(qApp);
    }
};

} // namespace

QPushButton *prominentButton(QPushButton *button)
{
    if (button)
        button->setStyle(BrandButtonStyle::instance());
    return button;
}

QPushButton *quietButton(QPushButton *button)
{
    if (button)
        button->setStyle(QuietButtonStyle::instance());
    return button;
}

QPushButton *linkButton(QPushButton *button)
{
    if (!button)
        return button;
    button->setFlat(true);
    button->setStyle(LinkButtonStyle::instance());
    button->setFont(Font::system(12.5, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace tavo
