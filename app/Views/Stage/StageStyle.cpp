/*
 * Builds the stage's fonts and applies its eyebrow and border styles. Each type token is a
 * function-local static, made on its first call and then handed out as a copy, so a caller can
 * alter its copy without touching the token. The eyebrow helpers add letter spacing and the quiet
 * tone to such a copy.
 */
#include "StageStyle.h"

#include "Views/Kit/ThemedLabel.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace tavo {

QColor StageStyle::canvas(const QWidget *context)
{
    return context ? context->palette().color(QPalette::Window) : QPalette().color(QPalette::Window);
}

namespace {
QFont expanded(QFont font)
{
    font.setStretch(QFont::Expanded);
    return font;
}
} // namespace

QFont StageType::sheetTitle()
{
    static const QFont font = expanded(Font::system(22, QFont::ExtraBold));
    return font;
}
QFont StageType::sectionTitle()
{
    static const QFont font = Font::system(16, QFont::DemiBold);
    return font;
}
QFont StageType::eyebrow()
{
    static const QFont font = expanded(Font::system(11, QFont::DemiBold));
    return font;
}
QFont StageType::rowTitle()
{
    static const QFont font = Font::system(13, QFont::DemiBold);
    return font;
}
QFont StageType::body()
{
    static const QFont font = Font::system(13);
    return font;
}
QFont StageType::caption()
{
    static const QFont font = Font::system(12);
    return font;
}
QFont StageType::micro()
{
    static const QFont font = Font::withTabularDigits(Font::system(11, QFont::Medium));
    return font;
}

void stageEyebrow(QLabel *label)
{
    // The token has no letter spacing, so it is added here, on a copy.
    QFont font = StageType::eyebrow();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    if (auto *themed = qobject_cast<ThemedLabel *>(label)) {
        // A themed label takes the colour token itself; any other label gets the colour resolved
        // at this call.
        themed->setForeground(StageStyle::quiet);
    } else {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, StageStyle::quiet.resolved(label));
        label->setPalette(palette);
    }
}

QLabel *stageEyebrow(const QString &text, QWidget *parent)
{
    auto *label = new ThemedLabel(text, StageType::eyebrow(), StageStyle::quiet, parent);
    stageEyebrow(label);
    return label;
}

void strokeInside(QPainter &p, const QRectF &rect, qreal radius, const QColor &color, qreal width)
{
    // With width 1 and radius 7 the path moves in by 0.5 and its corners shrink to 6.5, so the
    // stroke's outer edge lies on `rect`. A radius below half the width becomes 0. The painter
    // keeps this pen and empty brush afterwards.
    const qreal inset = width / 2;
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    p.drawRoundedRect(inner, qMax<qreal>(0, radius - inset), qMax<qreal>(0, radius - inset));
}

} // namespace tavo
