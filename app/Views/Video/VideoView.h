// The page of one source video: its header and actions, the client review links, the job panel while a cut
// runs or after it failed, what the cut was asked to do, the host and guest, the episode brief, the change to
// every clip, the source strip and the clips as a grid or list, with the chosen clip in a side panel.
//
// Every section is made once and updated in place on each snapshot, so typed text, focus, an open menu and a
// playing card survive a cut's many snapshots. While the page shows, the window's title is the video's and
// the toolbar holds "Layout" and "Clip Panel"; the arrows move through the clips and "a" / "x" decide the
// chosen one, unless a text input has the focus or Ctrl, Alt or Meta is held. Put aside while another page
// shows, it catches up with the store as it shows again.
#pragma once

#include "Records/Clip.h"
#include "Records/Research.h"
#include "Records/Review.h"
#include "Records/Video.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavo {

class AppModel;
class CastLine;
class ChangeEveryClip;
class ClipArea;
class ClipInspector;
class CutCard;
class EmptyState;
class EpisodeBriefCard;
class VideoHeader;
class JobPanel;
class PlaceholderGrid;
class ReviewLinkRow;
class SidePanel;
class SourceStrip;

class VideoView : public QWidget {
    Q_OBJECT
public:
    VideoView(AppModel &store, const QString &videoId, QWidget *parent = nullptr);
    ~VideoView() override;

    const QString &videoId() const { return m_videoId; }
    const std::optional<QString> &selectedClip() const { return m_selected; }
    bool showsInspector() const { return m_showInspector; }
    // "grid" or "list", as stored under "clipLayout".
    const QString &layoutName() const { return m_layout; }
    void setLayoutName(const QString &layout);
    void setShowInspector(bool shown);
    // Selects a clip and opens the side panel, as a card, a row or the source strip does.
    void open(const QString &clipId);

    // Moves the selection by `step` through `clips`, held at both ends, and opens the side panel; false only
    // for an empty list.
    bool step(int step, const QList<Clip> &clips);
    // Approves or rejects the selected clip ("approved" / "rejected"), or takes that decision back; false
    // when nothing is selected, the clip is gone or it is not ready with its file.
    bool decide(const QString &review);

    // The two sheets of the header's outward actions.
    void openSendToClient();
    void openPublish();
    QDialog *sendSheet() const { return m_sendSheet; }
    QDialog *publishSheet() const { return m_publishSheet; }

    // The page's parts, for tests and screen readers.
    EmptyState *notFound() const { return m_notFound; }
    QWidget *content() const { return m_content; }
    QScrollArea *scroller() const { return m_scroll; }
    VideoHeader *header() const { return m_header; }
    QWidget *reviewLinks() const { return m_reviewLinks; }
    JobPanel *jobPanel() const { return m_jobPanel; }
    CutCard *cutCard() const { return m_cutCard; }
    CastLine *castLine() const { return m_castLine; }
    QWidget *briefHolder() const { return m_briefHolder; }
    EpisodeBriefCard *briefCard() const { return m_briefCard; }
    ChangeEveryClip *changeAll() const { return m_changeAll; }
    SourceStrip *sourceStrip() const { return m_strip; }
    PlaceholderGrid *placeholders() const { return m_placeholders; }
    ClipArea *clipArea() const { return m_clipArea; }
    SidePanel *sidePanel() const { return m_side; }
    ClipInspector *inspector() const { return m_inspector; }
    EmptyState *pickAClip() const { return m_pickAClip; }
    QAbstractButton *gridButton() const { return m_gridButton; }
    QAbstractButton *listButton() const { return m_listButton; }
    QToolButton *panelButton() const { return m_panelButton; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The seams of the views built beside this page: only these make them.
    VideoHeader *makeHeader();
    JobPanel *makeJobPanel();
    ChangeEveryClip *makeChangeAll();
    ReviewLinkRow *makeReviewLink(const Review &review);

    void buildPage();
    QWidget *buildToolbarLayout();
    void refresh();
    void refreshReviewLinks(const QList<Review> &reviews);
    void refreshBrief(const Video &video);
    void refreshSelection();
    void refreshInspector();
    // The selected clip as the store has it, if it is one of the current client's.
    std::optional<Clip> chosenClip() const;
    // Names the window after the video while the page shows; `shown` false takes the name back.
    void refreshTitle(bool shown = true);
    void revealSelected();
    // What the reader looks at in the page's view, and how far below the view's top it lies: the chosen
    // clip while it shows, else the first clip reaching into the view, else the first section that does.
    struct InView {
        std::optional<QString> clipId;
        QPointer<QWidget> section;
        int below = 0;
    };
    std::optional<InView> lookedAt() const;
    // Where `seen` lies in the page's column now.
    std::optional<int> topOf(const InView &seen) const;
    // Opens or closes the side panel, which gives the clips another width: what the reader looked at stays
    // where it was in the view.
    void presentPanel(bool presented);
    bool handleKey(QKeyEvent *event);

    AppModel &m_store;
    QString m_videoId;
    std::optional<QString> m_selected;
    bool m_showInspector = false;
    // What the last opening or closing of the panel held in view, and where the view then stood: toggled
    // again with the view still there, the same clip is held, so the page comes back as it was.
    std::optional<InView> m_held;
    int m_heldAt = 0;
    QString m_layout;
    bool m_keysWatched = false;
    // Snapshots came while the page was put aside.
    bool m_behind = false;
    QPointer<QWidget> m_titledWindow;
    QString m_title;

    EmptyState *m_notFound = nullptr;
    QWidget *m_content = nullptr;
    SidePanel *m_side = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    VideoHeader *m_header = nullptr;
    QWidget *m_reviewLinks = nullptr;
    QHash<QString, ReviewLinkRow *> m_reviewRows;
    QList<QString> m_reviewOrder;
    JobPanel *m_jobPanel = nullptr;
    CutCard *m_cutCard = nullptr;
    CastLine *m_castLine = nullptr;
    QWidget *m_briefHolder = nullptr;
    EpisodeBriefCard *m_briefCard = nullptr;
    std::optional<EpisodeBrief> m_shownBrief;
    std::optional<VideoResearch> m_shownResearch;
    ChangeEveryClip *m_changeAll = nullptr;
    SourceStrip *m_strip = nullptr;
    PlaceholderGrid *m_placeholders = nullptr;
    ClipArea *m_clipArea = nullptr;
    QWidget *m_panel = nullptr;
    ClipInspector *m_inspector = nullptr;
    EmptyState *m_pickAClip = nullptr;
    QAbstractButton *m_gridButton = nullptr;
    QAbstractButton *m_listButton = nullptr;
    QToolButton *m_panelButton = nullptr;
    QPointer<QDialog> m_sendSheet;
    QPointer<QDialog> m_publishSheet;
};

} // namespace tavo
