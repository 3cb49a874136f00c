// The indeterminate progress spinner: a turning arc in the colour it is given (the text colour of where it
// sits when none is given). It turns only while it is on screen.
#pragma once

#include "Views/Theme.h"

#include <QTimer>
#include <QWidget>

#include <optional>

namespace tavo {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(qreal size, QWidget *parent = nullptr);

    void setColor(std::optional<QColor> color);
    bool isSpinning() const { return m_timer.isActive(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_size;
    int m_angle = 0;
    std::optional<QColor> m_color;
    QTimer m_timer;
};

} // namespace tavo
