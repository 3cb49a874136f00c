/*
 * Holds the unsaved edit of one clip as a draft beside a base, the edit taken as applied, and
 * turns keys, taps and buttons into changes to that draft. An edit starts from the selected
 * transcript words, calls record() to keep the old draft for undo, then sets a changed copy, so a
 * differing draft and base mean unsaved changes. open() fills both from the stored clip and starts
 * loading the words; later changes in the store arrive through clipsChanged(). apply() sends the
 * difference and moves the base forward at once. The player receives a lookup from video time to
 * word, built from the base and the words by locate().
 */
#include "ClipEditorModel.h"

#include "AppModel.h"
#include "Common/Graphemes.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace tavo {

// A preview supplies words, selection and tab here, straight into the members, and loadWords()
// then never asks the store. The draft and base are not filled from the clip until open().
ClipEditorModel::ClipEditorModel(AppModel &store, QString clipId, StagePlayer &player,
                                 std::optional<StagePreview> preview, QObject *parent)
    : QObject(parent), m_store(store), m_clipId(std::move(clipId)), m_player(player),
      m_preview(std::move(preview))
{
    if (m_preview) {
        m_words = m_preview->words;
        m_loading = false;
        m_selection = m_preview->selection;
        m_tab = m_preview->tab;
    }
    connect(&m_store, &AppModel::allClipsChanged, this, &ClipEditorModel::clipsChanged);
}

ClipEditorModel::~ClipEditorModel()
{
    // The pending request is told to stop; an answer that still arrives finds its QPointer to this
    // model null and ends there.
    m_wordsCancel.cancel();
}

// Looked up by id at each call and returned as a copy, so callers see the store's current state
// and must handle a clip that has left the list.
std::optional<Clip> ClipEditorModel::clip() const
{
    for (const Clip &clip : m_store.allClips()) {
        if (clip.id == m_clipId)
            return clip;
    }
    return std::nullopt;
}

std::optional<WordRange> ClipEditorModel::selection() const
{
    // The stored range is checked against the current words at each read, because tap() stores the
    // index it is given unchecked. Whatever comes out of here can index m_words without another
    // test.
    if (!m_selection || !m_words)
        return std::nullopt;
    if (m_selection->lo < 0 || m_selection->lo > m_selection->hi || m_selection->hi >= m_words->size())
        return std::nullopt;
    return m_selection;
}

std::optional<QList<TranscriptWord>> ClipEditorModel::selectedWords() const
{
    const std::optional<WordRange> range = selection();
    if (!range)
        return std::nullopt;
    // Both ends of a range are included, hence the + 1: the range 3 to 5 yields three words.
    return m_words->mid(range->lo, range->hi - range->lo + 1);
}

bool ClipEditorModel::insideClip(const TranscriptWord &word) const
{
    // A word belongs to the side its middle is on, so one that straddles the clip's edge is never
    // half inside. With a start of 10.0, a word from 9.8 to 10.4 has its middle at 10.1 and counts
    // as inside.
    const double m = midpoint(word);
    return m_draft.start <= m && m <= m_draft.end;
}

void ClipEditorModel::setSelection(std::optional<WordRange> value)
{
    assign(m_selection, value, &ClipEditorModel::selectionChanged);
}

void ClipEditorModel::setReveal(std::optional<qsizetype> value)
{
    assign(m_reveal, value, &ClipEditorModel::revealChanged);
}

void ClipEditorModel::setJump(std::optional<qsizetype> value)
{
    assign(m_jump, value, &ClipEditorModel::jumpChanged);
}

void ClipEditorModel::setTab(StageTab value)
{
    assign(m_tab, value, &ClipEditorModel::tabChanged);
}

void ClipEditorModel::setFocused(bool value)
{
    assign(m_focused, value, &ClipEditorModel::focusedChanged);
}

void ClipEditorModel::setFixing(bool value)
{
    assign(m_fixing, value, &ClipEditorModel::fixingChanged);
}

void ClipEditorModel::setFixText(QString value)
{
    assign(m_fixText, std::move(value), &ClipEditorModel::fixTextChanged);
}

