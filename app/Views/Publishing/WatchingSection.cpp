/*
 * Lists a client's watched accounts and takes links to new ones. Three store signals lead to
 * refresh(), which reads the store's current record and updates the widgets already there, making
 * or removing only what differs. The link row runs apart from that: typing and add() go through
 * refreshControls(), which reads m_adding and the typed text, so a record arriving during an add
 * leaves both alone. Cards are held twice, by account id in m_cards and by position in
 * m_cardsLayout, and refresh() keeps the two in step.
 */
#include "WatchingSection.h"

#include "AppModel.h"
#include "PostLine.h"
#include "PublishTexts.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/FieldSurface.h"
#include "WatchedAccountCard.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>

namespace tavo {

namespace {

// Spaces and tabs off both ends, as the section judges an empty link.
QString trimmedOfBlanks(const QString &text)
{
    // Narrower than QString::trimmed(), which also takes newlines and other white space. For "
    // \tab ", begin stops at 2 and end at 4, leaving "ab"; for blanks alone begin meets end and
    // the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

OwnClipsCard::OwnClipsCard(AppModel &store, const OwnClips &own, QWidget *parent)
    : QWidget(parent), m_store(store), m_own(own)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    outer->addWidget(Surface::card(content, 12));
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new PlatformTile(QStringLiteral("tavo"), content), 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new ThemedLabel(QStringLiteral("This client's clips"), Font::rowTitle(),
                                     Foreground::Primary, content));
    m_summary = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, content);
    names->addWidget(m_summary);
    header->addLayout(names, 1);
    column->addLayout(header);
    m_posts = new QWidget(content);
    auto *posts = new QVBoxLayout(m_posts);
    posts->setContentsMargins(0, 0, 0, 0);
    posts->setSpacing(8);
    column->addWidget(m_posts);
    // Needs m_summary and m_posts, both made above. setOwn() could not do this first fill, as it
    // returns early for a record equal to m_own.
    refresh();
}

void OwnClipsCard::setOwn(const OwnClips &own)
{
    // The section hands its record over at every refresh(), so an unchanged one stops here.
    if (own == m_own)
        return;
    m_own = own;
    refresh();
}

void OwnClipsCard::refresh()
{
    m_summary->setText(PublishTexts::Watched::ownSummary(m_own));
    // With five posts this is 3, with two it is 2, with none 0 and every line goes.
    const qsizetype shown = std::min<qsizetype>(m_own.posts.size(), 3);
    // Surplus lines leave from the end, so m_lines[i] keeps standing for post i; each is out of
    // the list before its removal starts.
    while (m_lines.size() > shown)
        KeyedRemoval::remove(m_lines.takeLast());
    for (qsizetype i = 0; i < shown; ++i) {
        const PostLine::Post post = PostLine::of(m_own.posts[i]);
        // Lines are reused by position, not by post: when a new post comes first, each existing
        // line is simply given another one.
        if (i < m_lines.size()) {
            m_lines[i]->setPost(post);
        } else {
            auto *line = new PostLine(
                post, [this](const QUrl &url) { m_store.openInBrowser(url); }, m_posts);
            m_posts->layout()->addWidget(line);
            m_lines.append(line);
        }
    }
}

QString OwnClipsCard::summaryText() const
{
    return m_summary->text();
}

WatchingSection::WatchingSection(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_eyebrow = new Eyebrow(QStringLiteral("Watching"), std::nullopt, this);
    column->addWidget(m_eyebrow);
    auto *about =
        new ThemedLabel(QStringLiteral("Public accounts this client doesn't own, like a competitor or "
                                       "the show's own clip page. tavo reads their public numbers as "
                                       "each post grows."),
                        Font::detail(), Foreground::Secondary, this);
    about->setWordWrap(true);
    column->addWidget(about);

    auto *addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    m_field = fieldSurface(new QLineEdit(this));
    m_field->setPlaceholderText(QStringLiteral("Paste a YouTube, Instagram or TikTok profile link"));
    connect(m_field, &QLineEdit::returnPressed, this, &WatchingSection::add);
    connect(m_field, &QLineEdit::textChanged, this, &WatchingSection::refreshControls);
    m_watch = quietButton(new QPushButton(QStringLiteral("Watch"), this));
    // Inside a dialog, an auto-default button would be clicked by Return in the field as well, on
    // top of returnPressed.
    m_watch->setAutoDefault(false);
    connect(m_watch, &QPushButton::clicked, this, &WatchingSection::add);
    addRow->addWidget(m_field, 1);
    addRow->addWidget(m_watch);
    column->addLayout(addRow);

    m_own = new OwnClipsCard(store, OwnClips{}, this);
    column->addWidget(m_own);
    // A layout of its own, so that index i in it can mean account i.
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(12);
    column->addLayout(m_cardsLayout);

    connect(&store, &AppModel::allWatchingChanged, this, &WatchingSection::refresh);
    connect(&store, &AppModel::workspaceIdChanged, this, &WatchingSection::refresh);
    connect(&store, &AppModel::workspacesChanged, this, &WatchingSection::refresh);
    // The signals tell only of later changes, so the first state is drawn here, once the widgets
    // that both calls touch exist.
    refresh();
    refreshControls();
}

