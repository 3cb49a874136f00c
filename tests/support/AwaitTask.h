// Blocks a test on a coroutine: runs the event loop until the task has finished and returns its result. A
// generous guard ends the wait for a task that hangs, and the test stops there.
#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <optional>

namespace testsupport {

template <class T> QCoro::Task<> collectInto(QCoro::Task<T> task, std::optional<T> *out, QEventLoop *loop)
{
    out->emplace(co_await std::move(task));
    loop->quit();
}

template <class T> T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds guardTime)
{
    std::optional<T> out;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(guardTime);
    auto runner = collectInto(std::move(task), &out, &loop);
    if (!out)
        loop.exec();
    if (!out)
        qFatal("an engine request did not finish");
    return std::move(*out);
}

} // namespace testsupport