void ClipEditorModel::setDraft(StageDraft value)
{
    assign(m_draft, std::move(value), &ClipEditorModel::draftChanged);
}

void ClipEditorModel::setWords(std::optional<QList<TranscriptWord>> value)
{
    // A reload that brings the same words returns here and so leaves the user's selection alone.
    if (m_words == value)
        return;
    // Indices into another list name other words, or none at all.
    setSelection(std::nullopt);
    m_words = std::move(value);
    Q_EMIT wordsChanged();
    // The player's lookup works on a copy of the words, so it has to be built anew for the new
    // list.
    locate();
}

// ---- opening and loading

void ClipEditorModel::open()
{
    if (const std::optional<Clip> clip = this->clip()) {
        const StageDraft fresh(*clip);
        StageDraft adjusted = fresh;
        // Only the draft is adjusted, not the base, so what a preview changes shows up as unsaved
        // changes.
        if (m_preview && m_preview->adjust)
            m_preview->adjust(adjusted);
        setBase(fresh);
        setDraft(adjusted);
        setHistory({});
        setFuture({});
        // The status and edit seen now are what clipsChanged() compares with later, so the next
        // signal from the store reacts to real changes only.
        m_status = clip->status;
        m_clipEdit = fresh;
        locate();
    }
    // Runs for a missing clip too, since loadWords() is what ends the loading state in that case.
    loadWords();
}

void ClipEditorModel::clipsChanged()
{
    // A clip that has left the store leaves the draft, words and history as they are.
    const std::optional<Clip> clip = this->clip();
    if (!clip)
        return;
    // The clip's own edit can change without a new render (a kept version restored): what the editor shows
    // and what the next Apply is measured against follow it, unless the user has changes of their own.
    const StageDraft edit(*clip);
    if (edit != m_clipEdit) {
        m_clipEdit = edit;
        if (m_draft == m_base) {
            setBase(edit);
            setDraft(edit);
            setHistory({});
            setFuture({});
            locate();
        }
    }
    if (clip->status == m_status)
        return;
    // Words are asked for again only when the status changes; the signal covers all clips, and
    // other changes would otherwise start a request each time.
    m_status = clip->status;
    loadWords();
}

void ClipEditorModel::loadWords()
{
    // A preview's words are final: no request may replace them.
    if (m_preview)
        return;
    // A newer request, or a status that asks for none, makes any earlier answer moot.
    const quint64 run = ++m_wordsRun;
    m_wordsCancel.cancel();
    const std::optional<Clip> clip = this->clip();
    if (!clip) {
        setLoading(false);
        return;
    }
    // Words come for a ready clip only; one on its way to ready keeps the spinner until then.
    if (clip->status != u"ready")
        return;
    setLoading(true);
    // The old token has been cancelled, so the new request needs one of its own.
    m_wordsCancel = EngineCancelToken();
    // The task is not awaited; it runs on by itself and reports back through the model's setters.
    fetchWords(QPointer<ClipEditorModel>(this), QPointer<AppModel>(&m_store), run, m_wordsCancel, *clip);
}

// Everything is passed by value or as a QPointer, because the model, the store and the caller's
// clip may all be gone when the coroutine resumes after its wait.
QCoro::Task<void> ClipEditorModel::fetchWords(QPointer<ClipEditorModel> self, QPointer<AppModel> store,
                                              quint64 run, EngineCancelToken cancel, Clip clip)
{
    try {
        std::optional<QList<TranscriptWord>> words = co_await store->transcript(clip, std::move(cancel));
        // The run number tells the newest request from older ones: if request 5 has started since,
        // the answer to request 4 is dropped here, even when its cancellation came too late.
        if (!self || !store || self->m_wordsRun != run)
            co_return;
        self->setLoading(false);
        self->setWords(std::move(words));
        // No unsaved change: the render's recorded edit is the edit now. Not so for an answer asked before the
        // last Apply: its clip predates the applied edit, which would be shown undone until the next render.
        if (self->m_draft == self->m_base && run > self->m_appliedAt) {
            // If Apply is pressed while m_wordsRun is 4, m_appliedAt becomes 4: answer 4 brings
            // its words but leaves the edit alone, and answer 5 may replace it.
            const StageDraft fresh(clip);
            self->setBase(fresh);
            self->setDraft(fresh);
            self->setHistory({});
            self->setFuture({});
        }
    } catch (...) {
        // A failed request ends the spinner only if it is still the newest, or it would hide the
        // loading of its successor. The words already held stay.
        if (self && self->m_wordsRun == run)
            self->setLoading(false);
    }
}

