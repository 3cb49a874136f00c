// A small tinted tag: text in the tint on the tint at 15 %, in a capsule, on one line.
#pragma once

#include "Views/Theme.h"

#include <QWidget>

namespace tavo {

class Tag : public QWidget {
    Q_OBJECT
public:
    Tag(const QString &text, ThemeColor tint, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setTint(ThemeColor tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    ThemeColor m_tint;
};

} // namespace tavo
