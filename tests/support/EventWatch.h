// Runs a check each time a widget is about to handle an event of one type: what a frame showed, say, read
// in each Paint event rather than at some moment between them.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace testsupport {

class EventWatch : public QObject {
public:
    EventWatch(QObject *watched, QEvent::Type type, std::function<void()> seen)
        : m_type(type), m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

} // namespace testsupport