// ---- history

void ClipEditorModel::record()
{
    // Must be called before the draft changes, as it stores the draft as it stands. Beyond
    // kHistoryLimit the oldest step drops out, and the redo list is emptied because its drafts
    // followed from a state the new edit leaves behind.
    QList<StageDraft> history = m_history;
    history.append(m_draft);
    if (history.size() > kHistoryLimit)
        history.removeFirst();
    setHistory(std::move(history));
    setFuture({});
}

// The current draft moves to the redo list and the newest history entry takes its place: with
// history A, B and draft C, the result is history A, draft B and redo C.
void ClipEditorModel::undo()
{
    if (m_history.isEmpty())
        return;
    QList<StageDraft> history = m_history;
    QList<StageDraft> future = m_future;
    StageDraft previous = history.takeLast();
    future.append(m_draft);
    setHistory(std::move(history));
    setFuture(std::move(future));
    setDraft(std::move(previous));
}

// The reverse of undo(). No limit is needed here, since undo and redo only shift drafts between
// the two lists and the history cannot outgrow the length record() left it with.
void ClipEditorModel::redo()
{
    if (m_future.isEmpty())
        return;
    QList<StageDraft> history = m_history;
    QList<StageDraft> future = m_future;
    StageDraft next = future.takeLast();
    history.append(m_draft);
    setHistory(std::move(history));
    setFuture(std::move(future));
    setDraft(std::move(next));
}

// ---- edits

void ClipEditorModel::setStart()
{
    const auto words = selectedWords();
    if (!words)
        return;
    // The clip starts 0.05 seconds ahead of the first word, but never before zero: a word at 12.40
    // gives 12.35, one at 0.03 gives 0.
    const double x = std::max(words->first().s - 0.05, 0.0);
    // The test comes before record(), so a refused edit leaves no step to undo. With an end at
    // 15.00, a start of 12.35 leaves 2.65 seconds and is refused.
    if (m_draft.end - x < 3) {
        say(QStringLiteral("A clip runs at least 3 seconds. Start it earlier."));
        return;
    }
    record();
    StageDraft draft = m_draft;
    draft.start = x;
    setDraft(std::move(draft));
    setSelection(std::nullopt);
}

void ClipEditorModel::setEnd()
{
    const auto words = selectedWords();
    if (!words)
        return;
    // The end leaves 0.25 seconds after the last word, and that tail counts towards the 3 seconds:
    // a word ending at 20.10 ends the clip at 20.35.
    const double x = words->last().e + 0.25;
    if (x - m_draft.start < 3) {
        say(QStringLiteral("A clip runs at least 3 seconds. End it later."));
        return;
    }
    record();
    StageDraft draft = m_draft;
    draft.end = x;
    setDraft(std::move(draft));
    setSelection(std::nullopt);
}

void ClipEditorModel::setTeaser()
{
    const auto words = selectedWords();
    if (!words)
        return;
    const double a = words->first().s;
    // The 0.15 second tail counts in both limits below. Words from 30.0 to 30.9 make 1.05 seconds
    // and pass, while words spanning 11.9 seconds make 12.05 and are refused.
    const double b = words->last().e + 0.15;
    if (b - a < 1) {
        say(QStringLiteral("A cold open needs at least a second. Select a few more words."));
        return;
    }
    if (b - a > 12) {
        say(QStringLiteral("A cold open is 12 seconds at most. Select a shorter line."));
        return;
    }
    record();
    StageDraft draft = m_draft;
    draft.teaser = {a, b};
    setDraft(std::move(draft));
    setSelection(std::nullopt);
}

