// A job's status as a small pill: a coloured dot and a short text on a tinted capsule.
#pragma once

#include "Records/Video.h"

#include <QWidget>

namespace tavo {

class StatusPill : public QWidget {
    Q_OBJECT
public:
    explicit StatusPill(const Job &job, QWidget *parent = nullptr);

    enum class Tone { Secondary, Wait, Go, Stop };
    struct Appearance {
        QString text;
        Tone tone;
        bool operator==(const Appearance &) const = default;
    };
    static Appearance appearance(const Job &job);
    static QColor toneColor(Tone tone, const QWidget *context);

    void setJob(const Job &job);
    QString text() const { return m_appearance.text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Appearance m_appearance;
};

} // namespace tavo
