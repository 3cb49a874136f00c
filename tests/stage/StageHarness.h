// The stage's views wired to the clip editor's model as the editor sheet wires them: values flow in through
// setters whenever the model changes, and the views' signals call the model's operations.
#pragma once

#include "AppModel.h"
#include "Views/Editor/ClipEditorModel.h"
#include "Views/Stage/StagePlayback.h"
#include "Views/Stage/StageTabStrip.h"
#include "Views/Stage/StageTimeline.h"
#include "Views/Stage/StageTranscript.h"

#include <QGuiApplication>
#include <QVBoxLayout>

namespace stagetest {

// Builds a small window with the cold open, tabs, transcript and timeline, and keeps it in step
// with a model and a player it only refers to, so both must outlive it. Model changes run
// refresh(), which pushes the whole state into the views; view signals go back into the model and
// reach the screen through its next change signal. open() comes first, since load() and refresh()
// do nothing until the model has a clip. The views are raw pointers because the window's layout
// makes them its children, and they are deleted with it.
struct StageHarness {
    tavo::ClipEditorModel &model;
    tavo::StagePlayback &playback;
    QWidget window;
    tavo::StageColdOpen *coldOpen = new tavo::StageColdOpen;
    tavo::StageTranscript *transcript = new tavo::StageTranscript;
    tavo::StageTimeline *timeline = new tavo::StageTimeline;
    tavo::StageTabs *tabs = new tavo::StageTabs;
    // Identity of the video last handed to the player; empty until the first load, which load()
    // uses to tell a first load from a reload.
    std::optional<QString> key;