// Cuts the selected words, or gives them back when the middle of every one already lies in a cut.
// A single uncut word in the selection is enough to cut the whole span.
void ClipEditorModel::toggleCut()
{
    const auto words = selectedWords();
    if (!words)
        return;
    const double g = words->first().s;
    const double h = words->last().e;
    record();
    StageDraft draft = m_draft;
    const bool allCut = std::all_of(words->begin(), words->end(),
                                    [&](const TranscriptWord &w) { return draft.isCut(midpoint(w)); });
    if (allCut) {
        QList<QList<double>> cuts;
        for (const QList<double> &cut : std::as_const(draft.cuts)) {
            // Only the selected span is taken out of an overlapping cut: a cut from 10 to 20 with
            // words from 13 to 15 selected becomes 10 to 13 and 15 to 20. Cuts that merely touch
            // the span stay whole.
            if (cut.size() == 2 && g < cut[1] && cut[0] < h) {
                // Remainders shorter than 0.05 seconds are dropped, so no sliver of a cut is left
                // beside a restored word.
                if (g - cut[0] >= 0.05)
                    cuts.append({cut[0], g});
                if (cut[1] - h >= 0.05)
                    cuts.append({h, cut[1]});
            } else {
                cuts.append(cut);
            }
        }
        draft.cuts = cuts;
    } else {
        QList<QList<double>> cuts{{g, h}};
        cuts.append(draft.cuts);
        draft.cuts = StageDraft::merged(cuts);
    }
    setDraft(std::move(draft));
    setSelection(std::nullopt);
}

void ClipEditorModel::restoreCut(qsizetype index)
{
    // An index that no longer names a cut is ignored before record(), so it adds no undo step.
    if (index < 0 || index >= m_draft.cuts.size())
        return;
    record();
    StageDraft draft = m_draft;
    draft.cuts.removeAt(index);
    setDraft(std::move(draft));
}

// Undoes what caused a jump in the playback: a cut in the draft is removed whole, while an
// automatic edit is toggled in the draft's kept edits.
void ClipEditorModel::putBack(const StageJump &jump)
{
    if (jump.cause.kind == StageJump::Cause::Kind::cut) {
        setJump(std::nullopt);
        restoreCut(jump.cause.cut);
        return;
    }
    toggleKeep(jump.cause.edit);
}

void ClipEditorModel::toggleKeep(const StageAutoEdit &edit)
{
    record();
    StageDraft draft = m_draft;
    draft.toggleKeep(edit);
    setDraft(std::move(draft));
}

void ClipEditorModel::removeColdOpen()
{
    // Without a cold open there is nothing to record, and undo gains no empty step.
    if (m_draft.teaser.isEmpty())
        return;
    record();
    StageDraft draft = m_draft;
    draft.teaser.clear();
    setDraft(std::move(draft));
}

// A star is a time in the draft's emphasis list, not a flag on a word. If every selected word has
// one, they are all removed; otherwise only the words without a star receive one.
void ClipEditorModel::toggleStar()
{
    const auto words = selectedWords();
    if (!words)
        return;
    record();
    StageDraft draft = m_draft;
    // The word's span is widened by 0.02 seconds on both sides to allow for small differences in
    // time: a word from 4.00 to 4.30 owns a star anywhere from 3.98 to 4.32.
    const auto marks = [](const TranscriptWord &w, double v) { return w.s - 0.02 <= v && v <= w.e + 0.02; };
    const auto starred = [&](const TranscriptWord &w) {
        return std::any_of(draft.emphasis.begin(), draft.emphasis.end(),
                           [&](double v) { return marks(w, v); });
    };
    if (std::all_of(words->begin(), words->end(), starred)) {
        draft.emphasis.removeIf([&](double v) {
            return std::any_of(words->begin(), words->end(),
                               [&](const TranscriptWord &w) { return marks(w, v); });
        });
    } else {
        // New stars are gathered apart from the list that starred() reads, so one just added
        // cannot make a close neighbour count as starred. The word from 4.00 to 4.30 gets its star
        // at 4.15.
        QList<double> added;
        for (const TranscriptWord &w : *words) {
            if (!starred(w))
                added.append(roundToMillisecond(midpoint(w)));
        }
        draft.emphasis.append(added);
        // Appended stars can lie earlier than existing ones, so the list is put back in time
        // order.
        std::sort(draft.emphasis.begin(), draft.emphasis.end());
    }
    setDraft(std::move(draft));
    setSelection(std::nullopt);
}

