// A small tinted tag: text in the tint on the tint at 15 %, in a capsule, on one line. The tint is a theme
// colour or one of the foreground styles (a secondary tag for neutral states). Squeezed below its width, it
// ends its text in "…" and shows the whole text in its tooltip.
#pragma once

#include "Views/Theme.h"

#include <QWidget>

namespace tavo {

class Tag : public QWidget {
    Q_OBJECT
public:
    Tag(const QString &text, Foreground tint, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setTint(Foreground tint);
    // The text as drawn at the tag's present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Foreground m_tint;
};

} // namespace tavo