    // Only lays out and connects; nothing is loaded or shown before open().
    StageHarness(tavo::AppModel &store, tavo::ClipEditorModel &editor, tavo::StagePlayback &player)
        : model(editor), playback(player)
    {
        using namespace tavo;
        auto *column = new QVBoxLayout(&window);
        column->addWidget(tabs);
        column->addWidget(coldOpen);
        // Stretch 1 gives the transcript the spare height; the other views have no stretch.
        column->addWidget(transcript, 1);
        column->addWidget(timeline);
        window.resize(520, 760);
        timeline->setPlayback(&playback);

        // The loop needs signals of one signature, as their pointers share one deduced type.
        // Revealing is left out and pushed alone, so a reveal does not rebuild every view.
        for (auto changed : {&ClipEditorModel::wordsChanged, &ClipEditorModel::baseChanged,
                             &ClipEditorModel::draftChanged, &ClipEditorModel::selectionChanged,
                             &ClipEditorModel::jumpChanged, &ClipEditorModel::tabChanged})
            QObject::connect(&model, changed, &window, [this] { refresh(); });
        QObject::connect(&model, &ClipEditorModel::revealChanged, &window,
                         [this] { transcript->setReveal(model.reveal()); });
        // The store may signal for any clip; load() compares keys and returns early when this
        // clip's video is the same.
        QObject::connect(&store, &AppModel::allClipsChanged, &window, [this] { load(); });
        QObject::connect(&playback, &StagePlayback::wordChanged, &window,
                         [this] { transcript->setCurrent(playback.word()); });
        // The cold open shows as playing only while the player runs and is inside the teaser, so a
        // change of either must recompute both.
        for (auto changed : {&StagePlayback::playingChanged, &StagePlayback::inTeaserChanged})
            QObject::connect(&playback, changed, &window, [this] {
                transcript->setFollowing(playback.isPlaying());
                coldOpen->setPlaying(playback.isPlaying() && playback.inTeaser());
            });

        // Shift is read when the tap arrives and passed as the second argument of tap().
        QObject::connect(transcript, &StageTranscript::tapped, &model, [this](qsizetype i) {
            model.tap(i, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
        });
        QObject::connect(transcript, &StageTranscript::cleared, &model,
                         [this] { model.setSelection(std::nullopt); });
        QObject::connect(transcript, &StageTranscript::selectionDragged, &model,
                         [this](WordRange range) { model.setSelection(range); });
        QObject::connect(transcript, &StageTranscript::restoreRequested, &model,
                         &ClipEditorModel::restoreCut);
        QObject::connect(transcript, &StageTranscript::keepRequested, &model, &ClipEditorModel::toggleKeep);
        // Clearing the request once the transcript has served it makes a reveal a one-time event.
        QObject::connect(transcript, &StageTranscript::revealServed, &model,
                         [this] { model.setReveal(std::nullopt); });
        QObject::connect(timeline, &StageTimeline::pickChanged, &model, &ClipEditorModel::setJump);
        QObject::connect(timeline, &StageTimeline::playAcross, &model, &ClipEditorModel::playAcross);
        QObject::connect(timeline, &StageTimeline::putBack, &model, &ClipEditorModel::putBack);
        QObject::connect(coldOpen, &StageColdOpen::playRequested, &model, &ClipEditorModel::playColdOpen);
        QObject::connect(coldOpen, &StageColdOpen::showRequested, &model, &ClipEditorModel::selectTeaser);
        QObject::connect(coldOpen, &StageColdOpen::removeRequested, &model, &ClipEditorModel::removeColdOpen);
        QObject::connect(tabs, &StageTabs::tabChosen, &model, &ClipEditorModel::setTab);
    }

    // Opens the editor on its clip: the edit, the player and the words.
    void open()
    {
        // The model opens first because load() reads its clip. load() refreshes only for a new
        // key, so the refresh after it covers an unchanged one.
        model.open();
        load();
        refresh();
        window.show();
    }

    // Loads the clip's video again when its file, status or length changed, and relocates.
    void load()
    {
        const std::optional<tavo::Clip> clip = model.clip();
        if (!clip)
            return;
        const QString path = clip->path.value_or(QString());
        // 17 significant digits identify a double exactly, so even the smallest change of length
        // gives a new key.
        const QString next = path + u'|' + clip->status + u'|' + QString::number(clip->durationS, 'g', 17);
        if (key == next)
            return;
        // Must be read before the key is set. A picked jump survives the first load but is dropped
        // on a reload.
        const bool first = !key.has_value();
        key = next;
        // A clip without a path loads no URL at all rather than one made from an empty path.
        playback.load(clip->path ? std::optional<QUrl>(QUrl::fromLocalFile(path)) : std::nullopt, next);
        model.locate();
        if (!first)
            model.setJump(std::nullopt);
        refresh();
    }

    // Takes one snapshot of words, draft and removals and hands the same values to each view, so
    // paragraphs, jumps and marks agree. Without a clip the views keep what they had.
    void refresh()
    {
        using namespace tavo;
        const std::optional<Clip> clip = model.clip();
        if (!clip)
            return;
        const QList<TranscriptWord> words = model.words().value_or(QList<TranscriptWord>{});
        const StageDraft &draft = model.draft();
        const StageAutoEdits removed = model.removed(*clip);
        transcript->setWords(words);
        transcript->setRemoved(removed);
        transcript->setDraft(draft);
        transcript->setParagraphs(draft.paragraphs(words, removed));
        transcript->setSelection(model.selection());
        timeline->setDraft(draft);
        timeline->setTiming(model.timing());
        timeline->setWords(words);
        timeline->setSelection(model.selectionSpan());
        timeline->setRemoved(removed);
        timeline->setJumps(StageJumps::list(draft, removed));
        timeline->setPicked(model.jump());
        tabs->setTab(model.tab());
        tabs->setVisuals(int(draft.inserts.size()));
        tabs->setVisualsReason(draft.inserts.isEmpty()
                                   ? std::optional<QString>(QStringLiteral(
                                         "Nothing nameable in this clip, so there are no pictures to show."))
                                   : std::nullopt);
        // A teaser counts only as a pair of start and end, and only once words exist to build its
        // line from.
        const bool hasColdOpen = draft.teaser.size() == 2 && model.words();
        coldOpen->setVisible(hasColdOpen);
        if (hasColdOpen) {
            QStringList line;
            for (const TranscriptWord &word : words) {
                // A word belongs to the line when its midpoint lies in the teaser, both ends
                // included, so a word merely touching an edge is left out.
                const double m = midpoint(word);
                if (draft.teaser[0] <= m && m <= draft.teaser[1])
                    line.append(word.w);
            }
            coldOpen->setLine(line.join(u' '));
            // A pair whose end lies before its start shows a length of 0 instead of a negative
            // one.
            coldOpen->setLength(std::max(draft.teaser[1] - draft.teaser[0], 0.0));
            // Pending means that the draft's teaser differs from the one in the model's base.
            coldOpen->setPending(draft.teaser != model.base().teaser);
        }
    }
};

} // namespace stagetest
