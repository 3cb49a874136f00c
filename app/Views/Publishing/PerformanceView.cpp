/*
 * Lays out the performance page and keeps it, and the window's title, in step with the store. The
 * constructor makes every widget once; refresh() then sorts the publications into failed, queued
 * and top sections, hands each section's ids to its column and decides what is visible. The
 * sections hold pointers into m_sortedFrom, and the columns' callbacks read through those pointers
 * by index, so list, pointers and keys must be replaced in that order. Showing the page borrows
 * the window's title, and hiding or destroying it gives the old one back.
 */
#include "PerformanceView.h"

#include "AppModel.h"
#include "ChannelHistoryButton.h"
#include "Common/LocaleFormat.h"
#include "PublicationRow.h"
#include "PublishTexts.h"
#include "Views/Icons.h"
#include "Views/Kit/AdaptiveGrid.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/Group2.h"
#include "Views/Kit/Page.h"
#include "Views/Kit/PageToolbar.h"
#include "Views/Kit/ScreenTitle.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Kit/WindowedColumn.h"
#include "Views/Root/WindowCommands.h"
#include "WatchingSection.h"

#include <QHideEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

namespace {

// In the order of tileValues(): refresh() pairs the two by index, so a tile added or moved here
// must be added or moved there too.
const char *const kTileLabels[] = {"Views", "Published", "Likes", "Comments", "All-time views"};

QStringList tileValues(const Performance &p)
{
    return {Count::compact(p.views), QString::number(p.published), Count::compact(p.likes),
            Count::compact(p.comments), Count::compact(p.totalViews)};
}

// Ranks count from 1: index 0 of a ranked section gives 1, index 4 gives 5. A section that is not
// ranked gives nothing at any index.
template <typename Section> std::optional<qint64> rankOf(const Section &section, qsizetype index)
{
    return section.ranked ? std::optional<qint64>(index + 1) : std::nullopt;
}

bool hasChannel(const std::optional<Workspace> &client)
{
    return client && client->publishing && client->publishing->channel;
}

} // namespace

PerformanceView::PerformanceView(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new Page(QStringLiteral("Performance"), std::nullopt, 1040, this);
    outer->addWidget(m_page);
    m_page->contentLayout()->setSpacing(32);

    m_refresh =
        quietButton(new QPushButton(Icons::icon(u"arrow.clockwise"), QStringLiteral("Refresh"), this));
    m_refresh->setAutoDefault(false);
    m_refresh->setToolTip(QStringLiteral("Fetch the latest numbers from YouTube"));
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_store.refreshPerformance(); });
    m_page->addAction(m_refresh);

    m_empty = new QWidget;
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(8);
    empty->addWidget(new ThemedLabel(QStringLiteral("Nothing published yet"), Font::sectionTitle(),
                                     Foreground::Primary, m_empty));
    m_emptyMessage = new ThemedLabel(QString(), Font::bodyText(), Foreground::Secondary, m_empty);
    m_emptyMessage->setWordWrap(true);
    empty->addWidget(m_emptyMessage);
    m_emptyAction = linkButton(new QPushButton(m_empty));
    m_emptyAction->setAutoDefault(false);
    connect(m_emptyAction, &QPushButton::clicked, this, [this] {
        // The channel is looked up again: it may have been connected since the page was drawn.
        if (hasChannel(m_store.workspace())) {
            m_store.go(Screen::of(Screen::Kind::Approved));
            return;
        }
        m_store.go(Screen::of(Screen::Kind::Client));
        WindowCommands::center().postShowChannels();
    });
    empty->addWidget(m_emptyAction, 0, Qt::AlignLeft);
    m_page->addContent(m_empty);

    m_tiles = new QWidget;
    auto *grid = new AdaptiveGridLayout(118, 220, 12, m_tiles);
    grid->setRowSpacing(12);
    grid->setContentsMargins(0, 0, 0, 0);
    for (const char *label : kTileLabels) {
        auto *tile = new StatTile(QString::fromUtf8(label), QString(), m_tiles);
        grid->addWidget(tile);
        m_statTiles.append(tile);
    }
    m_page->addContent(m_tiles);

    // The callbacks below keep the section's address, which stays good because the sections are
    // members of this view. The loop's order is also the order of the groups on the page.
    for (auto [section, title] : {std::pair{&m_failed, "Needs attention"}, std::pair{&m_queued, "Queued"},
                                  std::pair{&m_top, "Top clips"}}) {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        // Set before the column exists, since rankOf() reads it whenever a row is made or updated.
        section->ranked = section == &m_top;
        // A client's year of queued posts is thousands of rows: only those on screen are made.
        section->column = new WindowedColumn(
            8,
            [this, section](qsizetype i, QWidget *parent) -> QWidget * {
                return new PublicationRow(m_store, *section->publications[i], rankOf(*section, i), parent);
            },
            [section](QWidget *row, qsizetype i) {
                // An existing row is given another publication. Its rank is passed along because
                // it follows the index, not the publication. The cast holds because the callback
                // above makes nothing but PublicationRow.
                static_cast<PublicationRow *>(row)->setPublication(*section->publications[i],
                                                                   rankOf(*section, i));
            },
            content);
        section->column->setRowName([section](qsizetype i) { return section->publications[i]->title; });
        layout->addWidget(section->column);
        section->group = new Group2(QString::fromUtf8(title), std::nullopt, content);
        m_page->addContent(section->group);
    }

    m_watching = new WatchingSection(store);
    m_page->addContent(m_watching);
    m_page->contentLayout()->addStretch(1);

    // It listens to the store by itself, so refresh() below leaves it alone.
    m_history = new ChannelHistoryButton(store, this);
    PageToolbar::attach(this, {m_history});

    for (auto signal :
         {&AppModel::allPublicationsChanged, &AppModel::workspacesChanged, &AppModel::workspaceIdChanged})
        connect(&m_store, signal, this, &PerformanceView::refresh);
    refresh();
}

