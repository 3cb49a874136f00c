// The library: the current client's videos as row cards under the paste-link bar and the needs-you inbox,
// titled with the client's name and a count of videos and finished clips. While the client has no video the
// first-run screen stands in for the whole page. Both stay built while the library shows, and snapshots
// update them in place, so typed text, focus and open menus survive. Put aside while another page shows, the
// library catches up with the store as it shows again.
#pragma once

#include "Records/Clip.h"
#include "Records/Video.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QStackedLayout;

namespace tavo {

class AppModel;
class FirstRun;
class Group2;
class NeedsYou;
class Page;
class PasteLinkBar;
class VideoRow;

// The list of video rows. A row is made only once its place comes near the visible part of the page, so a
// library of hundreds of videos builds only what is seen; rows are kept by video id and updated in place.
class VideoList : public QWidget {
    Q_OBJECT
public:
    VideoList(AppModel &store, QScrollArea *scroller, QWidget *menuParent, QWidget *parent = nullptr);

    void setVideos(const QList<Video> &videos);
    // Updates the rows already made (new clips, a changed job).
    void refreshRows();
    // The row of a video, when it has been made.
    VideoRow *row(const QString &videoId) const { return m_rows.value(videoId); }
    int builtRows() const { return int(m_rows.size()); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    static constexpr int kSpacing = 8;
    static constexpr int kEstimatedRowHeight = 98;
    // How far beyond the visible part rows are made ahead of scrolling.
    static constexpr int kAhead = 400;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    AppModel &m_store;
    QPointer<QScrollArea> m_scroller;
    QWidget *m_menuParent;
    QList<Video> m_videos;
    QHash<QString, VideoRow *> m_rows;
    int m_height = 0;
    bool m_placing = false;
};

class LibraryView : public QWidget {
    Q_OBJECT
public:
    explicit LibraryView(AppModel &store, QWidget *parent = nullptr);

    // "1 video · 0 clips", "3 videos · 1 clip": plain digits, no grouping.
    static QString summary(qint64 videos, qint64 clips);

    bool showsFirstRun() const;
    FirstRun *firstRun() const { return m_firstRun; }
    Page *page() const { return m_page; }
    PasteLinkBar *pasteLinkBar() const { return m_pasteBar; }
    NeedsYou *needsYou() const { return m_needsYou; }
    Group2 *videosGroup() const { return m_group; }
    VideoList *videoList() const { return m_list; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    AppModel &m_store;
    // Snapshots came while the library was put aside.
    bool m_behind = false;
    QStackedLayout *m_stack = nullptr;
    FirstRun *m_firstRun = nullptr;
    Page *m_page = nullptr;
    PasteLinkBar *m_pasteBar = nullptr;
    NeedsYou *m_needsYou = nullptr;
    Group2 *m_group = nullptr;
    VideoList *m_list = nullptr;
    // The generation of the client's clips the rows last showed.
    std::optional<quint64> m_clipsShown;
};

} // namespace tavo