void ClipEditorModel::beginFix()
{
    const auto words = selectedWords();
    if (!words)
        return;
    // A fix is tied to the middle of a single word, so a longer selection has no one place to hold
    // it.
    if (words->size() > 1) {
        say(QStringLiteral("Fix one word at a time."));
        return;
    }
    const TranscriptWord &word = words->first();
    const std::optional<WordFix> fix = m_draft.fix(word);
    // An existing fix is offered for further editing; otherwise the field starts with the
    // transcript's word.
    setFixText(fix ? fix->text : word.w);
    setFixing(true);
}

void ClipEditorModel::applyFix()
{
    const auto words = selectedWords();
    // The selection can vanish while the field is open, for instance when new words arrive; the
    // field then closes without touching the draft.
    if (!words || m_words->isEmpty()) {
        setFixing(false);
        return;
    }
    const TranscriptWord &word = words->first();
    // Trims the ends and turns each run of white space, line breaks included, into one space.
    const QString text =
        m_fixText.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(u' ');
    record();
    StageDraft draft = m_draft;
    // Earlier fixes of this word go first, so it never ends up with two. An empty text or the
    // transcript's own spelling adds none below, which is how a fix is taken back.
    draft.fixes.removeIf([&](const WordFix &f) { return word.s - 0.02 <= f.at && f.at <= word.e + 0.02; });
    // At most 40 characters as the user counts them: an emoji or an accented letter is one, and none is cut
    // in two.
    if (!text.isEmpty() && text != word.w)
        draft.fixes.append(WordFix{roundToMillisecond(midpoint(word)), Graphemes::prefix(text, 40)});
    setDraft(std::move(draft));
    setSelection(std::nullopt);
    setFixing(false);
}

void ClipEditorModel::apply(const Clip &clip)
{
    // Built before setBase(), because the body is measured against the old base; against the new
    // one the draft would show no difference.
    const ClipCutBody body = m_draft.body(m_base);
    const StageDraft before = m_base;
    const StageDraft sent = m_draft;
    // Marks the requests made so far as older than this Apply, so that fetchWords() does not put
    // their edit over it.
    m_appliedAt = m_wordsRun;
    // Taken as applied at once; the engine's refusal gives the changes back, unless another Apply has moved
    // the applied edit on since.
    setBase(sent);
    setHistory({});
    setFuture({});
    setSelection(std::nullopt);
    // The engine may answer after the editor has closed, so the callback checks that the model
    // still exists.
    QPointer<ClipEditorModel> self(this);
    m_store.cut(clip, body, [self, before, sent] {
        if (self && self->m_base == sent)
            self->setBase(before);
    });
}

void ClipEditorModel::decide(const QString &review)
{
    const std::optional<Clip> clip = this->clip();
    // Only a ready clip with a path can be decided on. Giving the same decision twice takes it
    // back: "approved" on an approved clip makes it "unreviewed".
    if (!clip || clip->status != u"ready" || !clip->path)
        return;
    m_store.setReview(*clip, clip->review == review ? QStringLiteral("unreviewed") : review);
}

void ClipEditorModel::say(const QString &text)
{
    setNotice(text);
    // Each notice has its own timer: a newer one stays its full time.
    QTimer::singleShot(m_noticeMs, this, [this, text] {
        if (m_notice == text)
            setNotice(std::nullopt);
    });
}

// The brand recorded with the video's latest job comes first, as it may differ from the
// workspace's current one. Without it the workspace's brand decides, and with neither the answer
// is no.
bool ClipEditorModel::tightened(const Clip &clip) const
{
    for (const Video &video : m_store.allVideos()) {
        if (video.id != clip.videoId)
            continue;
        if (video.latestJob && video.latestJob->options && video.latestJob->options->brand)
            return video.latestJob->options->brand->tighten;
        for (const Workspace &client : m_store.workspaces()) {
            if (video.workspaceId && client.id == *video.workspaceId)
                return client.brand.tighten;
        }
        return false;
    }
    return false;
}