// A page destroyed while shown must return the title here: by the time the base class's destructor
// runs, this class's hideEvent() is no longer called.
PerformanceView::~PerformanceView()
{
    if (m_titledWindow)
        m_titledWindow->setWindowTitle(m_previousTitle);
}

QString PerformanceView::windowTitleFor(const std::optional<Workspace> &client)
{
    // No window subtitles here: the client's name joins the title.
    return client ? QStringLiteral("Performance — ") + client->name : QStringLiteral("Performance");
}

QString PerformanceView::subtitle() const
{
    return PublishTexts::Perf::subtitle(m_store.workspace());
}

// Gives the rows made so far, which can be fewer than the section's publications. A group that is
// none of the three gives an empty list.
QList<PublicationRow *> PerformanceView::rows(const Group2 *group) const
{
    for (const Section *section : {&m_failed, &m_queued, &m_top}) {
        if (section->group != group)
            continue;
        QList<PublicationRow *> out;
        for (QWidget *row : section->column->madeRows())
            out.append(static_cast<PublicationRow *>(row));
        return out;
    }
    return {};
}

void PerformanceView::refresh()
{
    const std::optional<Workspace> client = m_store.workspace();
    // The groups are sorted out of the publications once per list of them: a revision that changes only the
    // clients (a cut's usage) leaves them as they are. A list still shared with the one they came from is
    // the same list.
    const QList<Publication> &source = m_store.allPublications();
    const QString clientId = client ? client->id : QString();
    // Holding m_sortedFrom keeps the compared buffer alive, so a new list cannot turn up at its
    // address and pass for the old one. The client's id counts too, as the same list sorts
    // differently for another client. m_sorted covers the first run: with no client and no
    // publications, both lists and both ids are empty and would look unchanged, and the groups
    // would never be filled or hidden.
    const bool sameLists = m_sortedFrom.isSharedWith(source) && m_sortedFrom.size() == source.size() &&
                           m_sortedFor == clientId && m_sorted;
    if (!sameLists) {
        // The client's records are not copied out of the store's list: the sections point into it.
        m_sortedFrom = source;
        PublishTexts::Perf::Groups groups =
            client ? PublishTexts::Perf::groups(std::as_const(m_sortedFrom), QStringView(clientId))
                   : PublishTexts::Perf::Groups{};
        // The assignment to m_sortedFrom may have freed the list the old pointers led into, so all
        // three sections are replaced before anything reads a row.
        m_failed.publications = std::move(groups.failed);
        m_queued.publications = std::move(groups.queued);
        m_top.publications = std::move(groups.published);
        m_sortedFor = clientId;
        m_sorted = true;
    }
    const QList<const Publication *> &failed = m_failed.publications;
    const QList<const Publication *> &queued = m_queued.publications;
    const QList<const Publication *> &published = m_top.publications;
    // Also true without a client, whose groups are empty.
    const bool empty = failed.isEmpty() && queued.isEmpty() && published.isEmpty();

    const QString subtitle = PublishTexts::Perf::subtitle(client);
    m_page->title()->setSubtitle(subtitle.isEmpty() ? std::nullopt : std::optional(subtitle));
    m_refresh->setVisible(!empty);

    m_empty->setVisible(empty);
    const bool channel = hasChannel(client);
    m_emptyMessage->setText(
        channel ? QStringLiteral(
                      "Publish approved clips to YouTube and their views, likes and comments show up here.")
                : QStringLiteral(
                      "Connect the client's YouTube channel in Strategy & Brand, then publish approved "
                      "clips. Their views show up here."));
    // Button texts take a single ampersand as the mark of a shortcut key; the doubled one is drawn
    // as one.
    m_emptyAction->setText(channel ? QStringLiteral("See Approved")
                                   : QStringLiteral("Open Strategy && Brand"));

    // Publications may be there before the client has any figures; the tiles stay hidden until
    // then.
    const bool tiles = !empty && client && client->performance;
    m_tiles->setVisible(tiles);
    if (tiles) {
        const QStringList values = tileValues(*client->performance);
        for (qsizetype i = 0; i < m_statTiles.size(); ++i)
            m_statTiles[i]->setValue(values[i]);
    }

    // Unchanged lists keep their keys and rows as they are.
    if (!sameLists) {
        for (Section *section : {&m_failed, &m_queued, &m_top})
            fill(*section);
    }
    m_failed.group->setCount(failed.size());
    m_queued.group->setCount(queued.size());
    updateWindowTitle();
}

