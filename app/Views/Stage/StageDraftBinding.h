// How a stage panel reaches the editor's unsaved edit: it reads the edit, asks for one undo step just before
// each change, writes the changed edit, and hears when the edit changed for any reason (its own write, undo,
// redo, another panel). A test hands a panel a binding that records these calls.
#pragma once

#include "Views/Stage/StageDraft.h"

#include <QObject>

#include <functional>

namespace tavo {

class ClipEditorModel;

class StageDraftBinding : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<StageDraft()> read;
        std::function<void()> record;
        std::function<void(StageDraft)> write;
    };

    explicit StageDraftBinding(Hooks hooks, QObject *parent = nullptr);
    // The editor's own edit: reads and writes go through the model, whose draft signal is `changed`.
    static StageDraftBinding *of(ClipEditorModel &editor, QObject *parent = nullptr);

    StageDraft draft() const;
    // One undo step, then the edit as `change` leaves it.
    void change(const std::function<void(StageDraft &)> &change);

Q_SIGNALS:
    void changed();

private:
    Hooks m_hooks;
};

} // namespace tavo
