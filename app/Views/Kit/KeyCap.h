// The key-cap glyph that shows a keyboard shortcut next to a control. The macOS modifier signs a caller may
// write are shown with this platform's key names: "⌘1" reads "Ctrl+1", "⇧⌘L" reads "Ctrl+Shift+L".
#pragma once

#include <QWidget>

namespace tavo {

class KeyCap : public QWidget {
    Q_OBJECT
public:
    explicit KeyCap(const QString &text, QWidget *parent = nullptr);

    // The keys as this platform names them: modifiers first in the order Ctrl, Alt, Shift, joined by "+".
    static QString platformText(const QString &text);
    QString shownText() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace tavo