// Must run after the section's publications are replaced: the keys stand in the same order, so key
// i belongs to publications[i], which the column's callbacks look up. An empty section hides its
// whole group, title included.
void PerformanceView::fill(Section &section)
{
    QStringList ids;
    ids.reserve(section.publications.size());
    for (const Publication *p : std::as_const(section.publications))
        ids.append(p->id);
    section.column->setKeys(ids);
    section.group->setVisible(!section.publications.isEmpty());
}

// Borrows or returns the window's title, depending on whether the page is visible. A window titled
// A reads "Performance — B" while the page shows client B, and A again once it is hidden.
void PerformanceView::updateWindowTitle()
{
    // The refresh() in the constructor ends up here too, before the page is shown; nothing is
    // borrowed yet, so the title stays untouched.
    if (!isVisible()) {
        if (m_titledWindow) {
            m_titledWindow->setWindowTitle(m_previousTitle);
            // Forgetting the window makes the next show save its title afresh, in case it changed
            // meanwhile.
            m_titledWindow = nullptr;
        }
        return;
    }
    // Saved only when the title is first borrowed. On later refreshes the window already carries
    // this page's own title, and saving that would lose the one to give back.
    if (!m_titledWindow) {
        m_titledWindow = window();
        m_previousTitle = m_titledWindow->windowTitle();
    }
    m_titledWindow->setWindowTitle(windowTitleFor(m_store.workspace()));
}

void PerformanceView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateWindowTitle();
}

void PerformanceView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Spontaneous events come from the window system, as when the window is minimized; the page is
    // still the current one then and keeps its title. In the other case isVisible() is already
    // false, so the call returns the title.
    if (!event->spontaneous())
        updateWindowTitle();
}

} // namespace tavo
