// The clip editor's state and every operation on it, without widgets: one clip's unsaved edit with undo and
// redo, the selected words, the keys, the player it drives and the one cut request that applies the edit.
// The editor's views show this state and call these operations; only the store reaches the engine.
#pragma once

#include "EngineClient.h"
#include "Views/Stage/StageAutoEdits.h"
#include "Views/Stage/StageDraft.h"
#include "Views/Stage/StageJumps.h"
#include "Views/Stage/StagePlayer.h"
#include "Views/Stage/StageTabs.h"
#include "Views/Stage/StageTiming.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace tavo {

class AppModel;

// A ready-made starting state: the editor then loads nothing itself.
struct StagePreview {
    QList<TranscriptWord> words;
    double time = 0; // the player's starting time
    std::optional<WordRange> selection;
    StageTab tab = StageTab::words;
    std::function<void(StageDraft &)> adjust; // applied to the fresh unsaved edit
};

// One key press as the editor's key-handling area receives it.
struct StageKey {
    int key = 0; // Qt::Key
    Qt::KeyboardModifiers modifiers;
    QString text; // the typed characters
    bool textFieldFocused = false;
};

class ClipEditorModel : public QObject {
    Q_OBJECT

public:
    ClipEditorModel(AppModel &store, QString clipId, StagePlayer &player,
                    std::optional<StagePreview> preview = {}, QObject *parent = nullptr);
    ~ClipEditorModel() override;

    static constexpr int kHistoryLimit = 80;

    const QString &clipId() const { return m_clipId; }
    // The store's copy of the clip; none once it is gone.
    std::optional<Clip> clip() const;

    // ---- state
    const std::optional<QList<TranscriptWord>> &words() const { return m_words; }
    bool loading() const { return m_loading; }
    const StageDraft &base() const { return m_base; }
    const StageDraft &draft() const { return m_draft; }
    const QList<StageDraft> &history() const { return m_history; }
    const QList<StageDraft> &future() const { return m_future; }
    // The selected words; none when they are not all among the loaded words.
    std::optional<WordRange> selection() const;
    bool fixing() const { return m_fixing; }
    const QString &fixText() const { return m_fixText; }
    StageTab tab() const { return m_tab; }
    std::optional<qsizetype> reveal() const { return m_reveal; }
    std::optional<qsizetype> jump() const { return m_jump; }
    const std::optional<QString> &notice() const { return m_notice; }
    bool focused() const { return m_focused; }

    // Pending changes: the fields in which the unsaved edit differs from the applied one.
    int changes() const { return m_draft.changes(m_base); }

    // ---- for the stage's views
    void setSelection(std::optional<WordRange> value);
    void setReveal(std::optional<qsizetype> value);
    void setJump(std::optional<qsizetype> value);
    void setTab(StageTab value);
    void setFocused(bool value);
    void setFixing(bool value);
    void setFixText(QString value);
    // Replaces the unsaved edit; a panel calls `record()` first.
    void setDraft(StageDraft value);

    // ---- opening and loading
    // Takes the clip's edit as both the applied and the unsaved one (with the preview's adjustment), gives
    // the player its word look-up and loads the words. Afterwards each change of the clip's status loads them
    // again, and each change of the clip's edit is taken as both again while there is no unsaved change.
    void open();
    void loadWords();

    // ---- edits
    void record();
    void undo();
    void redo();
    void setStart();
    void setEnd();
    void setTeaser();
    void toggleCut();
    void restoreCut(qsizetype index);
    void putBack(const StageJump &jump);
    void toggleKeep(const StageAutoEdit &edit);
    void removeColdOpen();
    void toggleStar();
    void beginFix();
    void applyFix();
    // Sends the unsaved edit as one cut request and takes it as applied at once; a refused request gives the
    // changes back.
    void apply(const Clip &clip);
    void decide(const QString &review);
    void say(const QString &text);
    void setNoticeDuration(int ms) { m_noticeMs = ms; }

