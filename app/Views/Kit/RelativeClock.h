// The one clock that moves relative times on ("sent 12 seconds ago") while they are on screen. A view that
// shows such a time asks to be told when to write it again; one timer serves them all, and it runs only while
// somebody listens, so a window with no relative time on screen costs nothing.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QLabel;

namespace tavo {

class RelativeClock : public QObject {
    Q_OBJECT
public:
    // How often relative times are written again.
    static constexpr int tickMsecs = 5000;

    static RelativeClock &shared();

    // Runs `rewrite` at every tick for as long as `owner` lives.
    static QMetaObject::Connection follow(QObject *owner, std::function<void()> rewrite);
    // Writes `text()` into `label` now, at every tick while the label is visible, and as it is shown again,
    // for as long as the label lives. The label is written only when its text changes, so a selection in it
    // and its place in the layout stay.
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
