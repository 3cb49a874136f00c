/*
 * Builds the card of one watched account and keeps it in step with its record. The constructor
 * creates the lasting widgets once, and refresh then fills them from the stored account. It runs
 * again when a different record arrives, when the toggle is clicked and when the store signals a
 * change. The wording comes from PublishTexts::Watched, and the store adds the client's own median
 * for comparison. Post lines are reused by position, while the menu is rebuilt at each opening and
 * passes its actions to the store.
 */
#include "WatchedAccountCard.h"

#include "AppModel.h"
#include "Common/WebLink.h"
#include "PostLine.h"
#include "PublishTexts.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/Tag.h"
#include "Views/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tavo {

// The store is held by reference and must outlive the card. The widgets that refresh fills have to
// exist before the call at the end; only the platform tile may be null, because refresh creates
// it.
WatchedAccountCard::WatchedAccountCard(AppModel &store, const WatchedAccount &account, QWidget *parent)
    : QWidget(parent), m_store(store), m_account(account)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    m_parts = new QVBoxLayout(content);
    m_parts->setContentsMargins(16, 16, 16, 16);
    m_parts->setSpacing(12);
    outer->addWidget(Surface::card(content, 12));

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_tileBox = new QWidget(content);
    // The box has a fixed size and stays in the layout, so replacing the tile inside it does not
    // move the header.
    m_tileBox->setFixedSize(30, 30);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_title = new ThemedLabel(QString(), Font::rowTitle(), Foreground::Primary, content);
    m_summary = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, content);
    names->addWidget(m_title);
    names->addWidget(m_summary);
    m_tag = new Tag(QString(), Foreground(Palette::markText), content);
    m_menuButton = new QToolButton(content);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setIcon(Icons::icon(u"ellipsis.circle", Foreground::Secondary));
    m_menuButton->setIconSize(QSize(15, 15));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow Qt draws on a button with a menu, as the icon already stands for one.
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_menuButton->setToolTip(QStringLiteral("More"));
    m_menuButton->setAccessibleName(QStringLiteral("More"));
    m_menu = new QMenu(m_menuButton);
    m_menuButton->setMenu(m_menu);
    // Filled as it opens, from the account as it is then.
    connect(m_menu, &QMenu::aboutToShow, this, &WatchedAccountCard::fillMenu);
    header->addWidget(m_tileBox, 0, Qt::AlignVCenter);
    header->addLayout(names, 1);
    header->addSpacing(8);
    header->addWidget(m_tag, 0, Qt::AlignVCenter);
    header->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    m_parts->addLayout(header);

    m_message = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, content);
    m_message->setWordWrap(true);
    // The message comes from the account's record, so any markup in it is shown as typed.
    m_message->setTextFormat(Qt::PlainText);
    m_parts->addWidget(m_message);

    m_posts = new QWidget(content);
    auto *posts = new QVBoxLayout(m_posts);
    posts->setContentsMargins(0, 0, 0, 0);
    posts->setSpacing(8);
    m_parts->addWidget(m_posts);
    m_showAll = linkButton(new QPushButton(content));
    // Inside a dialog, push buttons are auto-default and could be triggered by Enter.
    m_showAll->setAutoDefault(false);
    connect(m_showAll, &QPushButton::clicked, this, [this] {
        // The choice lives in the card, not in the record, so a new record leaves it as it is.
        m_all = !m_all;
        refresh();
    });
    m_parts->addWidget(m_showAll, 0, Qt::AlignLeft);
    m_firstRead = new ThemedLabel(QStringLiteral("Reading this account for the first time."), Font::detail(),
                                  Foreground::Secondary, content);
    m_parts->addWidget(m_firstRead);

    // The summary also shows the client's own median, which can change with the watching data or
    // the workspace while the account stays the same.
    connect(&store, &AppModel::allWatchingChanged, this, &WatchedAccountCard::refresh);
    connect(&store, &AppModel::workspaceIdChanged, this, &WatchedAccountCard::refresh);
    refresh();
}

// An equal record returns early and leaves the widgets alone. A changed one is stored first,
// because refresh reads only the member.
void WatchedAccountCard::setAccount(const WatchedAccount &account)
{
    if (account == m_account)
        return;
    m_account = account;
    refresh();
}

