/*
 * Shows the current client's videos and keeps them in step with the store. Four store signals run
 * LibraryView::refresh, which either switches the stack to the first-run screen or hands the
 * videos to VideoList::setVideos, and calls refreshRows only when the clips' generation has moved.
 * VideoList lays its rows out by hand: scrolling, resizing, moving and new data all end in
 * place(), which makes a row once its reckoned position comes near the viewport. m_videos holds
 * the order, m_rows the rows made so far.
 */
#include "LibraryView.h"

#include "AppModel.h"
#include "FirstRun.h"
#include "VideoRow.h"
#include "Views/Kit/Group2.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/Page.h"
#include "Views/Kit/PutAside.h"
#include "Views/Kit/ScreenTitle.h"
#include "Views/Places/PasteLinkBar.h"
#include "Views/Shell/NeedsYou.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>

#include <utility>

namespace tavo {

// ---- VideoList

VideoList::VideoList(AppModel &store, QScrollArea *scroller, QWidget *menuParent, QWidget *parent)
    : QWidget(parent), m_store(store), m_scroller(scroller), m_menuParent(menuParent)
{
    setObjectName(QStringLiteral("videoList"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without a scroller there is nothing to follow, and place() measures against the list's own
    // rectangle instead.
    if (m_scroller) {
        connect(m_scroller->verticalScrollBar(), &QScrollBar::valueChanged, this, &VideoList::place);
        m_scroller->viewport()->installEventFilter(this);
    }
}

void VideoList::setVideos(const QList<Video> &videos)
{
    QSet<QString> kept;
    for (const Video &video : videos)
        kept.insert(video.id);
    // erase() already returns the next entry, so the iterator moves on by itself only when a row
    // is kept.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!kept.contains(it.key())) {
            KeyedRemoval::remove(it.value());
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    // Touches only rows that exist and whose video differs. A video without a row gets its data
    // from m_videos when place() makes the row.
    for (const Video &video : videos) {
        if (VideoRow *row = m_rows.value(video.id); row && !(row->video() == video))
            row->setVideo(video);
    }
    m_videos = videos;
    place();
}

void VideoList::refreshRows()
{
    for (VideoRow *row : std::as_const(m_rows))
        row->refreshClips();
    // New clips can change a row's height, which shifts every row below it.
    place();
}

QSize VideoList::sizeHint() const
{
    return {400, m_height};
}

void VideoList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool VideoList::event(QEvent *event)
{
    // Shown for the first time, or the page around it moved: rows near the view may be due now.
    if (event->type() == QEvent::Show || event->type() == QEvent::Move)
        QTimer::singleShot(0, this, &VideoList::place);
    return QWidget::event(event);
}

// A taller viewport uncovers more of the list without moving the scroll bar, so valueChanged alone
// would miss it.
bool VideoList::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroller && watched == m_scroller->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &VideoList::place);
    return QWidget::eventFilter(watched, event);
}

void VideoList::place()
{
    // Setting the fixed height below can resize this list at once, and resizeEvent calls place()
    // again; the flag makes that nested call return.
    if (m_placing)
        return;
    m_placing = true;
    // The part of this list that is visible in the scroller, widened by what is made ahead.
    QRect seen(0, 0, width(), 0);
    if (m_scroller && m_scroller->viewport()) {
        QWidget *viewport = m_scroller->viewport();
        // The viewport's top left corner in this list's coordinates. Scrolled 500 into the list
        // with a viewport 800 high, the range is 500 to 1299, and 100 to 1699 once widened by
        // kAhead.
        const QPoint top = mapFrom(viewport, QPoint(0, 0));
        seen = QRect(0, top.y(), width(), viewport->height());
    } else {
        seen = rect();
    }
    seen.adjust(0, -kAhead, 0, kAhead);

    const int w = width();
    int y = 0;
    for (const Video &video : std::as_const(m_videos)) {
        VideoRow *row = m_rows.value(video.id);
        int h = row ? (row->hasHeightForWidth() ? row->heightForWidth(w) : row->sizeHint().height())
                    : kEstimatedRowHeight;
        // The test uses the estimated height. A row made here is measured straight away, so the
        // rows after it are placed by its real height in the same pass.
        if (!row && y < seen.bottom() && y + h > seen.top()) {
            row = new VideoRow(m_store, video, m_menuParent, this);
            m_rows.insert(video.id, row);
            h = row->hasHeightForWidth() ? row->heightForWidth(w) : row->sizeHint().height();
            row->show();
        }
        if (row) {
            h = qMax(h, row->minimumSizeHint().height());
            row->setGeometry(0, y, w, h);
        }
        y += h + kSpacing;
    }
    // Takes off the gap after the last row: three rows not yet made give 3 × (98 + 8) − 8 = 310.
    const int height = m_videos.isEmpty() ? 0 : y - kSpacing;
    if (height != m_height) {
        m_height = height;
        setFixedHeight(height);
        updateGeometry();
    }
    m_placing = false;
}

// ---- LibraryView

QString LibraryView::summary(qint64 videos, qint64 clips)
{
    return QString::number(videos) + (videos == 1 ? QStringLiteral(" video") : QStringLiteral(" videos")) +
           QStringLiteral(" · ") + QString::number(clips) +
           (clips == 1 ? QStringLiteral(" clip") : QStringLiteral(" clips"));
}

LibraryView::LibraryView(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("libraryView"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_firstRun = new FirstRun(m_store, this);
    m_stack->addWidget(m_firstRun);

    m_page = new Page(QStringLiteral("Library"), QString(), 1040, this);
    m_page->setObjectName(QStringLiteral("libraryPage"));
    m_pasteBar = new PasteLinkBar(m_store, m_page->column());
    m_page->addContent(m_pasteBar);
    m_needsYou = new NeedsYou(m_store, m_page->column());
    m_page->addContent(m_needsYou);
    m_list = new VideoList(m_store, m_page, this);
    m_group = new Group2(QStringLiteral("Videos"), 0, m_list, m_page->column());
    m_page->addContent(m_group);
    m_stack->addWidget(m_page);

    for (auto signal : {&AppModel::allVideosChanged, &AppModel::allClipsChanged, &AppModel::workspacesChanged,
                        &AppModel::workspaceIdChanged})
        connect(&m_store, signal, this, &LibraryView::refresh);
    refresh();
}

bool LibraryView::showsFirstRun() const
{
    return m_stack->currentWidget() == m_firstRun;
}

void LibraryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Cleared before refresh() runs, which sets it again if the view still counts as put aside.
    if (std::exchange(m_behind, false))
        refresh();
}

void LibraryView::refresh()
{
    if (PutAside::isAside(this)) {
        m_behind = true;
        return;
    }
    const QList<Video> videos = m_store.videos();
    if (videos.isEmpty()) {
        m_stack->setCurrentWidget(m_firstRun);
        m_list->setVideos({});
        return;
    }
    // The store keeps the client's clips until they or the client's videos change: rows whose video changed
    // are brought up to date by setVideos, the clips of every row only then. Counted without a copy of them.
    const qint64 finished = m_store.countClips(&VideoRow::isFinished);
    const quint64 generation = m_store.clipsGeneration();
    // m_clipsShown is empty before the first full pass and an empty optional equals no number, so
    // that pass counts as a change.
    const bool clipsMayDiffer = m_clipsShown != generation;
    m_clipsShown = generation;
    const std::optional<Workspace> client = m_store.workspace();
    m_page->title()->setTitle(client ? client->name : QStringLiteral("Library"));
    m_page->title()->setSubtitle(summary(videos.size(), finished));
    m_group->setCount(videos.size());
    // Must come before refreshRows(): it drops the rows of videos that are gone and gives the
    // others their current video, by whose id they look up clips.
    m_list->setVideos(videos);
    if (clipsMayDiffer)
        m_list->refreshRows();
    m_stack->setCurrentWidget(m_page);
}

} // namespace tavo