// Read from the layout because m_cards is sorted by account id, not by place.
QList<WatchedAccountCard *> WatchingSection::cards() const
{
    QList<WatchedAccountCard *> out;
    for (int i = 0; i < m_cardsLayout->count(); ++i) {
        if (auto *card = qobject_cast<WatchedAccountCard *>(m_cardsLayout->itemAt(i)->widget()))
            out.append(card);
    }
    return out;
}

void WatchingSection::refresh()
{
    const std::optional<Watching> watching = m_store.watching();
    // No record counts as no accounts: the number goes, the own card hides and the last loop
    // removes every card.
    const QList<WatchedAccount> accounts = watching ? watching->accounts : QList<WatchedAccount>{};
    m_eyebrow->setTrailing(accounts.isEmpty() ? std::nullopt
                                              : std::optional(QString::number(accounts.size())));
    m_own->setVisible(watching && watching->own.published > 0);
    if (watching)
        m_own->setOwn(watching->own);

    // One card per account id, kept across snapshots and moved into the record's order.
    QSet<QString> ids;
    for (int i = 0; i < accounts.size(); ++i) {
        const WatchedAccount &account = accounts[i];
        ids.insert(account.id);
        WatchedAccountCard *card = m_cards.value(account.id);
        if (card) {
            card->setAccount(account);
        } else {
            card = new WatchedAccountCard(m_store, account, this);
            m_cards.insert(account.id, card);
        }
        // With cards A, B and a record of B, A: at 0, B is found at 1 and moved to 0, which pushes
        // A to 1, where the next turn leaves it. A new card has index -1, so it is always
        // inserted. Cards gone from the record end up behind the others.
        if (m_cardsLayout->indexOf(card) != i) {
            m_cardsLayout->removeWidget(card);
            m_cardsLayout->insertWidget(i, card);
        }
    }
    // erase() returns the next entry, so only the kept branch steps on.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        KeyedRemoval::remove(it.value());
        it = m_cards.erase(it);
    }
}

void WatchingSection::refreshControls()
{
    m_field->setEnabled(!m_adding);
    m_watch->setText(m_adding ? QStringLiteral("Adding…") : QStringLiteral("Watch"));
    m_watch->setEnabled(!m_adding && !trimmedOfBlanks(m_field->text()).isEmpty());
}

void WatchingSection::add()
{
    // Checked here too, since Return in the field calls add() whatever the button's state.
    if (m_adding || trimmedOfBlanks(m_field->text()).isEmpty())
        return;
    // The store sends nothing, and never calls back, without a client or for a link of other blanks: the
    // section would stay "Adding…" for good, so it asks only when the store will.
    if (!m_store.workspace() || m_field->text().trimmed().isEmpty())
        return;
    // Set before the store is asked, so a second Return stops at the check above and the
    // callback's reset comes last.
    m_adding = true;
    refreshControls();
    // Turns null if the section is destroyed before the answer comes.
    QPointer<WatchingSection> self(this);
    m_store.watchAccount(m_field->text(), [self](bool ok) {
        if (!self)
            return;
        // Reset before clear(), whose textChanged runs refreshControls() at once. After a failure
        // the link stays, ready to be changed or sent again.
        self->m_adding = false;
        if (ok)
            self->m_field->clear();
        // The field, disabled while adding, has the keyboard back unless the user moved on (KeyboardHome).
        self->refreshControls();
    });
}

} // namespace tavo
