// The disclosure line that shows or hides a block of further settings below it: a chevron that turns down
// while open, and a title.
#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace tavo {

class SymbolView;
class ThemedLabel;

class MoreOptionsToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit MoreOptionsToggle(const QString &title, bool open = false, QWidget *parent = nullptr);

    bool isOpen() const { return m_open; }
    // Sets the flag the toggle stands for; the embedder's own change of it turns the chevron too.
    void setOpen(bool open);
    // The chevron's turn in degrees: 90 open, 0 closed, in between while it animates.
    qreal chevronRotation() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void openChanged(bool open);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_open = false;
    SymbolView *m_chevron;
    ThemedLabel *m_title;
    QVariantAnimation m_turn;
};

} // namespace tavo
