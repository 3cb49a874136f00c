// The side panel that shows one clip in depth: the clip playing, its position and score, the decision
// buttons, the way into the editor, its facts, its title and description for editing, the other headlines,
// why the moment was chosen, the last change asked for, and its versions, file and share actions.
//
// The title and description reach the engine only through `save()`: on Return in the title field, when
// the panel is hidden (not when the window is minimised), when it is destroyed while shown, and for the
// clip shown before when another clip is handed in. Saving an unchanged panel sends nothing, nor does saving
// for a clip the store no longer holds. The player is made only once the panel has been on screen for 0.4 s,
// and goes while the panel is put aside.
#pragma once

#include "Records/Clip.h"
#include "Views/Players/ClipPlayer.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavo {

class AppModel;
class ClipFacts;
class ClipLastChange;

class DecisionButtons;
class EditClipButton;
class RankBadge;
class Spinner;
class ThemedLabel;
class VersionsMenu;

// The title field: one to three lines as the text wraps; Return submits and never starts a new line.
class TitleField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TitleField(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
};

class ClipInspector : public QWidget {
    Q_OBJECT
public:
    ClipInspector(AppModel &store, const Clip &clip, QWidget *parent = nullptr);
    ~ClipInspector() override;

    // The store's new copy of the clip, or another clip (which first saves what was typed for this one).
    void setClip(const Clip &clip);
    const Clip &clip() const { return m_clip; }

    // Sends the typed title (trimmed, at most 100 characters, also as the hook) and description; nothing
    // for a blank title, nothing when they equal the clip's.
    void save();

    bool isSettled() const { return m_settled; }
    ClipPlayer *player() const { return m_player; }
    TitleField *titleField() const { return m_title; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QLabel *counterLabel() const;
    QLabel *hintLabel() const;
    QWidget *headlinesSection() const { return m_headlines; }
    QList<QAbstractButton *> headlineButtons() const;
    QWidget *actionsRow() const { return m_actions; }
    QToolButton *revealButton() const { return m_reveal; }
    QToolButton *shareButton() const { return m_share; }
    DecisionButtons *decisionButtons() const { return m_decisions; }
    VersionsMenu *versionsMenu() const { return m_versions; }
    ClipFacts *facts() const { return m_facts; }
    QWidget *playerArea() const { return m_playerArea; }
    Spinner *playerSpinner() const { return m_spinner; }
    // What the player area says of a failed render: "Render failed" and the clip's error; empty otherwise.
    QStringList playerFailure() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void saveFor(const Clip &clip, const QString &typedTitle, const QString &typedDescription);
    void loadTexts();
    void showTitle(const QString &title);
    void refresh();
    void refreshPlayer(bool newIdentity);
    void refreshCounter();
    void rebuildHeadlines();

    AppModel &m_store;
    Clip m_clip;
    // The title the field last took from the store or last sent; anything else in it is typing not yet sent,
    // which a change of the stored title (a snapshot crossing the rename, say) must not replace.
    QString m_titleShown;
    // After a refused rename: the title the refusal brings back, which does not replace the typed one (it
    // stays to be mended or sent again). Another stored title still shows.
    std::optional<QString> m_refusedOver;
    // What was typed when the rename was refused: the hint says it is not saved while the field holds it.
    std::optional<QString> m_refusedTitle;
    bool m_settled = false;
    QTimer m_settle;
    QScrollArea *m_scroll;
    QWidget *m_playerArea;
    QPointer<ClipPlayer> m_player;
    Spinner *m_spinner;
    RankBadge *m_rank;
    ThemedLabel *m_range;
    ThemedLabel *m_length;
    DecisionButtons *m_decisions;
    EditClipButton *m_edit;
    ClipFacts *m_facts;
    TitleField *m_title;
    ThemedLabel *m_hint;
    ThemedLabel *m_counter;
    QWidget *m_headlines;
    QVBoxLayout *m_headlineList;
    QStringList m_shownHeadlines;
    QPlainTextEdit *m_description;
    QWidget *m_why;
    ThemedLabel *m_summary;
    ClipLastChange *m_lastChange;
    QWidget *m_actions;
    VersionsMenu *m_versions;
    QToolButton *m_reveal;
    QToolButton *m_share;
};

} // namespace tavo
