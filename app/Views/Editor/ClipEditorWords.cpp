/*
 * Builds the word pane once and from then on only shows, hides and fills its parts. The
 * constructor creates the widgets and wires the signals in both directions: what the user does
 * goes to the model, and what the model and the playback report comes back to the transcript, the
 * card and the bar. refresh() then copies the whole state of one clip into these widgets, and has
 * to run before anything on show is meaningful. Playback and fix changes take the short way
 * through their own signals, without a full refresh.
 */
#include "ClipEditorWords.h"

#include "AppModel.h"
#include "ClipEditorModel.h"
#include "ClipEditorRules.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/Spinner.h"
#include "Views/Stage/StageActionBar.h"
#include "Views/Stage/StagePlayback.h"
#include "Views/Stage/StageStyle.h"
#include "Views/Stage/StageTabStrip.h"
#include "Views/Stage/StageTranscript.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

namespace {

// `content` padded 12 points on the leading, trailing and top sides.
QWidget *padded(QWidget *content, QWidget *parent)
{
    // Adding the content to this layout makes the holder its parent. Callers hide the holder, not
    // the content, so that the 12-point margins go away with it.
    auto *holder = new QWidget(parent);
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(12, 12, 12, 0);
    box->addWidget(content);
    return holder;
}

} // namespace

