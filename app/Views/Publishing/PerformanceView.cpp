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
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/Page.h"
#include "Views/Kit/PageToolbar.h"
#include "Views/Kit/ScreenTitle.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/WindowCommands.h"
#include "WatchingSection.h"

#include <QHideEvent>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace tavo {

namespace {

const char *const kTileLabels[] = {"Views", "Published", "Likes", "Comments", "All-time views"};

QStringList tileValues(const Performance &p)
{
    return {Count::compact(p.views), QString::number(p.published), Count::compact(p.likes),
            Count::compact(p.comments), Count::compact(p.totalViews)};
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

    for (auto [section, title] : {std::pair{&m_failed, "Needs attention"}, std::pair{&m_queued, "Queued"},
                                  std::pair{&m_top, "Top clips"}}) {
        auto *content = new QWidget;
        section->layout = new QVBoxLayout(content);
        section->layout->setContentsMargins(0, 0, 0, 0);
        section->layout->setSpacing(8);
        section->group = new Group2(QString::fromUtf8(title), std::nullopt, content);
        m_page->addContent(section->group);
    }

    m_watching = new WatchingSection(store);
    m_page->addContent(m_watching);
    m_page->contentLayout()->addStretch(1);

    m_history = new ChannelHistoryButton(store, this);
    PageToolbar::attach(this, {m_history});

    for (auto signal :
         {&AppModel::allPublicationsChanged, &AppModel::workspacesChanged, &AppModel::workspaceIdChanged})
        connect(&m_store, signal, this, &PerformanceView::refresh);
    refresh();
}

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

QList<PublicationRow *> PerformanceView::rows(const Group2 *group) const
{
    for (const Section *section : {&m_failed, &m_queued, &m_top}) {
        if (section->group != group)
            continue;
        QList<PublicationRow *> out;
        for (int i = 0; i < section->layout->count(); ++i) {
            if (auto *row = qobject_cast<PublicationRow *>(section->layout->itemAt(i)->widget()))
                out.append(row);
        }
        return out;
    }
    return {};
}

void PerformanceView::refresh()
{
    const std::optional<Workspace> client = m_store.workspace();
    const QList<Publication> all = m_store.publications();
    const QList<Publication> failed = PublishTexts::Perf::failed(all);
    const QList<Publication> queued = PublishTexts::Perf::queued(all);
    const QList<Publication> published = PublishTexts::Perf::published(all);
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
    m_emptyAction->setText(channel ? QStringLiteral("See Approved")
                                   : QStringLiteral("Open Strategy && Brand"));

    const bool tiles = !empty && client && client->performance;
    m_tiles->setVisible(tiles);
    if (tiles) {
        const QStringList values = tileValues(*client->performance);
        for (qsizetype i = 0; i < m_statTiles.size(); ++i)
            m_statTiles[i]->setValue(values[i]);
    }

    fill(m_failed, failed, false);
    fill(m_queued, queued, false);
    fill(m_top, published, true);
    m_failed.group->setCount(failed.size());
    m_queued.group->setCount(queued.size());
    updateWindowTitle();
}

void PerformanceView::fill(Section &section, const QList<Publication> &publications, bool ranked)
{
    QSet<QString> ids;
    for (int i = 0; i < publications.size(); ++i) {
        const Publication &p = publications[i];
        ids.insert(p.id);
        const std::optional<qint64> rank = ranked ? std::optional<qint64>(i + 1) : std::nullopt;
        PublicationRow *row = section.rows.value(p.id);
        if (row) {
            row->setPublication(p, rank);
        } else {
            row = new PublicationRow(m_store, p, rank, section.group->content());
            section.rows.insert(p.id, row);
        }
        if (section.layout->indexOf(row) != i) {
            section.layout->removeWidget(row);
            section.layout->insertWidget(i, row);
        }
    }
    for (auto it = section.rows.begin(); it != section.rows.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        KeyedRemoval::remove(it.value());
        it = section.rows.erase(it);
    }
    section.group->setVisible(!publications.isEmpty());
}

void PerformanceView::updateWindowTitle()
{
    if (!isVisible()) {
        if (m_titledWindow) {
            m_titledWindow->setWindowTitle(m_previousTitle);
            m_titledWindow = nullptr;
        }
        return;
    }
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
    if (!event->spontaneous())
        updateWindowTitle();
}

} // namespace tavo
