// A tall poster card with a name under it: one choice of the look tab's format and caption rows. An
// unavailable choice is drawn grey and faint under a dashed border, says why under its name, and ignores
// clicks while keeping its tooltip.
#pragma once

#include "Views/Stage/StageCapability.h"
#include "Views/Theme.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

class QLabel;

namespace tavo {

class StagePosterChoice : public QAbstractButton {
    Q_OBJECT
public:
    // Paints the poster's content into the given box (68 by 121); colours that follow the appearance are
    // resolved for `context`, the widget it shows in.
    using Preview = std::function<void(QPainter &, const QRectF &, const QWidget *context)>;

    static constexpr QSizeF kPoster{68, 121};

    // A poster frame in `box`: the picture scaled to fill it (the overflow cut off), or the strip colour
    // without one.
    static void paintFrame(QPainter &p, const QRectF &box, const std::optional<QImage> &image);

    // The border's colour: the accent when on, the problem colour at 70 % when on but unavailable, else the
    // hairline.
    static QColor border(bool available, bool on, const QWidget *context);

    StagePosterChoice(const Choice &choice, bool on, Preview preview, QWidget *parent = nullptr);

    void setChoice(const Choice &choice);
    void setOn(bool on);
    void setPreview(Preview preview);
    const Choice &choice() const { return m_choice; }
    bool isOn() const { return m_on; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *reasonLabel() const { return m_reason; }
    // The poster as drawn, border included.
    QImage poster(qreal devicePixelRatio = 1) const;

Q_SIGNALS:
    // A click on an available choice.
    void chosen();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintPoster(QPainter &p, const QRectF &box) const;
    void refreshTexts();

    Choice m_choice;
    bool m_on;
    Preview m_preview;
    QLabel *m_name;
    QLabel *m_reason;
};

} // namespace tavo
