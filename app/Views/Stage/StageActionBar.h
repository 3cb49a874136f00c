// The clip editor's floating bar of word actions under the selected words: cut them or keep them again,
// start or end the clip there, make them the cold open, make them stand out or plain again and, for one
// word, fix how it reads in the captions through a small popover. The bar decides nothing: it reports which
// item was pressed, and the popover's open state and text belong to the editor.
#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

class QLineEdit;
class QPushButton;

namespace tavo {

class Keycap;

// One item of the bar.
class StageBarItem : public QAbstractButton {
    Q_OBJECT
public:
    StageBarItem(QWidget *parent = nullptr);
    void set(const QString &title, const QString &symbol, const QString &key, bool compact);
    QString title() const { return m_title; }
    QString symbol() const { return m_symbol; }
    QString key() const { return m_key; }
    bool compact() const { return m_compact; }
    bool isHovered() const { return m_hover; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void placeKeycap();

    QString m_title;
    QString m_symbol;
    QString m_key;
    bool m_compact = false;
    bool m_hover = false;
    Keycap *m_keycap = nullptr;
};

// The fix popover's content, in a popup window of its own.
class StageFixPopover : public QFrame {
    Q_OBJECT
public:
    explicit StageFixPopover(QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }
    // Shows the popover with its top centred under `anchor`'s bottom edge.
    void showUnder(QWidget *anchor);

Q_SIGNALS:
    void save();
    // Closed by a click elsewhere, Esc or a save.
    void dismissed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QLineEdit *m_field;
    QPushButton *m_save;
};

class StageActionBar : public QWidget {
    Q_OBJECT
public:
    enum class Action { cut, start, end, coldOpen, standOut, fix };
    struct Item {
        Action action = Action::cut;
        QString title;
        QString symbol;
        QString key;
        bool operator==(const Item &) const = default;
    };
    // The items left to right (none stands for a divider).
    static QList<std::optional<Item>> items(bool isCut, bool starred, bool single);
    // "Cut (Delete)": the title and the key, "⌫" spelled out.
    static QString help(const QString &title, const QString &key);

    explicit StageActionBar(QWidget *parent = nullptr);
    ~StageActionBar() override;

    void setFlags(bool isCut, bool starred, bool single);
    void setCompact(bool compact);
    // The editor's fix state: the popover opens under the Fix item while `fixing` holds.
    void setFixing(bool fixing);
    void setFixText(const QString &text);

    // The items shown, left to right.
    QList<StageBarItem *> shownItems() const;
    StageBarItem *item(Action action) const;
    StageFixPopover *popover() const { return m_popover; }
    QSize sizeHint() const override;

    // Room around the bar for its shadows.
    static constexpr int kShadowSide = 14;
    static constexpr int kShadowTop = 8;
    static constexpr int kShadowBottom = 22;

Q_SIGNALS:
    void actionTriggered(tavo::StageActionBar::Action action);
    void saveFix();
    // The popover closed without the editor closing it.
    void fixingDismissed();
    void fixTextEdited(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void showPopover();

    bool m_isCut = false;
    bool m_starred = false;
    bool m_single = false;
    bool m_compact = false;
    bool m_fixing = false;
    QList<StageBarItem *> m_items; // in the order of `Action`
    QList<QWidget *> m_dividers;
    QPointer<StageFixPopover> m_popover;
};

} // namespace tavo
