// The keyboard of a page put aside for a while and shown again (the engine restarting under it). The widget
// that has the keyboard is not told it lost it: a field keeps its text, caret and selection, finishes no
// edit (a money field writes no amount of its own, a name field does not go back to its start) and goes on
// as if nothing happened when its page is back. A widget the keyboard does not come back to is told it left
// then, as it would have been when it was put aside.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace tavo {

class HeldKeyboard : public QObject {
    Q_OBJECT
public:
    explicit HeldKeyboard(QObject *parent = nullptr);

    // Moves the keyboard from `widget` to `holder` without `widget` seeing it go. An earlier hold is let go
    // (letKeyboardGo).
    void holdKeyboard(QWidget *widget, QWidget *holder);
    // The widget held, while it exists.
    QWidget *widget() const { return m_widget; }
    // Gives the keyboard back to the held widget, which carries on where it was; one that cannot take it
    // (gone, hidden, disabled) is let go.
    void giveKeyboardBack();
    // The keyboard does not come back: the held widget is told it lost it.
    void letKeyboardGo();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Ends the hold; a widget that has not got the keyboard back hears it went, for `reason`.
    void end(QWidget *widget, Qt::FocusReason reason);

    QPointer<QWidget> m_widget;
    bool m_holding = false;
};

} // namespace tavo
