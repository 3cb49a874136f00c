/*
 * Builds the page of one source video and keeps it in step with the store. The constructor makes
 * the sections once; store signals, a layout change and a return from being put aside lead to
 * refresh(), which reads the records anew and updates or hides the sections. A choice of clip
 * takes a shorter path: open() keeps the id, and refreshSelection() marks it, presents the side
 * panel and fills the inspector. While the page shows, it also filters the application's key
 * events, so arrows and decision keys work wherever the focus is in its window, text inputs aside.
 */
#include "VideoView.h"

#include "AppModel.h"
#include "CastLine.h"
#include "ChangeEveryClip.h"
#include "ClipArea.h"
#include "CutCard.h"
#include "JobPanel.h"
#include "VideoHeader.h"
#include "VideoPageRules.h"
#include "Views/Clips/ClipInspector.h"
#include "Views/Clips/ClipMenu.h"
#include "Views/Icons.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/PageToolbar.h"
#include "Views/Kit/PutAside.h"
#include "Views/Kit/SidePanel.h"
#include "Views/Kit/SourceStrip.h"
#include "Views/Kit/SteadyColumn.h"
#include "Views/Kit/TextInput.h"
#include "Views/Library/EpisodeBriefCard.h"
#include "Views/Publishing/PublishSheet.h"
#include "Views/Review/ReviewLinkRow.h"
#include "Views/Review/SendReviewSheet.h"
#include "Views/Theme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace tavo {

namespace {

// The window's title while no page names it.
const QString kAppTitle = QStringLiteral("tavo");

QToolButton *toolbarButton(const QString &symbol, const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::icon(symbol));
    button->setText(text);
    // An icon-only button shows no words, so the text is also given as the accessible name.
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    return button;
}

} // namespace

