/*
 * Draws push buttons as capsules and measures them with the same metrics and font, handing other
 * elements to the base style. polish() gives a button a child object that tracks its press;
 * drawControl() gets the eased press amount from it through pressAmount() and passes that with the
 * enabled and hover states to the virtual look(), where each subclass picks its colours. While a
 * press eases, the child's ticks repaint the button, which leads back into drawControl() until the
 * value settles.
 */
#include "BrandButtonStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QVariantAnimation>
#include <QtMath>

namespace tavo {

namespace {

// PressAnimation has no Q_OBJECT, so findChild() matches it as a plain QObject; this name is what
// tells it from the button's other children.
const char *const pressAnimationName = "tavo-press-animation";

// Follows a button's pressed state, easing the drawn press in and out over 0.12 seconds. It lives as a child
// of the button while one of the capsule styles is applied to it.
class PressAnimation : public QObject {
public:
    explicit PressAnimation(QAbstractButton *button) : QObject(button), m_button(button)
    {
        setObjectName(QLatin1String(pressAnimationName));
        m_animation.setDuration(120);
        m_animation.setEasingCurve(QEasingCurve::OutQuad);
        QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_value = value.toReal();
            if (m_button)
                m_button->update();
        });
        // A button that is already held down starts at the pressed end, with no animation.
        m_target = button->isDown();
        m_value = m_target ? 1.0 : 0.0;
    }

    // The amount to draw for a button whose pressed state is now `down`; a change starts the animation.
    qreal amount(bool down)
    {
        // Repaints during the animation pass the same `down` and so do not restart it. A change
        // midway sets out from the value reached: released at 0.6, the press runs from 0.6 back to
        // 0.
        if (down != m_target) {
            m_target = down;
            m_animation.stop();
            m_animation.setStartValue(m_value);
            m_animation.setEndValue(down ? 1.0 : 0.0);
            m_animation.start();
        }
        return m_value;
    }

private:
    QPointer<QAbstractButton> m_button;
    QVariantAnimation m_animation;
    bool m_target = false;
    qreal m_value = 0;
};

QColor blend(const QColor &color, qreal opacity)
{
    return Palette::withOpacity(color, opacity);
}

} // namespace

// The base is a fresh style created by name, because QProxyStyle takes ownership of the style it
// is given and must not take the application's own.
CapsuleButtonStyle::CapsuleButtonStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style() ? QApplication::style()->name()
                                                              : QStringLiteral("Fusion")))
{
    if (qApp)
        setParent(qApp);
}

// Each result lists font size, side padding and least height, in the order of the struct's fields.
// Regular leaves the switch for the last line, which also serves a value outside the enum.
CapsuleButtonStyle::Metrics CapsuleButtonStyle::metrics(ControlSize size)
{
    switch (size) {
    case ControlSize::Mini:
        return {10.5, 8, 18};
    case ControlSize::Small:
        return {11.5, 10, 22};
    case ControlSize::Large:
        return {13, 16, 32};
    case ControlSize::ExtraLarge:
        return {14, 20, 40};
    case ControlSize::Regular:
        break;
    }
    return {13, 12, 26};
}

QFont CapsuleButtonStyle::labelFont(ControlSize size)
{
    return Font::system(metrics(size).fontSize, QFont::DemiBold);
}

// Not a plain query: when the pressed state has changed since the last call, this starts the
// animation. A button without the child object jumps between 0 and 1, and null counts as released.
qreal CapsuleButtonStyle::pressAmount(const QAbstractButton *button)
{
    if (!button)
        return 0;
    auto *animation =
        button->findChild<PressAnimation *>(QLatin1String(pressAnimationName), Qt::FindDirectChildrenOnly);
    if (!animation)
        return button->isDown() ? 1.0 : 0.0;
    return animation->amount(button->isDown());
}

// `button` must not be null. Hover is read from the widget here, since there is no style option to
// tell it.
CapsuleButtonStyle::Look CapsuleButtonStyle::currentLook(const QAbstractButton *button) const
{
    const bool hovering = button->testAttribute(Qt::WA_UnderMouse);
    return look(button, button->isEnabled(), hovering, pressAmount(button));
}

void CapsuleButtonStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        // With this attribute Qt repaints the button when the pointer enters or leaves, so the
        // hover look follows.
        button->setAttribute(Qt::WA_Hover);
        // Polishing a button again must not add a second animation.
        if (!button->findChild<PressAnimation *>(QLatin1String(pressAnimationName),
                                                 Qt::FindDirectChildrenOnly))
            new PressAnimation(button);
    }
}

// Deleting the child stops a running animation; pressAmount() then falls back to the bare pressed
// state.
void CapsuleButtonStyle::unpolish(QWidget *widget)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        delete button->findChild<PressAnimation *>(QLatin1String(pressAnimationName),
                                                   Qt::FindDirectChildrenOnly);
    }
    QProxyStyle::unpolish(widget);
}

void CapsuleButtonStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const
{
    const auto *buttonOption = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButton || !buttonOption) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    const ControlSize size = controlSize(widget);
    const Metrics m = metrics(size);
    const bool enabled = option->state & State_Enabled;
    const bool hovering = option->state & State_MouseOver;
    // Without a button widget there is nothing to animate, so the option's sunken flag decides.
    const qreal pressed = button ? pressAmount(button) : ((option->state & State_Sunken) ? 1.0 : 0.0);
    const Look drawn = look(widget, enabled, hovering, pressed);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The capsule keeps its least height centred when the layout makes the button taller.
    QRectF shape = QRectF(option->rect);
    // At Regular the radius is 13; a rectangle only 20 high lowers it to 10, so the corners never
    // exceed half the height.
    const qreal radius = qMin(m.radius(), shape.height() / 2.0);
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    painter->fillPath(path, drawn.fill);
    if (drawn.border.alpha() > 0) {
        // A pen is centred on its path, so the half-pixel inset keeps the 1-pixel line within the
        // fill, and the radius shrinks by the same half.
        const QRectF inner = shape.adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(QPen(drawn.border, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(inner, qMax<qreal>(0, radius - 0.5), qMax<qreal>(0, radius - 0.5));
    }

    // The label: an optional icon, then the text on one line, centred; the text is elided when squeezed.
    const QFont font = labelFont(size);
    painter->setFont(font);
    painter->setPen(drawn.text);
    const QFontMetricsF fm(font);
    const QRectF content = shape.adjusted(m.h, 0, -m.h, 0);
    qreal iconWidth = 0;
    // At Regular 13 * 1.1 rounds to 14; with text, a gap of 5 makes the icon's share 19.
    const qreal iconSide = qRound(m.fontSize * 1.1);
    if (!buttonOption->icon.isNull())
        iconWidth = iconSide + (buttonOption->text.isEmpty() ? 0 : 5);
    // A Regular button 100 wide has 76 inside its padding, which leaves 57 for text beside an
    // icon.
    const QString text = fm.elidedText(buttonOption->text, Qt::ElideRight,
                                       qMax<qreal>(0, content.width() - iconWidth), Qt::TextShowMnemonic);
    const qreal textWidth = fm.size(Qt::TextShowMnemonic | Qt::TextSingleLine, text).width();
    const qreal total = iconWidth + textWidth;
    // Icon and text are centred as one group: a total of 49 around a centre of 50 starts at 25.5.
    qreal x = content.center().x() - total / 2.0;
    if (!buttonOption->icon.isNull()) {
        const QRectF iconRect(x, shape.center().y() - iconSide / 2.0, iconSide, iconSide);
        buttonOption->icon.paint(painter, iconRect.toAlignedRect(), Qt::AlignCenter,
                                 enabled ? QIcon::Normal : QIcon::Disabled);
        x += iconWidth;
    }
    // drawText() clips to this rectangle, so the extra pixel leaves room for rounding.
    const QRectF textRect(x, shape.top(), textWidth + 1, shape.height());
    int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    // Hiding the mnemonic drops only the underline; the ampersand is still not drawn, in keeping
    // with the measured width.
    if (!proxy()->styleHint(SH_UnderlineShortcut, option, widget))
        flags |= Qt::TextHideMnemonic;
    painter->drawText(textRect, flags, text);
    painter->restore();
}

// `contentsSize` is ignored for push buttons, as the label is measured again in the font it is
// drawn with. The icon's share must stay equal to the one in drawControl(), or the label is elided
// or sits loose. At Regular a text 40.3 wide gives 40.3 + 24, rounded up to 65.
QSize CapsuleButtonStyle::sizeFromContents(ContentsType type, const QStyleOption *option,
                                           const QSize &contentsSize, const QWidget *widget) const
{
    const auto *buttonOption = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (type != CT_PushButton || !buttonOption)
        return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    const ControlSize size = controlSize(widget);
    const Metrics m = metrics(size);
    const QFontMetricsF fm(labelFont(size));
    qreal width = fm.size(Qt::TextShowMnemonic | Qt::TextSingleLine, buttonOption->text).width();
    if (!buttonOption->icon.isNull())
        width += qRound(m.fontSize * 1.1) + (buttonOption->text.isEmpty() ? 0 : 5);
    const qreal height = qMax(m.height, fm.height());
    return QSize(qCeil(width + 2 * m.h), qCeil(height));
}

BrandButtonStyle *BrandButtonStyle::instance()
{
    // The pointer turns null when the application deletes the style, so a later call creates a new
    // one instead of returning a dangling pointer.
    static QPointer<BrandButtonStyle> style;
    if (!style)
        style = new BrandButtonStyle;
    return style;
}

CapsuleButtonStyle::Look BrandButtonStyle::lookFor(bool enabled, bool hovering, qreal pressed,
                                                   const QColor &tint, const QColor &markText)
{
    if (!enabled) {
        const QColor mark = Palette::mark.resolved(false);
        return {blend(mark, 0.16), blend(mark, 0.45), markText};
    }
    const qreal rest = hovering ? 0.9 : 1.0;
    // The press moves the opacity from its resting value towards 0.78: half pressed gives 0.89, or
    // 0.84 under the pointer. Fully pressed, hovering makes no difference.
    const qreal opacity = rest + (0.78 - rest) * qBound<qreal>(0, pressed, 1);
    return {blend(tint, opacity), Qt::transparent, Qt::black};
}

CapsuleButtonStyle::Look BrandButtonStyle::look(const QWidget *button, bool enabled, bool hovering,
                                                qreal pressed) const
{
    // The highlight is read from the active group, so the tint does not change when the window
    // loses focus.
    const QPalette palette = button ? button->palette() : QGuiApplication::palette();
    return lookFor(enabled, hovering, pressed, palette.color(QPalette::Active, QPalette::Highlight),
                   Palette::markText.resolved(button));
}

QuietButtonStyle *QuietButtonStyle::instance()
{
    static QPointer<QuietButtonStyle> style;
    if (!style)
        style = new QuietButtonStyle;
    return style;
}

CapsuleButtonStyle::Look QuietButtonStyle::look(const QWidget *button, bool enabled, bool hovering,
                                                qreal pressed) const
{
    // A light fill that deepens under the pointer and when pressed, a hairline edge and the primary text.
    const QColor light = Palette::fill.resolved(button);
    const QColor strong = Palette::fillStrong.resolved(button);
    // A disabled button keeps the light fill, whatever the pointer does.
    QColor fill = hovering && enabled ? strong : light;
    if (enabled && pressed > 0) {
        const QColor target = Palette::withOpacity(strong, 1.6);
        // Alpha is blended along with the colour, from the resting or hovered fill, so a press
        // begins without a jump; at 1 both arrive at the same target.
        fill = QColor::fromRgbF(fill.redF() + (target.redF() - fill.redF()) * pressed,
                                fill.greenF() + (target.greenF() - fill.greenF()) * pressed,
                                fill.blueF() + (target.blueF() - fill.blueF()) * pressed,
                                fill.alphaF() + (target.alphaF() - fill.alphaF()) * pressed);
    }
    return {fill, Palette::hairline.resolved(button),
            enabled ? Palette::primary(button) : Palette::tertiary(button)};
}

} // namespace tavo
