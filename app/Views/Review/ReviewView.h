// The review screen: walks the current client's clips that wait for a decision, one at a time. It plays the
// current clip beside its texts, facts and decision buttons, with a strip of the queue under the player,
// and takes the decision from the keyboard: A approves and X rejects (then the following clip shows), the
// arrows move through the queue, Return or Enter opens a ready clip in the editor. With nothing to decide it
// lists the cuts under way, or says every clip has a decision.
//
// The widgets stay across snapshots: the form's views are handed each new copy of the clip, the strip keeps
// one thumbnail per clip id and the player is made again only for another clip.
#pragma once

#include "Records/Clip.h"
#include "Records/Video.h"
#include "Views/PosterCache.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace tavo {

class AppModel;
class ClampedLabel;
class ClipFacts;
class ClipLastChange;
class ClipNumbers;
class ClipPlayer;
class DecisionButtons;
class EditClipButton;
class Eyebrow;
class KeyCap;
class Page;
class PlayerFrame;
class RankBadge;
class RunningRow;
class ThemedLabel;

// One key cap with the word for what the key does.
class KeyHint : public QWidget {
    Q_OBJECT
public:
    KeyHint(const QString &key, const QString &label, QWidget *parent = nullptr);
    QString key() const;
    QString label() const;

private:
    KeyCap *m_cap;
    QLabel *m_label;
};

// The row of thumbnails of the queue: the first 12 clips, the current one larger and outlined, and "+N" for
// the clips beyond them. Nothing shows for a queue of fewer than two clips.
class QueueStrip : public QWidget {
    Q_OBJECT
public:
    QueueStrip(std::function<void(const QString &clipId)> pick, QWidget *parent = nullptr);

    void setQueue(const QList<Clip> &queue, const std::optional<QString> &current);
    // The thumbnails shown, in order, and the one of a clip (null when it shows none).
    QList<QAbstractButton *> thumbnails() const;
    QAbstractButton *thumbnail(const QString &clipId) const { return m_buttons.value(clipId); }
    // The id of the highlighted thumbnail, or none when the current clip has none.
    std::optional<QString> highlighted() const;
    QString moreText() const;
    // How the thumbnails that `queue` brings into the strip next draw their posters, for `count` clips
    // beyond it, to make them before they show.
    QList<PosterCache::Framing> upcoming(const QList<Clip> &queue, const QString &current,
                                         qsizetype count) const;

private:
    std::function<void(const QString &)> m_pick;
    QHash<QString, QAbstractButton *> m_buttons;
    QList<QString> m_order;
    QWidget *m_row;
    QLabel *m_more;
};

class ReviewView : public QWidget {
    Q_OBJECT
public:
    explicit ReviewView(AppModel &store, QWidget *parent = nullptr);
    ~ReviewView() override;

    enum class Form { Reviewing, Waiting, CaughtUp };
    Form form() const { return m_form; }

    // The current clip of `queue`: the one the user is looking at while the queue holds it, else the first.
    std::optional<Clip> current(const QList<Clip> &queue) const;
    // Moves the current clip by `step` (held at both ends); answers whether the key was handled (always).
    bool move(int step, const QList<Clip> &queue);
    // Decides the current clip ("approved" or "rejected") and shows the clip that followed it.
    void decide(const QString &review);

    const std::optional<QString> &currentId() const { return m_currentId; }
    QWidget *reviewingForm() const { return m_reviewing; }
    QWidget *waitingPage() const;
    QWidget *caughtUpState() const { return m_caughtUp; }
    QueueStrip *strip() const { return m_strip; }
    ClipPlayer *player() const;
    DecisionButtons *decisionButtons() const { return m_decisions; }
    QString eyebrowText() const;
    QString titleText() const;
    QString videoTitleText() const;
    QString summaryText() const; // "" when hidden
    QString hookText() const;    // "" when hidden
    RunningRow *runningRow(const QString &jobId) const { return m_running.value(jobId); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Answers whether the key was taken; `press` false for the shortcut check before the press itself.
    bool handleKey(QKeyEvent *event, bool press);
    void refresh();
    void showClip(const Clip &clip, const QList<Clip> &queue);
    void refreshWaiting();
    void refreshCaughtUp();

    AppModel &m_store;
    std::optional<QString> m_currentId;
    Form m_form = Form::CaughtUp;
    bool m_filtering = false;
    QStackedLayout *m_stack;

    QWidget *m_reviewing;
    PlayerFrame *m_playerFrame;
    QueueStrip *m_strip;
    Eyebrow *m_eyebrow;
    ClampedLabel *m_videoTitle;
    RankBadge *m_rank;
    ThemedLabel *m_title;
    ThemedLabel *m_summary;
    QWidget *m_hook;
    ThemedLabel *m_hookText;
    ClipNumbers *m_numbers = nullptr;
    ClipFacts *m_facts = nullptr;
    DecisionButtons *m_decisions = nullptr;
    EditClipButton *m_edit = nullptr;
    ClipLastChange *m_lastChange = nullptr;
    QString m_shownId;

    Page *m_waiting;
    QVBoxLayout *m_runningList;
    QHash<QString, RunningRow *> m_running;

    QWidget *m_caughtUpHolder;
    QWidget *m_caughtUp = nullptr;
    std::optional<bool> m_caughtUpWithApproved;
};

} // namespace tavo