VideoView::VideoView(AppModel &store, const QString &videoId, QWidget *parent)
    : QWidget(parent), m_store(store), m_videoId(videoId),
      m_layout(VideoPage::layoutFrom(QSettings().value(VideoPage::kLayoutKey.toString())))
{
    setObjectName(QStringLiteral("videoView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_notFound = new EmptyState(QStringLiteral("film"), QStringLiteral("Video not found"),
                                QStringLiteral("It may have been removed."), std::nullopt, this);
    m_notFound->setObjectName(QStringLiteral("videoNotFound"));
    outer->addWidget(m_notFound);
    buildPage();
    outer->addWidget(m_content);

    // The workspace signals belong here because the cut card is given the current workspace and
    // the inspector looks for its clip among the current client's clips.
    for (auto signal :
         {&AppModel::allVideosChanged, &AppModel::allClipsChanged, &AppModel::allReviewsChanged,
          &AppModel::workspacesChanged, &AppModel::workspaceIdChanged, &AppModel::editingVideosChanged})
        connect(&m_store, signal, this, &VideoView::refresh);
    refresh();
}

VideoView::~VideoView()
{
    // hideEvent() of this class is no longer reached once the base destructor runs, so its two
    // steps are taken here. Passing false keeps refreshTitle() from asking the store for the
    // video.
    if (m_keysWatched)
        qApp->removeEventFilter(this);
    refreshTitle(false);
}

VideoHeader *VideoView::makeHeader()
{
    // Needs m_column, which buildPage() sets first: the parent is the widget that carries that
    // layout.
    return new VideoHeader(m_store, m_videoId, m_column->parentWidget());
}

JobPanel *VideoView::makeJobPanel()
{
    return new JobPanel(m_store, m_column->parentWidget());
}

ChangeEveryClip *VideoView::makeChangeAll()
{
    return new ChangeEveryClip(m_store, m_videoId, m_column->parentWidget());
}

ReviewLinkRow *VideoView::makeReviewLink(const Review &review)
{
    return new ReviewLinkRow(m_store, review, m_reviewLinks);
}

// Makes the sections once, in their order from top to bottom, with empty contents where a record
// is needed. What they hold and whether they show is left to refresh(), which the constructor
// calls after this.
void VideoView::buildPage()
{
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("videoPageContent"));
    auto *holder = new QVBoxLayout(m_content);
    holder->setContentsMargins(0, 0, 0, 0);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("videoPageScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sections come and go above the clips as a cut runs (the job panel, the change-every-clip block, review
    // links): the column keeps what the reader looks at where it is each time.
    auto *page = new SteadyColumn(m_scroll);
    page->setObjectName(QStringLiteral("videoPageColumn"));
    m_column = page->sections();
    m_column->setContentsMargins(32, 24, 32, 32);
    m_column->setSpacing(24);

    m_header = makeHeader();
    connect(m_header, &VideoHeader::sendRequested, this, &VideoView::openSendToClient);
    connect(m_header, &VideoHeader::publishRequested, this, &VideoView::openPublish);
    m_column->addWidget(m_header);

    m_reviewLinks = new QWidget(page);
    m_reviewLinks->setObjectName(QStringLiteral("reviewLinks"));
    auto *links = new QVBoxLayout(m_reviewLinks);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(8);
    links->setAlignment(Qt::AlignHCenter);
    m_column->addWidget(m_reviewLinks);

    m_jobPanel = makeJobPanel();
    m_column->addWidget(m_jobPanel);

    m_cutCard = new CutCard(page);
    m_column->addWidget(m_cutCard);

    m_castLine = new CastLine(VideoCast{}, page);
    connect(m_castLine, &CastLine::swapRequested, this, [this] {
        // The video is read at the moment of the click, so the swap works on the store's current
        // record and does nothing when the video is gone.
        if (const std::optional<Video> video = m_store.video(m_videoId))
            m_store.swapHostAndGuest(*video);
    });
    m_column->addWidget(m_castLine);

    m_briefHolder = new QWidget(page);
    m_briefHolder->setObjectName(QStringLiteral("briefHolder"));
    auto *brief = new QVBoxLayout(m_briefHolder);
    brief->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_briefHolder);

    m_changeAll = makeChangeAll();
    m_column->addWidget(m_changeAll);

    m_strip = new SourceStrip(0, {}, std::nullopt, page);
    m_strip->setObjectName(QStringLiteral("sourceStrip"));
    connect(m_strip, &SourceStrip::clipSelected, this, [this](const Clip &clip) { open(clip.id); });
    m_column->addWidget(m_strip);

    m_placeholders = new PlaceholderGrid(page);
    m_column->addWidget(m_placeholders);

    m_clipArea = new ClipArea(m_store, m_scroll, page);
    connect(m_clipArea, &ClipArea::opened, this, &VideoView::open);
    m_column->addWidget(m_clipArea);
    // The stretch takes the spare height of a short page, so the sections stay together at the
    // top. It is also an item without a widget, which loops over the column must allow for.
    m_column->addStretch(1);
    m_scroll->setWidget(page);

    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("clipPanel"));
    auto *panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(0, 0, 0, 0);
    m_pickAClip = new EmptyState(
        QStringLiteral("rectangle.portrait.on.rectangle.portrait"), QStringLiteral("Pick a clip"),
        QStringLiteral("Select a clip to watch it, edit its details or request a change."), std::nullopt,
        m_panel);
    m_pickAClip->setObjectName(QStringLiteral("pickAClip"));
    panel->addWidget(m_pickAClip);

    m_side = new SidePanel(m_scroll, m_panel, VideoPage::kPanelWidth, false, m_content);
    holder->addWidget(m_side);

    // The toolbar's items follow the page's content: the "Video not found" state has none.
    m_panelButton = toolbarButton(QStringLiteral("sidebar.right"), QStringLiteral("Clip Panel"), m_content);
    m_panelButton->setObjectName(QStringLiteral("clipPanelButton"));
    m_panelButton->setCheckable(true);
    // The click has already flipped the button's own check mark; refreshSelection() then sets it
    // from m_showInspector, which is what counts. As clicked is not sent for setChecked(), that
    // does not come back here.
    connect(m_panelButton, &QToolButton::clicked, this, [this] { setShowInspector(!m_showInspector); });
    PageToolbar::attach(m_content, {buildToolbarLayout(), m_panelButton});
}