    bool tightened(const Clip &clip) const;
    StageAutoEdits removed(const Clip &clip) const;
    // The timing of the applied edit and the clip's render, used for every seek and the word look-up.
    StageTiming timing() const;

    // ---- keys, selection and playback
    // Handled or not; a press with Ctrl, Alt or Meta held, while a text field is being edited, or while a
    // tab made for typing is open, is not.
    bool key(const StageKey &press);
    // The command shortcuts: Apply (only when there is something to apply and the clip is not busy) and the
    // tab digits (Visuals only when the edit has pictures).
    void applyCommand();
    void showTab(StageTab tab);
    void move(int step, bool extend);
    void tap(qsizetype index, bool shiftHeld);
    std::optional<TimeSpan> selectionSpan() const;
    void locate();
    void playColdOpen();
    void selectTeaser();
    // Plays from 1.2 s before the jump.
    void playAcross(const StageJump &jump);

    // A clip with a rendered file that waits for or is in a new render.
    static bool busy(const Clip &clip);

Q_SIGNALS:
    void wordsChanged();
    void loadingChanged();
    void baseChanged();
    void draftChanged();
    void historyChanged();
    void futureChanged();
    void selectionChanged();
    void fixingChanged();
    void fixTextChanged();
    void tabChanged();
    void revealChanged();
    void jumpChanged();
    void noticeChanged();
    void focusedChanged();

private:
    template <class T> void assign(T &field, T value, void (ClipEditorModel::*changed)())
    {
        if (field == value)
            return;
        field = std::move(value);
        Q_EMIT(this->*changed)();
    }
    void setWords(std::optional<QList<TranscriptWord>> value);
    void setLoading(bool value) { assign(m_loading, value, &ClipEditorModel::loadingChanged); }
    void setBase(StageDraft value) { assign(m_base, std::move(value), &ClipEditorModel::baseChanged); }
    void setHistory(QList<StageDraft> value)
    {
        assign(m_history, std::move(value), &ClipEditorModel::historyChanged);
    }
    void setFuture(QList<StageDraft> value)
    {
        assign(m_future, std::move(value), &ClipEditorModel::futureChanged);
    }
    void setNotice(std::optional<QString> value)
    {
        assign(m_notice, std::move(value), &ClipEditorModel::noticeChanged);
    }
    void clipsChanged();
    // The selected words, when the words are loaded and hold them all.
    std::optional<QList<TranscriptWord>> selectedWords() const;
    bool insideClip(const TranscriptWord &word) const;
    static QCoro::Task<void> fetchWords(QPointer<ClipEditorModel> self, QPointer<AppModel> store, quint64 run,
                                        EngineCancelToken cancel, Clip clip);

    AppModel &m_store;
    QString m_clipId;
    StagePlayer &m_player;
    std::optional<StagePreview> m_preview;

    std::optional<QList<TranscriptWord>> m_words;
    bool m_loading = true;
    StageDraft m_base;
    StageDraft m_draft;
    QList<StageDraft> m_history;
    QList<StageDraft> m_future;
    std::optional<WordRange> m_selection;
    bool m_fixing = false;
    QString m_fixText;
    StageTab m_tab = StageTab::words;
    std::optional<qsizetype> m_reveal;
    std::optional<qsizetype> m_jump;
    std::optional<QString> m_notice;
    bool m_focused = false;

    int m_noticeMs = 3500;
    // Cancels the words request in flight once its answer is moot: a request kept its engine client, and with
    // it the connection, until the engine answered, long after the editor had closed.
    EngineCancelToken m_wordsCancel;
    quint64 m_wordsRun = 0;          // the latest words request; earlier answers are dropped
    quint64 m_appliedAt = 0;         // the words request that was the latest when an edit was last applied
    std::optional<QString> m_status; // the clip's status the words were last asked for
    StageDraft m_clipEdit;           // the clip's own edit as last seen
};

} // namespace tavo