StageAutoEdits ClipEditorModel::removed(const Clip &clip) const
{
    // Measured with the draft rather than the base, so unsaved changes count. Until the words have
    // loaded, an empty list stands in for them.
    return StageAutoEdits(clip.timeline, m_words.value_or(QList<TranscriptWord>{}), m_draft, tightened(clip));
}

// Converts between source time and video time by the applied edit, not the draft, because the
// player's video does not contain unsaved changes.
StageTiming ClipEditorModel::timing() const
{
    if (const std::optional<Clip> clip = this->clip())
        return StageTiming::applied(m_base, *clip);
    return StageTiming::of(m_base);
}

// ---- keys, selection and playback

bool ClipEditorModel::busy(const Clip &clip)
{
    // A clip without a path does not count as busy, whatever its status.
    return clip.path && (clip.status == u"pending" || clip.status == u"rendering");
}

// Returns true when the key is used up and false when the sheet may still act on it. Shift is let
// through, since it extends the selection with the arrow keys.
bool ClipEditorModel::key(const StageKey &press)
{
    // A tab made for typing keeps every bare key from the commands, whether or not its field has the
    // keyboard at this moment: the field gives it up while its request runs, and a quick typist's next
    // letters, already on their way, would otherwise decide the clip ("a" takes back an approval).
    if (press.textFieldFocused || isForTyping(m_tab) ||
        (press.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const bool shift = press.modifiers & Qt::ShiftModifier;
    switch (press.key) {
    case Qt::Key_Space:
        m_player.toggle();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        toggleCut();
        return true;
    case Qt::Key_Escape:
        if (!selection())
            return false; // the sheet's own Esc
        setSelection(std::nullopt);
        return true;
    case Qt::Key_Left:
        move(-1, shift);
        return true;
    case Qt::Key_Right:
        move(+1, shift);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        beginFix();
        return true;
    default:
        break;
    }
    // These commands go by the typed character instead of the key's position, and in lower case,
    // so Shift or Caps Lock makes no difference.
    const QString typed = press.text.toLower();
    if (typed == u"[")
        setStart();
    else if (typed == u"]")
        setEnd();
    else if (typed == u"o")
        setTeaser();
    else if (typed == u"s")
        toggleStar();
    else if (typed == u"f")
        beginFix();
    else if (typed == u"a")
        decide(QStringLiteral("approved"));
    else if (typed == u"x")
        decide(QStringLiteral("rejected"));
    else
        return false;
    // The key counts as used even if its command found nothing to act on, such as "[" without a
    // selection.
    return true;
}

void ClipEditorModel::applyCommand()
{
    const std::optional<Clip> clip = this->clip();
    // Nothing is sent without unsaved changes, nor while a render of the clip is under way.
    if (clip && m_draft != m_base && !busy(*clip))
        apply(*clip);
}

void ClipEditorModel::showTab(StageTab tab)
{
    // The visuals tab stays closed while the draft has no inserts; setTab() itself makes no such
    // check.
    if (tab == StageTab::visuals && m_draft.inserts.isEmpty())
        return;
    setTab(tab);
}

void ClipEditorModel::move(int step, bool extend)
{
    if (!m_words || m_words->isEmpty() || !clip())
        return;
    const QList<TranscriptWord> &words = *m_words;
    const qsizetype last = words.size() - 1;
    std::optional<WordRange> range = selection();
    // Without a selection the step counts from the word being played, else from the first word
    // inside the clip, else from the very first word.
    if (!range) {
        if (const std::optional<qsizetype> playing = m_player.word();
            playing && *playing >= 0 && *playing <= last)
            range = WordRange{*playing, *playing};
    }
    if (!range) {
        const auto inside = std::find_if(words.begin(), words.end(),
                                         [this](const TranscriptWord &w) { return insideClip(w); });
        const qsizetype i = inside == words.end() ? 0 : inside - words.begin();
        range = WordRange{i, i};
    }
    // Shift moves only the far end, and never past the near one: from 4 to 6, Shift+Left gives 4
    // to 5, and repeated presses stop at 4 to 4.
    if (extend) {
        setSelection(WordRange{range->lo, std::clamp<qsizetype>(range->hi + step, range->lo, last)});
        return;
    }
    // A plain step leaves from the edge it points to: from 4 to 6, Left selects 3 and Right
    // selects 7, held within the list.
    const qsizetype i = std::clamp<qsizetype>((step < 0 ? range->lo : range->hi) + step, 0, last);
    setSelection(WordRange{i, i});
    setReveal(i);
    // While the video plays, the selection moves without pulling playback along.
    if (insideClip(words[i]) && !m_player.isPlaying())
        m_player.seek(timing().render(words[i].s), false);
}

void ClipEditorModel::tap(qsizetype index, bool shiftHeld)
{
    setFocused(true);
    const std::optional<WordRange> range = selection();
    if (shiftHeld && range) {
        // A tap with Shift only ever widens the range: from 4 to 6, a tap on 9 gives 4 to 9, and a
        // tap on 5 changes nothing.
        setSelection(WordRange{std::min(index, range->lo), std::max(range->hi, index)});
        return;
    }
    setSelection(WordRange{index, index});
    // Words outside the clip can be selected, for example to extend it, but the player does not
    // seek to them.
    if (m_words && index >= 0 && index < m_words->size() && insideClip(m_words->at(index)))
        m_player.seek(timing().render(m_words->at(index).s), false);
}

std::optional<TimeSpan> ClipEditorModel::selectionSpan() const
{
    const std::optional<WordRange> range = selection();
    if (!range)
        return std::nullopt;
    return TimeSpan{m_words->at(range->lo).s, m_words->at(range->hi).e};
}

void ClipEditorModel::locate()
{
    const StageTiming timing = this->timing();
    const QList<TranscriptWord> words = m_words.value_or(QList<TranscriptWord>{});
    const bool loaded = m_words.has_value();
    // The lookup captures copies instead of this model, so it stays valid on its own but keeps the
    // old timing and words until locate() runs again. Before the words have loaded it reports no
    // word.
    m_player.setLocate([timing, words, loaded](double t) {
        const StageTiming::Moment moment = timing.source(t);
        return StagePlayer::Located{loaded ? StageDraft::word(moment.time, words) : std::nullopt,
                                    moment.teaser};
    });
    m_player.relocate();
}

void ClipEditorModel::playColdOpen()
{
    if (m_player.isPlaying() && m_player.inTeaser()) {
        m_player.toggle();
        return;
    }
    // The applied cold open opens the video, so while the draft still has the same one, playback
    // starts at 0.
    if (m_base.teaser.size() == 2 && m_draft.teaser == m_base.teaser) {
        m_player.seek(0, true);
        return;
    }
    // A changed cold open is not in the video yet, so playback starts where its first moment falls
    // in the current video.
    if (m_draft.teaser.size() == 2)
        m_player.seek(timing().render(m_draft.teaser[0]), true);
}

void ClipEditorModel::selectTeaser()
{
    if (m_draft.teaser.size() != 2 || !m_words)
        return;
    const double a = m_draft.teaser[0];
    const double b = m_draft.teaser[1];
    const QList<TranscriptWord> &words = *m_words;
    std::optional<qsizetype> first;
    std::optional<qsizetype> last;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const double m = midpoint(words[i]);
        // Words are chosen by their middle: for a cold open from 30.0 to 31.05, a word from 29.8
        // to 30.1 has its middle at 29.95 and stays out. If no middle falls inside, first comes
        // after last and the selection is left alone.
        if (!first && m >= a)
            first = i;
        if (m <= b)
            last = i;
    }
    if (first && last && *first <= *last) {
        setSelection(WordRange{*first, *last});
        setReveal(*first);
    }
}

void ClipEditorModel::playAcross(const StageJump &jump)
{
    // Starts 1.2 seconds ahead so that the join is heard in context; a jump at 0.8 seconds starts
    // from 0.
    m_player.seek(std::max(timing().render(jump.s) - 1.2, 0.0), true);
}

} // namespace tavo
