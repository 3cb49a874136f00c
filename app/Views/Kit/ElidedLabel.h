// A one-line plain-text label that shows as much of its text as its width holds, with "…" for the rest, and
// shortens it again whenever its width changes. It asks for the whole text's width and gives way to any
// narrower room, so a long name never pushes its neighbours out of view. The tooltip holds the whole text.
#pragma once

#include "ThemedLabel.h"

namespace tavo {

class ElidedLabel : public ThemedLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QFont &font = Font::bodyText(), Foreground foreground = Foreground::Primary,
                         Qt::TextElideMode mode = Qt::ElideRight, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }
    // Whether the text shown now leaves some of it out.
    bool isElided() const { return text() != m_full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void shorten();

    QString m_full;
    Qt::TextElideMode m_mode;
};

} // namespace tavo
