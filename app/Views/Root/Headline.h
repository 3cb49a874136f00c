// The two heavy lines of a first-run screen, set slightly into each other. Each line shrinks to as little
// as 0.6 of its size to fit the width; a screen too short for its content can also shrink the pair as a
// whole (`setScale`, down to the same 0.6) before it has to scroll.
#pragma once

#include "Views/Theme.h"

#include <QWidget>

namespace tavo {

class Headline : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kSmallest = 0.6;

    struct Look {
        QFont font;
        qreal overlap = 0; // how far the second line moves up into the first
        Qt::Alignment alignment = Qt::AlignLeft;
        Foreground first;
        Foreground second;
    };
    Headline(QString first, QString second, Look look, QWidget *parent = nullptr);

    QStringList lines() const { return {m_first, m_second}; }
    const QFont &font() const { return m_look.font; }
    // The height of both lines at full size.
    qreal fullHeight() const;
    qreal scale() const { return m_scale; }
    void setScale(qreal scale);
    // The scale line `index` is drawn at in the current width: the pair's, or smaller for a line wider than
    // the room (never below kSmallest).
    qreal lineScale(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_first, m_second;
    Look m_look;
    qreal m_scale = 1;
};

} // namespace tavo
