// The small controls the stage views share: the capsule chip, the key glyph, the square icon button and the
// inline notice row. Each keeps only its hover state.
#pragma once

#include "Views/Theme.h"

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace tavo {

// A 24-point capsule button with a short text; hovering strengthens its fill and its text.
class StageChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit StageChip(const QString &title, QWidget *parent = nullptr);
    bool isHovered() const { return m_hover; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    bool m_hover = false;
};

// One keyboard key or combination as a small cap, at least a 17-point square; no action.
class Keycap : public QWidget {
    Q_OBJECT
public:
    Keycap(const QString &key, bool dark, QWidget *parent = nullptr);
    QString key() const { return m_key; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    bool m_dark;
};

// A 28-point square icon button. `help` is its tooltip and what screen readers call it; a disabled one keeps
// the faintest glyph and a clear background whatever the pointer does.
class StageIconButton : public QAbstractButton {
    Q_OBJECT
public:
    StageIconButton(const QString &symbol, const QString &help, QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    bool isHovered() const { return m_hover; }
    // The glyph's colour and the background's now (the background is transparent unless hovered).
    QColor glyphColor() const;
    QColor backgroundColor() const;
    QSize sizeHint() const override { return {28, 28}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    bool m_hover = false;
};

// A full-width notice row: a tinted symbol and a text that wraps rather than being cut, on the tint at 10 %.
class StageNotice : public QWidget {
    Q_OBJECT
public:
    StageNotice(const QString &text, const QString &symbol, ThemeColor tint, QWidget *parent = nullptr);
    QLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeColor m_tint;
    QLabel *m_label;
};

} // namespace tavo
