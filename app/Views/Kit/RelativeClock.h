// The one clock that moves relative times on ("sent 12 seconds ago") while they are on screen. A view that
// shows such a time asks to be told when to write it again; one timer serves them all, and it runs only while
// somebody listens, so a window with no relative time on screen costs nothing.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QLabel;
class QWidget;

namespace tavo {

class RelativeClock : public QObject {
    Q_OBJECT
public:
    // How often relative times are written again.
    static constexpr int tickMsecs = 5000;

    static RelativeClock &shared();

    // Runs `rewrite` at every tick while `owner` is on screen, and the moment it is shown again after being
    // away (a page put away, a row scrolled off a hidden list, a page parked while the engine restarts), for
    // as long as `owner` lives: what nobody sees costs a tick nothing, and what comes back is right at once.
    static void follow(QWidget *owner, std::function<void()> rewrite);
    // Writes `text()` into `label` now and then as `follow` does. The label is written only when its text
    // changes, so a selection in it and its place in the layout stay.
    static void keep(QLabel *label, std::function<QString()> text);

    bool isRunning() const { return m_timer.isActive(); }

Q_SIGNALS:
    void ticked();

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    RelativeClock();
    void startOrStop();

    QTimer m_timer;
};

} // namespace tavo