QWidget *VideoView::buildToolbarLayout()
{
    auto *picker = new QWidget(m_content);
    picker->setObjectName(QStringLiteral("layoutPicker"));
    picker->setAccessibleName(QStringLiteral("Layout"));
    picker->setToolTip(QStringLiteral("Show clips as a grid or a list"));
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(picker);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *group = new QButtonGroup(picker);
    group->setExclusive(true);
    const auto option = [&](const QString &symbol, const QString &label, const QString &value) {
        QToolButton *button = toolbarButton(symbol, label, picker);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setCheckable(true);
        button->setToolTip(QStringLiteral("Show clips as a grid or a list"));
        group->addButton(button);
        row->addWidget(button);
        // Connected to clicked and not to toggled, so the setChecked() calls in refresh() do not
        // store a layout or start another refresh.
        connect(button, &QToolButton::clicked, this, [this, value] { setLayoutName(value); });
        return button;
    };
    m_gridButton =
        option(QStringLiteral("square.grid.2x2"), QStringLiteral("Grid"), VideoPage::kGrid.toString());
    m_listButton = option(QStringLiteral("list.bullet"), QStringLiteral("List"), VideoPage::kList.toString());
    return picker;
}

void VideoView::setLayoutName(const QString &layout)
{
    const QString shown = VideoPage::layoutFrom(layout);
    // Stored even when this page already shows that layout: the key is shared by the video pages,
    // so another one may have stored a different value since this page read it.
    QSettings().setValue(VideoPage::kLayoutKey.toString(), shown);
    if (shown == m_layout)
        return;
    m_layout = shown;
    refresh();
}

void VideoView::setShowInspector(bool shown)
{
    if (shown == m_showInspector)
        return;
    m_showInspector = shown;
    refreshSelection();
}

// The way to a clip from a click in the strip or clip area and from the arrow keys. It brings the
// side panel out even if the user had hidden it.
void VideoView::open(const QString &clipId)
{
    m_selected = clipId;
    m_showInspector = true;
    refreshSelection();
    // Comes after the panel is presented, as the narrower page can move the clip to another row.
    revealSelected();
}