void WatchedAccountCard::refresh()
{
    const WatchedAccount &a = m_account;
    // The tile is replaced only when its name or symbol would differ, so an ordinary update keeps
    // the same widget. On the first pass there is none, and deleting null does nothing.
    if (!m_tile || m_tile->accessibleName() != PublishTexts::Watched::platformName(a.platform) ||
        m_tile->symbol() != PublishTexts::Watched::platformSymbol(a.platform)) {
        delete m_tile;
        m_tile = new PlatformTile(a.platform, m_tileBox);
        // A child created under a parent that is already visible stays hidden until it is shown.
        m_tile->show();
    }
    m_title->setText(a.title);
    // Tooltips switch to rich text when the string looks like markup, so the title is converted to
    // be shown literally.
    m_title->setToolTip(Qt::convertFromPlainText(a.title));
    const std::optional<Watching> watching = m_store.watching();
    m_summary->setText(
        PublishTexts::Watched::accountSummary(a, watching ? watching->own.medianViews : std::nullopt));
    const std::optional<PublishTexts::Watched::AccountTag> tag = PublishTexts::Watched::accountTag(a);
    // A hidden tag keeps its last text and tint, which is why tagText checks whether it is hidden
    // first.
    m_tag->setVisible(tag.has_value());
    if (tag) {
        m_tag->setText(tag->text);
        m_tag->setTint(Foreground(tag->tint));
    }
    m_message->setText(a.message.value_or(QString()));
    m_message->setVisible(a.message.has_value());

    // One line per shown post, updated in place; lines past the shown count go.
    const qsizetype shown = PublishTexts::Watched::shownPosts(a.posts.size(), m_all);
    // Each pointer leaves m_lines before its line is removed, so the list never holds one on its
    // way out. Collapsing 8 posts to 5 removes the last three.
    while (m_lines.size() > shown)
        KeyedRemoval::remove(m_lines.takeLast());
    // Afterwards line i shows post i and the list is exactly as long as the shown count: existing
    // lines take the new post, and missing ones are added at the end.
    for (qsizetype i = 0; i < shown; ++i) {
        const PostLine::Post post = PostLine::of(a.posts[i], a.platform);
        if (i < m_lines.size()) {
            m_lines[i]->setPost(post);
        } else {
            auto *line = new PostLine(
                post, [this](const QUrl &url) { m_store.openInBrowser(url); }, m_posts);
            m_posts->layout()->addWidget(line);
            m_lines.append(line);
        }
    }
    m_posts->setVisible(!a.posts.isEmpty());
    // Appears from one post more than the collapsed limit of five. If the posts drop to five the
    // button hides but m_all stays set, so the card opens expanded when they grow again.
    m_showAll->setVisible(a.posts.size() >= 6);
    m_showAll->setText(m_all ? QStringLiteral("Show fewer")
                             : QStringLiteral("Show all ") + QString::number(a.posts.size()));
    // The hint needs both conditions: an account being read again still has its earlier posts to
    // show.
    m_firstRead->setVisible(a.posts.isEmpty() && a.status == u"waiting");
}

// Clearing deletes the menu's old actions along with their connections, so repeated openings do
// not pile up handlers.
void WatchedAccountCard::fillMenu()
{
    m_menu->clear();
    // The handlers capture this copy, so they act on the account the menu was filled for even if
    // setAccount replaces the member while it is open.
    const WatchedAccount account = m_account;
    connect(m_menu->addAction(QStringLiteral("Check Now")), &QAction::triggered, this,
            [this, account] { m_store.checkAgain(account); });
    if (WebLink::isWebLink(account.url))
        connect(m_menu->addAction(QStringLiteral("Open Profile")), &QAction::triggered, this,
                [this, account] { m_store.openInBrowser(QUrl(account.url)); });
    m_menu->addSeparator();
    // No confirmation: the engine's banner says what happened.
    connect(m_menu->addAction(QStringLiteral("Stop Watching")), &QAction::triggered, this,
            [this, account] { m_store.stopWatching(account); });
}

// Refills the menu just as opening it would, hence the const_cast. Actions taken from the menu
// earlier are deleted by this call and must not be used afterwards.
QStringList WatchedAccountCard::menuTexts() const
{
    const_cast<WatchedAccountCard *>(this)->fillMenu();
    QStringList texts;
    for (const QAction *action : m_menu->actions())
        texts.append(action->isSeparator() ? QString() : action->text());
    return texts;
}

QString WatchedAccountCard::titleText() const
{
    return m_title->text();
}

QString WatchedAccountCard::summaryText() const
{
    return m_summary->text();
}

QString WatchedAccountCard::tagText() const
{
    // isHidden reports the tag's own setting, whereas isVisible would also be false while the card
    // itself is not on screen.
    return m_tag->isHidden() ? QString() : m_tag->text();
}

QString WatchedAccountCard::messageText() const
{
    // Checks the label's own hidden flag, as tagText does, so it also works before the card is
    // shown.
    return m_message->isHidden() ? QString() : m_message->text();
}

} // namespace tavo
