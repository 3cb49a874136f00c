// A player for the editor model's tests: it records what it is told and reports what the test sets.
#pragma once

#include "Views/Editor/ClipEditorModel.h"

#include <QList>
#include <QPair>

namespace {

// Records the commands; the test sets what it reports.
class FakePlayer : public tavo::StagePlayer {
public:
    double time() const override { return m_time; }
    double duration() const override { return 0; }
    bool isPlaying() const override { return playing; }
    std::optional<qsizetype> word() const override { return current; }
    bool inTeaser() const override { return teaser; }
    void setLocate(Locate value) override { locate = std::move(value); }
    void relocate() override { ++relocations; }
    void seek(double t, bool play) override
    {
        m_time = t;
        seeks.append({t, play});
        playing = playing || play;
    }
    void toggle() override
    {
        ++toggles;
        playing = !playing;
    }

    bool playing = false;
    bool teaser = false;
    std::optional<qsizetype> current;
    Locate locate;
    int relocations = 0;
    int toggles = 0;
    QList<QPair<double, bool>> seeks;

private:
    double m_time = 0;
};

} // namespace
