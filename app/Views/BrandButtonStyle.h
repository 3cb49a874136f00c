// The two button looks of the application, as styles applied to single push buttons: the accent-filled
// capsule of primary actions (`BrandButtonStyle`) and the quiet capsule of the secondary actions beside it
// (`QuietButtonStyle`). Both take their metrics from the control size of the region the button sits in
// (`setControlSize`), and the brand fill from the tint of its window (`tavoTheme`, the palette's highlight).
#pragma once

#include "Theme.h"

#include <QProxyStyle>

class QAbstractButton;

namespace tavo {

class CapsuleButtonStyle : public QProxyStyle {
    Q_OBJECT
public:
    struct Metrics {
        qreal fontSize = 13; // of the label, in logical pixels
        qreal h = 12;        // padding left and right of the label
        qreal height = 26;   // the least height; the corners are half of it, so the button is a capsule
        qreal radius() const { return height / 2.0; }
        bool operator==(const Metrics &) const = default;
    };
    struct Look {
        QColor fill;
        QColor border; // a 1-pixel line inside the edge; transparent for none
        QColor text;
    };

    static Metrics metrics(ControlSize size);
    static QFont labelFont(ControlSize size);
    // The press state drawn now: 0 released, 1 pressed, in between while a change of it animates.
    static qreal pressAmount(const QAbstractButton *button);
    // The look `button` is drawn with at this moment.
    Look currentLook(const QAbstractButton *button) const;

    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                           const QWidget *widget = nullptr) const override;

protected:
    CapsuleButtonStyle();
    virtual Look look(const QWidget *button, bool enabled, bool hovering, qreal pressed) const = 0;
};

class BrandButtonStyle final : public CapsuleButtonStyle {
    Q_OBJECT
public:
    // The one style object, owned by the application.
    static BrandButtonStyle *instance();

    // Enabled: black text on the tint, at 78 % while pressed and 90 % while hovered, no border. Disabled:
    // accent-coloured text on the accent at 16 %, framed by the accent at 45 %, whatever the pointer does.
    static Look lookFor(bool enabled, bool hovering, qreal pressed, const QColor &tint,
                        const QColor &markText);

protected:
    Look look(const QWidget *button, bool enabled, bool hovering, qreal pressed) const override;

private:
    BrandButtonStyle() = default;
};

class QuietButtonStyle final : public CapsuleButtonStyle {
    Q_OBJECT
public:
    static QuietButtonStyle *instance();

protected:
    Look look(const QWidget *button, bool enabled, bool hovering, qreal pressed) const override;

private:
    QuietButtonStyle() = default;
};

} // namespace tavo
