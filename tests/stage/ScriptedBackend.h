// A player backend whose readings the test sets and whose commands it records.
#pragma once

#include "Views/Stage/StagePlayback.h"

#include <QList>

namespace {

class ScriptedBackend : public tavo::StagePlaybackBackend {
public:
    void setSource(const QUrl &url) override
    {
        sources.append(url);
        item = !url.isEmpty();
    }
    bool hasItem() const override { return item; }
    void play() override
    {
        ++plays;
        isRunning = true;
    }
    void pause() override
    {
        ++pauses;
        isRunning = false;
    }
    bool running() const override { return isRunning; }
    void seek(double seconds) override { seeks.append(seconds); }
    std::optional<double> position() const override { return now; }
    std::optional<double> duration() const override { return length; }
    // The player reports a change of its state or status.
    void report() { Q_EMIT changed(); }

    QList<QUrl> sources;
    QList<double> seeks;
    int plays = 0;
    int pauses = 0;
    bool item = false;
    bool isRunning = false;
    std::optional<double> now;
    std::optional<double> length;
};

} // namespace