// Returns whether the key is used up. At either end of the list the choice stays the same but the
// answer is still true, so the arrow does not go on to scroll the page; it is false for an empty
// list.
bool VideoView::step(int step, const QList<Clip> &clips)
{
    const std::optional<qsizetype> index = VideoPage::stepTo(clips, m_selected, step);
    if (!index)
        return false;
    const QString &id = clips[*index].id;
    open(id);
    // The keyboard on a card or row goes with the choice, so what it does next (its menu, Return) is for
    // the chosen clip; anywhere else on the page it stays where the user put it.
    if (QWidget *keys = QApplication::focusWidget(); keys && m_clipArea->isAncestorOf(keys)) {
        if (QWidget *chosen = m_clipArea->widgetOf(id); chosen && chosen != keys)
            chosen->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

// False means there was nothing to decide, and the key then travels on to the focused widget. The
// review goes to the store, and this method updates no widget itself.
bool VideoView::decide(const QString &review)
{
    const std::optional<Clip> shown = chosenClip();
    const std::optional<QString> next = VideoPage::decision(shown, review);
    if (!next)
        return false;
    m_store.setReview(*shown, *next);
    return true;
}

void VideoView::openSendToClient()
{
    // One sheet at a time: while m_sendSheet is set, another request does nothing.
    if (m_sendSheet)
        return;
    const std::optional<Video> video = m_store.video(m_videoId);
    auto *sheet = new SendReviewSheet(m_store, m_store.approved(m_videoId),
                                      video ? std::optional<QString>(video->title) : std::nullopt, this);
    // The flags are passed along because setParent() with a parent alone resets them, which would
    // turn the sheet from a window into a child drawn inside the page.
    sheet->setParent(this, sheet->windowFlags());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sendSheet = sheet;
    sheet->open();
}

void VideoView::openPublish()
{
    if (m_publishSheet)
        return;
    auto *sheet = new PublishSheet(m_store, m_store.approved(m_videoId), this);
    sheet->setParent(this, sheet->windowFlags());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_publishSheet = sheet;
    sheet->open();
}

void VideoView::refresh()
{
    // A page put aside does no work for store changes. It notes that something changed, and
    // showEvent() makes up for any number of them with a single refresh.
    if (PutAside::isAside(this)) {
        m_behind = true;
        return;
    }
    const std::optional<Video> found = m_store.video(m_videoId);
    // Hiding the content also switches off the page's keys, since eventFilter() asks whether it is
    // visible, and refreshTitle() gives the window title back when the video is missing.
    m_notFound->setVisible(!found);
    m_content->setVisible(found.has_value());
    if (!found) {
        refreshTitle();
        return;
    }
    const Video &video = *found;
    const QList<Clip> clips = m_store.clips(m_videoId);
    const QList<Review> reviews = m_store.reviews(m_videoId);
    const VideoPage::Sections shown = VideoPage::sections(video, clips, reviews.size(), m_layout);

    m_header->refresh();

    m_reviewLinks->setVisible(shown.reviewLinks);
    refreshReviewLinks(reviews);

    // The job is set before the panel is shown, so it does not come up with an earlier job. The
    // flag is true only with a latestJob, which the dereference relies on.
    if (shown.jobPanel)
        m_jobPanel->setJob(*video.latestJob);
    m_jobPanel->setVisible(shown.jobPanel);

    m_cutCard->setVisible(shown.cutCard);
    if (shown.cutCard)
        m_cutCard->setOptions(*video.latestJob->options, m_store.workspace());

    m_castLine->setVisible(shown.castLine);
    // Left alone when the cast is the same, as this runs for store changes that have nothing to do
    // with it.
    if (shown.castLine && !(m_castLine->cast() == *video.cast))
        m_castLine->setCast(*video.cast);

    m_briefHolder->setVisible(shown.briefCard);
    refreshBrief(video);

    m_changeAll->setVisible(shown.changeAll);
    if (shown.changeAll)
        m_changeAll->refresh();

    m_strip->setVisible(shown.sourceStrip);
    if (shown.sourceStrip) {
        m_strip->setDuration(*video.durationS);
        m_strip->setClips(clips);
    }

    m_placeholders->setVisible(shown.area == VideoPage::ClipArea::Placeholders);
    m_placeholders->setCount(shown.placeholders);

    const bool listed = shown.area == VideoPage::ClipArea::Grid || shown.area == VideoPage::ClipArea::List;
    m_clipArea->setVisible(listed);
    // With no clips to list, the area is handed an empty list and does not keep the one from an
    // earlier refresh.
    m_clipArea->setClips(listed ? clips : QList<Clip>(), shown.area == VideoPage::ClipArea::List
                                                             ? ClipArea::Mode::List
                                                             : ClipArea::Mode::Grid);

    // The checked button of an exclusive group cannot be unchecked directly. Going from grid to
    // list, the first call has no effect, and the second checks the list button and thereby clears
    // the grid button.
    m_gridButton->setChecked(m_layout != VideoPage::kList);
    m_listButton->setChecked(m_layout == VideoPage::kList);
    // After the clips are set, so the mark is applied to the current ones and the inspector
    // receives a changed record of the chosen clip.
    refreshSelection();
    refreshTitle();
}

// Matches the rows to the reviews by id, so a row that stays is the same widget. With rows A and B
// and the store now giving C and A, C is made, A is kept, B is removed, and the changed order
// places C at 0 and A at 1.
void VideoView::refreshReviewLinks(const QList<Review> &reviews)
{
    // The cast holds because buildPage() gives this widget a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(m_reviewLinks->layout());
    QList<QString> order;
    for (const Review &review : reviews) {
        order.append(review.id);
        ReviewLinkRow *row = m_reviewRows.value(review.id);
        if (!row) {
            row = makeReviewLink(review);
            m_reviewRows.insert(review.id, row);
        } else if (!(row->review() == review)) {
            row->setReview(review);
        }
    }
    for (auto it = m_reviewRows.begin(); it != m_reviewRows.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        KeyedRemoval::remove(it.value());
        // erase() returns the next entry, so the loop goes on without stepping past the erased
        // one.
        it = m_reviewRows.erase(it);
    }
    // A new row is not in the layout yet, but its id makes the order differ from the last one, so
    // it is sure to be placed here.
    if (order != m_reviewOrder) {
        // In the store's order: each row is moved to its place, none is made again.
        for (qsizetype i = 0; i < order.size(); ++i) {
            ReviewLinkRow *row = m_reviewRows.value(order[i]);
            // Taken out first, so that the index counts the layout without this row. After step i,
            // places 0 to i hold the first i + 1 reviews; for a row not yet in the layout the
            // removal does nothing.
            column->removeWidget(row);
            column->insertWidget(int(i), row);
            // A child made after its parent is on screen stays hidden until it is shown.
            row->show();
        }
        m_reviewOrder = order;
    }
}

void VideoView::refreshBrief(const Video &video)
{
    // The same condition as briefCard in VideoPage::sections(), which decides whether the holder
    // shows; the two must change together, or the holder would show empty.
    const bool wanted = video.episodeBrief.has_value() || video.research.has_value();
    if (m_briefCard && wanted && video.episodeBrief == m_shownBrief && video.research == m_shownResearch)
        return;
    // The card keeps what the user unfolded, so it is made again only when the brief or research changed.
    KeyedRemoval::remove(std::exchange(m_briefCard, nullptr));
    // Kept as the values the card is built from, for the comparison at the next refresh.
    m_shownBrief = video.episodeBrief;
    m_shownResearch = video.research;
    if (!wanted)
        return;
    m_briefCard = new EpisodeBriefCard(video.episodeBrief, video.research, m_briefHolder);
    m_briefHolder->layout()->addWidget(m_briefCard);
    m_briefCard->show();
}

// Brings the parts that depend on the choice or the panel into line with m_selected and
// m_showInspector. It runs at the end of a refresh as well as after a change of either, so it must
// cope with nothing having changed.
void VideoView::refreshSelection()
{
    m_clipArea->setSelected(m_selected);
    m_strip->setSelected(m_selected);
    presentPanel(m_showInspector);
    m_panelButton->setChecked(m_showInspector);
    m_panelButton->setToolTip(m_showInspector ? QStringLiteral("Hide the clip panel")
                                              : QStringLiteral("Show the clip panel"));
    refreshInspector();
}

std::optional<Clip> VideoView::chosenClip() const
{
    // A chosen id can outlive its clip: m_selected is kept when the clip goes, and the empty
    // result here is what makes the inspector and the decision keys treat it as no choice.
    if (!m_selected)
        return std::nullopt;
    // Among the current client's clips: a clip that left them is no longer shown or decided.
    const QList<Clip> clientClips = m_store.clips();
    const auto found = std::find_if(clientClips.cbegin(), clientClips.cend(),
                                    [&](const Clip &c) { return c.id == *m_selected; });
    return found == clientClips.cend() ? std::nullopt : std::optional(*found);
}

// The inspector is made at the first chosen clip and kept from then on. When the choice has no
// clip it is hidden with its last record, and the "Pick a clip" state takes its place; an
// unchanged clip is not set again.
void VideoView::refreshInspector()
{
    const std::optional<Clip> clip = chosenClip();
    if (clip && !m_inspector) {
        m_inspector = new ClipInspector(m_store, *clip, m_panel);
        m_panel->layout()->addWidget(m_inspector);
    } else if (clip && !(m_inspector->clip() == *clip)) {
        m_inspector->setClip(*clip);
    }
    m_pickAClip->setVisible(!clip);
    if (m_inspector)
        m_inspector->setVisible(clip.has_value());
}

// Names the window while the page is visible and its video exists. In the other cases, a call with
// false among them, it takes its own title back.
void VideoView::refreshTitle(bool shown)
{
    const std::optional<Video> video = shown ? m_store.video(m_videoId) : std::nullopt;
    if (shown && isVisible() && video) {
        // The window and the title are both remembered: window() may give another one by the time
        // the title is taken back, and the video may have been renamed or removed.
        m_titledWindow = window();
        m_title = VideoPage::windowTitle(*video);
        m_titledWindow->setWindowTitle(m_title);
    } else if (m_titledWindow) {
        // Only a title this page set is taken back: the next page may have named the window already.
        if (m_titledWindow->windowTitle() == m_title)
            m_titledWindow->setWindowTitle(kAppTitle);
        m_titledWindow = nullptr;
    }
}

void VideoView::revealSelected()
{
    if (!m_selected || !m_clipArea->isVisible())
        return;
    // An empty rectangle means the area has no place for this clip, and the view then stays where
    // it is.
    const QRect place = m_clipArea->rectOf(*m_selected);
    if (place.isEmpty())
        return;
    // rectOf() answers in the clip area's coordinates, while the scroll area counts in those of
    // its page. The margins are half the card plus 16, so a card 200 wide and 300 tall asks for
    // 116 and 166 around its centre: the whole card with a little air.
    const QPoint centre = m_clipArea->mapTo(m_scroll->widget(), place.center());
    m_scroll->ensureVisible(centre.x(), centre.y(), place.width() / 2 + 16, place.height() / 2 + 16);
}

// Picks what to hold still while the width changes: the chosen clip if it is in view, else the
// first clip that reaches into the view, else the first such section. It is returned with its
// distance below the view's top. With the view at 500, the area at 300 and the card at 260 inside
// it, that is 560 - 500 = 60; something cut off by the top edge has a negative distance.
std::optional<VideoView::InView> VideoView::lookedAt() const
{
    const int viewTop = m_scroll->verticalScrollBar()->value();
    // At its top the view stays there, with the page's title.
    if (viewTop <= 0 || !m_scroll->widget())
        return std::nullopt;
    const int viewBottom = viewTop + m_scroll->viewport()->height();
    const auto shows = [&](int top, int height) { return top + height > viewTop && top < viewBottom; };
    if (m_clipArea->isVisible()) {
        const int areaTop = m_clipArea->y();
        if (m_selected) {
            const QRect place = m_clipArea->rectOf(*m_selected);
            if (!place.isEmpty() && shows(areaTop + place.top(), place.height()))
                return InView{*m_selected, nullptr, areaTop + place.top() - viewTop};
        }
        const QList<Clip> clips = m_store.clips(m_videoId);
        for (const Clip &clip : clips) {
            const QRect place = m_clipArea->rectOf(clip.id);
            // Passes over clips that end above the view. If the first one left starts below the
            // view, no clip is taken and the sections are tried instead.
            if (!place.isEmpty() && areaTop + place.bottom() >= viewTop) {
                if (!shows(areaTop + place.top(), place.height()))
                    break;
                return InView{clip.id, nullptr, areaTop + place.top() - viewTop};
            }
        }
    }
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget *section = m_column->itemAt(i)->widget();
        // The stretch at the column's end has no widget, hence the null test.
        if (section && !section->isHidden() && shows(section->y(), section->height()))
            return InView{std::nullopt, section, section->y() - viewTop};
    }
    return std::nullopt;
}

// Where the same clip or section begins now, in the page's coordinates as lookedAt() measured it.
// There is no answer once the clip has lost its place or the section is hidden, and the view is
// then left alone.
std::optional<int> VideoView::topOf(const InView &seen) const
{
    if (seen.clipId) {
        const QRect place = m_clipArea->rectOf(*seen.clipId);
        if (place.isEmpty())
            return std::nullopt;
        return m_clipArea->y() + place.top();
    }
    if (seen.section && !seen.section->isHidden())
        return seen.section->y();
    return std::nullopt;
}

// Shows or hides the side panel without the page jumping: it notes what is looked at, changes the
// panel, has the layouts settle at once and scrolls so that the same thing is as far below the
// view's top as before.
void VideoView::presentPanel(bool presented)
{
    if (m_side->isPresented() == presented)
        return;
    std::optional<InView> seen = isVisible() ? lookedAt() : std::nullopt;
    // The rows of a grid break elsewhere at another width: the clip held last time is held again while the
    // view has not moved since, rather than the first of its new row.
    if (seen && m_held && !(m_selected && seen->clipId == m_selected) &&
        m_scroll->verticalScrollBar()->value() == m_heldAt) {
        // The held clip must still be exactly where it was left: held 60 below a view at 500, its
        // top has to be 560. If sections above have grown or shrunk since, what lookedAt() found
        // is used.
        if (const std::optional<int> top = topOf(*m_held); top && *top - m_heldAt == m_held->below)
            seen = m_held;
    }
    m_side->setPresented(presented);
    // Also clears an earlier hold when nothing was seen. m_heldAt is then out of date, but it is
    // not read without m_held.
    m_held = seen;
    if (!seen)
        return;
    // The page takes its new width, the clips their new places and the view its new range now, before
    // anything is painted, so the view can be put back around what the reader looked at.
    m_side->layout()->activate();
    m_column->activate();
    // Sent and not posted, so the scroll area works out its range before the next line sets a
    // value. With the old range, a position further down could be cut short.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &request);
    // A clip held 60 below the top that has moved from 560 to 900 gives 840, so it appears at the
    // same height on screen.
    if (const std::optional<int> top = topOf(*seen))
        m_scroll->verticalScrollBar()->setValue(*top - seen->below);
    // Read back because the scroll bar limits a value to its range, so the view may not be where
    // it was asked to go. The next call compares with the real position.
    m_heldAt = m_scroll->verticalScrollBar()->value();
}

void VideoView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag is cleared before the refresh, so that refresh() can set it again if the page still
    // counts as put aside.
    if (std::exchange(m_behind, false))
        refresh();
    if (!m_keysWatched) {
        // Keys go to the focused widget, and the scroll area takes the arrows for itself: the page looks at
        // every key of its window before any widget does, for as long as it shows.
        qApp->installEventFilter(this);
        m_keysWatched = true;
    }
    refreshTitle();
}