ClipEditorWords::ClipEditorWords(AppModel &store, ClipEditorModel &model, StagePlayback &playback,
                                 QWidget *parent)
    : QWidget(parent), m_store(store), m_model(model), m_playback(playback)
{
    setObjectName(QStringLiteral("wordsPane"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_coldOpen = new StageColdOpen(this);
    m_coldOpenHolder = padded(m_coldOpen, this);
    column->addWidget(m_coldOpenHolder);

    // The note over guessed automatic edits.
    auto *note = new QWidget(this);
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(8);
    noteRow->addWidget(new SymbolView(QStringLiteral("info.circle"), 11, StageStyle::faint, note), 0,
                       Qt::AlignTop);
    auto *noteText =
        new ThemedLabel(QStringLiteral("Worked out from the words, not from the render: this clip kept "
                                       "no record of what came out."),
                        StageType::caption(), StageStyle::faint, note);
    noteText->setWordWrap(true);
    noteRow->addWidget(noteText, 1);
    m_renderAgain = linkButton(new QPushButton(QStringLiteral("Render Again"), note));
    // Without focus a click leaves the keyboard where it was. With auto-default off, Return in a
    // dialog does not press this button.
    m_renderAgain->setFocusPolicy(Qt::NoFocus);
    m_renderAgain->setAutoDefault(false);
    m_renderAgain->setToolTip(
        QStringLiteral("Renders this clip again, which fills in what came out. Free; no model call."));
    noteRow->addWidget(m_renderAgain, 0, Qt::AlignTop);
    m_guess = padded(note, this);
    column->addWidget(m_guess);

    m_transcript = new StageTranscript(this);
    // The editor's keys walk the words and the view follows them: the transcript is no stop of its own for
    // Tab, where it would hold the keyboard and show nothing of it.
    m_transcript->setFocusPolicy(Qt::NoFocus);
    m_bar = new StageActionBar;
    m_transcript->setBar(m_bar);
    // The transcript, the spinner and the empty state share the remaining height with the same
    // stretch. refresh() shows exactly one of the three, so that one fills the space.
    column->addWidget(m_transcript, 1);

    m_spinner = new QWidget(this);
    auto *spinnerBox = new QVBoxLayout(m_spinner);
    spinnerBox->addWidget(new Spinner(16, m_spinner), 0, Qt::AlignCenter);
    column->addWidget(m_spinner, 1);

    m_noWords = new EmptyState(
        QStringLiteral("text.word.spacing"), QStringLiteral("This clip was made before word editing"),
        QStringLiteral("Render it once more to see its words. It's free and takes about a minute."),
        EmptyState::Action{QStringLiteral("Get the Words"), [this] { renderAgain(); }}, this);
    if (m_noWords->actionButton()) {
        m_noWords->actionButton()->setFocusPolicy(Qt::NoFocus);
        m_noWords->actionButton()->setAutoDefault(false);
    }
    column->addWidget(m_noWords, 1);

    connect(m_renderAgain, &QPushButton::clicked, this, &ClipEditorWords::renderAgain);

    // The transcript reports; the model decides.
    connect(m_transcript, &StageTranscript::tapped, &m_model, [this](qsizetype i) {
        // The signal carries only the word's index, so Shift is read from the application as the
        // tap arrives.
        m_model.tap(i, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    connect(m_transcript, &StageTranscript::cleared, &m_model,
            [this] { m_model.setSelection(std::nullopt); });
    connect(m_transcript, &StageTranscript::selectionDragged, &m_model,
            [this](WordRange range) { m_model.setSelection(range); });
    connect(m_transcript, &StageTranscript::restoreRequested, &m_model, &ClipEditorModel::restoreCut);
    connect(m_transcript, &StageTranscript::keepRequested, &m_model, &ClipEditorModel::toggleKeep);
    // A reveal is a one-time request: once the transcript has served it, the model's copy is
    // emptied instead of staying behind as an open request.
    connect(m_transcript, &StageTranscript::revealServed, &m_model,
            [this] { m_model.setReveal(std::nullopt); });
    connect(&m_model, &ClipEditorModel::revealChanged, this,
            [this] { m_transcript->setReveal(m_model.reveal()); });
    // Moves the spoken word along during playback without touching the words, the draft or the
    // paragraphs.
    connect(&m_playback, &StagePlayback::wordChanged, this,
            [this] { m_transcript->setCurrent(m_playback.word()); });
    // Both signals lead to the same update because the card needs both values. While the main part
    // of the clip plays, the transcript follows but the card shows as not playing; the card needs
    // playing and teaser together.
    for (auto changed : {&StagePlayback::playingChanged, &StagePlayback::inTeaserChanged})
        connect(&m_playback, changed, this, [this] {
            m_transcript->setFollowing(m_playback.isPlaying());
            m_coldOpen->setPlaying(m_playback.isPlaying() && m_playback.inTeaser());
        });

    connect(m_coldOpen, &StageColdOpen::playRequested, &m_model, &ClipEditorModel::playColdOpen);
    connect(m_coldOpen, &StageColdOpen::showRequested, &m_model, &ClipEditorModel::selectTeaser);
    connect(m_coldOpen, &StageColdOpen::removeRequested, &m_model, &ClipEditorModel::removeColdOpen);

    // The action bar and its fix popover.
    connect(m_bar, &StageActionBar::actionTriggered, &m_model, [this](StageActionBar::Action action) {
        // There is no default branch, so a compiler that checks enum switches can point out an
        // action added later and not handled here.
        switch (action) {
        case StageActionBar::Action::cut:
            m_model.toggleCut();
            break;
        case StageActionBar::Action::start:
            m_model.setStart();
            break;
        case StageActionBar::Action::end:
            m_model.setEnd();
            break;
        case StageActionBar::Action::coldOpen:
            m_model.setTeaser();
            break;
        case StageActionBar::Action::standOut:
            m_model.toggleStar();
            break;
        case StageActionBar::Action::fix:
            m_model.beginFix();
            break;
        }
    });
    connect(m_bar, &StageActionBar::saveFix, &m_model, &ClipEditorModel::applyFix);
    connect(m_bar, &StageActionBar::fixTextEdited, &m_model, &ClipEditorModel::setFixText);
    // The signal is emitted here directly, so the keys go back on a dismissal whether or not
    // setFixing() reports a change.
    connect(m_bar, &StageActionBar::fixingDismissed, this, [this] {
        m_model.setFixing(false);
        Q_EMIT keyboardReturned();
    });
    // Typed text goes to the model through fixTextEdited, and the model's text comes back here, so
    // the field shows what the model holds.
    connect(&m_model, &ClipEditorModel::fixTextChanged, m_bar,
            [this] { m_bar->setFixText(m_model.fixText()); });
    connect(&m_model, &ClipEditorModel::fixingChanged, m_bar, [this] {
        // The text goes in before the fixing state, so the popover does not open on the text of an
        // earlier fix.
        m_bar->setFixText(m_model.fixText());
        m_bar->setFixing(m_model.fixing());
        if (!m_model.fixing())
            Q_EMIT keyboardReturned();
    });
}

void ClipEditorWords::renderAgain()
{
    // Tests the clip of the last refresh() again at the moment of the click. Only the "Render
    // Again" button is disabled by refresh(); for "Get the Words" this test is what holds back a
    // clip that cannot be rendered.
    if (ClipEditorRules::canRerender(m_clip))
        m_store.cut(m_clip, ClipEditorRules::refreshBody());
}

void ClipEditorWords::refresh(const Clip &clip, const StageAutoEdits &removed, bool compact)
{
    // A copy is kept because renderAgain() runs later, from a click, when the caller's reference
    // may be gone.
    m_clip = clip;
    const std::optional<QList<TranscriptWord>> &loaded = m_model.words();
    // Words that are not loaded and a loaded but empty list both become an empty list here.
    // `loaded` still tells them apart for the card below.
    const QList<TranscriptWord> words = loaded.value_or(QList<TranscriptWord>{});
    const StageDraft &draft = m_model.draft();

    // A teaser is a pair of start and end; a list of another size counts as no cold open. The
    // words must be loaded too, since the card's line is taken from them.
    const bool coldOpen = draft.teaser.size() == 2 && loaded.has_value();
    m_coldOpenHolder->setVisible(coldOpen);
    if (coldOpen) {
        m_coldOpen->setLine(ClipEditorRules::teaserText(draft, words));
        // A teaser from 12.5 to 15.0 gives 2.5; an end before the start gives 0 instead of a
        // negative length.
        m_coldOpen->setLength(std::max(draft.teaser[1] - draft.teaser[0], 0.0));
        // Pending means that the draft's teaser differs from the one in the model's base.
        m_coldOpen->setPending(draft.teaser != m_model.base().teaser);
        m_coldOpen->setPlaying(m_playback.isPlaying() && m_playback.inTeaser());
    }

    const bool hasWords = !words.isEmpty();
    m_guess->setVisible(hasWords && removed.guessed);
    m_renderAgain->setEnabled(ClipEditorRules::canRerender(clip));
    m_transcript->setVisible(hasWords);
    m_spinner->setVisible(!hasWords && m_model.loading());
    m_noWords->setVisible(!hasWords && !m_model.loading());
    // The hidden transcript and the bar keep their former contents; they are filled again by the
    // next refresh that has words.
    if (!hasWords)
        return;

    m_transcript->setWords(words);
    m_transcript->setRemoved(removed);
    m_transcript->setDraft(draft);
    // The paragraphs are worked out from the same words, edits and draft that were just set, so
    // everything the transcript holds describes one state.
    m_transcript->setParagraphs(draft.paragraphs(words, removed));
    m_transcript->setSelection(m_model.selection());
    m_transcript->setCurrent(m_playback.word());
    m_transcript->setFollowing(m_playback.isPlaying());
    const ClipEditorRules::BarFlags flags = ClipEditorRules::barFlags(draft, words, m_model.selection());
    m_bar->setFlags(flags.isCut, flags.starred, flags.single);
    m_bar->setCompact(compact);
}

} // namespace tavo
