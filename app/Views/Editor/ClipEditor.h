// The sheet in which the user edits one clip word by word: a header with the clip's title, undo, redo, its
// versions and "Done"; the picture with the timeline and the decision buttons; the tabs (words, look,
// visuals, ask) with the panel of the current one; and a footer that counts the unsaved changes with
// Discard and Apply. The sheet owns the player and the editor's model; every key reaches the model first.
#pragma once

#include "Records/Clip.h"
#include "Views/Stage/StagePlayback.h"
#include "Views/Stage/StageTabs.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tavo {

class AppModel;
class ClipEditorModel;
class ClipEditorWords;
class DecisionButtons;
class EmptyState;
class RankBadge;
class StageAskPanel;
class StageDraftBinding;
class StageIconButton;
class StageLookPanel;
class StagePlayback;
class StagePlaybackBackend;
class StageTabs;
class StageTimeline;
class StageVisualsPanel;
class ThemedLabel;
class VersionsMenu;
class ClipEditorPicture;
class ClipEditorStatus;
class ClipEditorApplyButton;

class ClipEditor : public QDialog {
    Q_OBJECT
public:
    // `backend` drives the player in place of a media player of its own (tests).
    ClipEditor(AppModel &store, const QString &clipId, QWidget *parent = nullptr,
               std::unique_ptr<StagePlaybackBackend> backend = nullptr);
    ~ClipEditor() override;

    static constexpr QSize kMinimum{960, 640};
    static constexpr QSize kIdeal{1320, 860};

    const QString &clipId() const { return m_clipId; }
    ClipEditorModel &model() const { return *m_model; }
    StagePlayback &playback() const { return *m_playback; }

    // Whether the clip is gone and the sheet shows the empty state.
    bool showsEmptyState() const;
    EmptyState *emptyState() const { return m_gone; }

    // The picture's width and the panel's narrow form, as last laid out.
    int pictureWidth() const { return m_pictureWidth; }
    bool compact() const { return m_compact; }
    // The key of the video loaded into the player.
    const std::optional<QString> &playerKey() const { return m_key; }

    QLabel *titleLabel() const;
    QLabel *subtitleLabel() const;
    StageIconButton *undoButton() const { return m_undo; }
    StageIconButton *redoButton() const { return m_redo; }
    VersionsMenu *versionsMenu() const { return m_versions; }
    QPushButton *doneButton() const { return m_done; }
    ClipEditorPicture *picture() const { return m_picture; }
    StageTimeline *timeline() const { return m_timeline; }
    DecisionButtons *decisions() const { return m_decisions; }
    StageTabs *tabs() const { return m_tabs; }
    QWidget *reasonRow() const { return m_reason; }
    QStackedWidget *panels() const { return m_panels; }
    ClipEditorWords *words() const { return m_words; }
    StageLookPanel *lookPanel() const { return m_look; }
    StageVisualsPanel *visualsPanel() const { return m_visuals; }
    StageAskPanel *askPanel() const { return m_ask; }
    // The footer's status line as shown ("" when empty).
    QString statusText() const;
    // Whether the status line shows the render under way.
    bool statusBusy() const;
    QPushButton *discardButton() const { return m_discard; }
    QPushButton *applyButton() const;

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    enum class Command { undo, redo, apply, tab };
    void buildStage(const Clip &clip);
    QWidget *buildHeader(const Clip &clip);
    QWidget *buildPictureColumn(const Clip &clip);
    QWidget *buildMain(const Clip &clip);
    QWidget *buildFooter();
    void clipChanged();
    void loadPlayer(const Clip &clip);
    void refresh();
    void relayout();
    void takeKeyboard();
    // The current tab's field when the tab is for typing, else the editor itself, takes the keyboard.
    void giveKeyboardToTab();
    // The field of a tab made for typing; none for the other tabs.
    QWidget *typingField(StageTab tab) const;
    // Shows the tab, by its shortcut or its button.
    void openTab(StageTab tab);
    // The open tab's field takes the keyboard again once it is enabled again.
    void giveKeyboardBackToField();
    void discard();
    // The sheet's command for a key press, when it has one.
    std::optional<std::pair<Command, StageTab>> commandFor(const QKeyEvent &key) const;

    AppModel &m_store;
    QString m_clipId;
    StagePlayback *m_playback;
    ClipEditorModel *m_model;
    StageDraftBinding *m_binding = nullptr;
    std::optional<QString> m_key;
    int m_pictureWidth = 0;
    bool m_compact = false;
    qsizetype m_inserts = 0;
    QMetaObject::Connection m_focusWatch;

    QStackedWidget *m_pages;
    EmptyState *m_gone;
    QWidget *m_stage = nullptr;
    QWidget *m_body = nullptr;
    RankBadge *m_rank = nullptr;
    ThemedLabel *m_title = nullptr;
    ThemedLabel *m_subtitle = nullptr;
    StageIconButton *m_undo = nullptr;
    StageIconButton *m_redo = nullptr;
    VersionsMenu *m_versions = nullptr;
    QPushButton *m_done = nullptr;
    QWidget *m_pictureColumn = nullptr;
    ClipEditorPicture *m_picture = nullptr;
    StageTimeline *m_timeline = nullptr;
    DecisionButtons *m_decisions = nullptr;
    StageTabs *m_tabs = nullptr;
    QWidget *m_reason = nullptr;
    ThemedLabel *m_reasonText = nullptr;
    QStackedWidget *m_panels = nullptr;
    ClipEditorWords *m_words = nullptr;
    StageLookPanel *m_look = nullptr;
    StageVisualsPanel *m_visuals = nullptr;
    StageAskPanel *m_ask = nullptr;
    ClipEditorStatus *m_status = nullptr;
    QPushButton *m_discard = nullptr;
    ClipEditorApplyButton *m_apply = nullptr;
};

// The vertical picture: the poster behind the player's video, and while the clip renders a veil with
// "Rendering your edit…". A click plays or pauses.
class ClipEditorPicture : public QWidget {
    Q_OBJECT
public:
    ClipEditorPicture(StagePlayback &playback, QWidget *parent = nullptr);
    void setClip(const Clip &clip);
    bool showsBusy() const;
    QWidget *video() const { return m_video; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<QString> m_poster;
    QString m_posterAsked; // the poster and size last asked to be read
    QWidget *m_video;
    QWidget *m_overlay;
};

} // namespace tavo