void VideoView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden page must not answer keys meant for what is shown in its place. The flag pairs
    // removal with installation, also when hide events come without a show between them.
    if (m_keysWatched) {
        qApp->removeEventFilter(this);
        m_keysWatched = false;
    }
    refreshTitle();
}

bool VideoView::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application sees the events of objects that are not widgets too, such as the
    // native window a key reaches first. Letting only widgets through is what the cast below
    // needs.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto *target = static_cast<QWidget *>(watched);
    // Each key once: where it is delivered first (the focus widget, else the window itself), and only in
    // this page's window.
    QWidget *focus = QApplication::focusWidget();
    // A key that the focused widget ignores is offered to its parents in turn, and this filter
    // sees each of those deliveries. Without the test on the target, one press of the right arrow
    // could move several clips on. A sheet is a window of its own, so keys pressed in it do not
    // match.
    if (target->window() != window() || !(target == focus || (!focus && target == window())))
        return QWidget::eventFilter(watched, event);
    if (m_content->isVisible() && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key was used, which stops its delivery; false lets it go on to the focused
// widget as usual.
bool VideoView::handleKey(QKeyEvent *event)
{
    // Combinations such as Ctrl+A keep their usual meaning. Shift is not in the mask, so a capital
    // A decides as well.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Must come before the letters and arrows below: typing an "a" into a text field would
    // otherwise approve the chosen clip.
    if (TextInput::hasFocus())
        return false;
    // The menu keys with the keyboard elsewhere on the page, or on what holds the page (arriving leaves it
    // with the video's page that holds this view and its back bar, or with the place of the videos): the
    // chosen clip's card takes the keyboard and opens its menu. A card that has the keyboard opens its own; a
    // control beside the page keeps its keys.
    if (ClipMenu::opensMenu(event->key(), event->modifiers())) {
        QWidget *focus = QApplication::focusWidget();
        // With no focused widget at all, the key counts as pressed on the page.
        const bool onPage = !focus || focus == this || isAncestorOf(focus) || focus->isAncestorOf(this);
        return onPage && !m_clipArea->isAncestorOf(focus) && m_clipArea->openChosenMenu(event);
    }
    switch (event->key()) {
    // For a video without clips step() returns false, and the arrow is left to the scroll area.
    case Qt::Key_Left:
        return step(-1, m_store.clips(m_videoId));
    case Qt::Key_Right:
        return step(1, m_store.clips(m_videoId));
    // Unused when the chosen clip is missing or not ready with a file, so the letter then goes on
    // to the focused widget.
    case Qt::Key_A:
        return decide(QStringLiteral("approved"));
    case Qt::Key_X:
        return decide(QStringLiteral("rejected"));
    default:
        return false;
    }
}

} // namespace tavo
