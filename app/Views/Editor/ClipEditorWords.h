// The clip editor's Words tab: the cold-open card, a note when the automatic edits were worked out from the
// words, and the transcript with the floating action bar; a spinner while the words load, and a way to get
// the words for a clip made before word editing. Every change goes through the editor's model.
#pragma once

#include "Records/Clip.h"
#include "Views/Stage/StageAutoEdits.h"

#include <QWidget>

class QPushButton;

namespace tavo {

class AppModel;
class ClipEditorModel;
class EmptyState;
class StageActionBar;
class StageColdOpen;
class StagePlayback;
class StageTranscript;

class ClipEditorWords : public QWidget {
    Q_OBJECT
public:
    ClipEditorWords(AppModel &store, ClipEditorModel &model, StagePlayback &playback,
                    QWidget *parent = nullptr);

    // Shows the model's state for the clip as the store holds it now.
    void refresh(const Clip &clip, const StageAutoEdits &removed, bool compact);

    StageColdOpen *coldOpen() const { return m_coldOpen; }
    QWidget *guessNote() const { return m_guess; }
    QPushButton *renderAgainButton() const { return m_renderAgain; }
    StageTranscript *transcript() const { return m_transcript; }
    StageActionBar *actionBar() const { return m_bar; }
    QWidget *spinner() const { return m_spinner; }
    EmptyState *noWords() const { return m_noWords; }

Q_SIGNALS:
    // The popover or a field gave the keys up: the sheet takes them again.
    void keyboardReturned();

private:
    // "Render Again" and "Get the Words": a render without changes, only for a ready clip with a file.
    void renderAgain();

    AppModel &m_store;
    ClipEditorModel &m_model;
    StagePlayback &m_playback;
    Clip m_clip;
    QWidget *m_coldOpenHolder;
    StageColdOpen *m_coldOpen;
    QWidget *m_guess;
    QPushButton *m_renderAgain;
    StageTranscript *m_transcript;
    StageActionBar *m_bar;
    QWidget *m_spinner;
    EmptyState *m_noWords;
};

} // namespace tavo
