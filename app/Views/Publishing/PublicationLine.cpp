/*
 * Shows the state of a publication in two sizes: a single line with symbol and text, and a block
 * with progress, numbers, analytics, error and action buttons. Both take their wording and symbols
 * from `PublishTexts::statusLook` and skip a publication equal to the one they hold. The static
 * `fill` functions are the way to put either into a slot: they make the widget the first time,
 * update it afterwards and hide the slot when there is no publication. The block's buttons send
 * their actions to the store.
 */
#include "PublicationLine.h"

#include "AppModel.h"
#include "PublicationAnalytics.h"
#include "PublishTexts.h"
#include "Views/Icons.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/RelativeClock.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace tavo {

namespace {

QFont publicationLineFont()
{
    return Font::system(10.5, QFont::DemiBold);
}

} // namespace

PublicationLine::PublicationLine(const Publication &publication, QWidget *parent, Foreground plain)
    : QWidget(parent), m_publication(publication), m_plain(plain)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 1, 0, 0);
    row->setSpacing(4);
    m_symbol = new SymbolView(QString(), 11, plain, this);
    m_text = new ThemedLabel(QString(), publicationLineFont(), plain, this);
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    m_publication.status = QStringLiteral("\x01"); // differs from every status, so the first set draws
    setPublication(publication);
}

void PublicationLine::setPublication(const Publication &publication)
{
    if (publication == m_publication)
        return;
    m_publication = publication;
    const PublishTexts::StatusLook look = PublishTexts::statusLook(publication);
    // The stop colour overrides the caller's plain colour only while the state calls for it; the
    // next state without it brings the plain colour back.
    const Foreground color = look.lineStop ? Foreground(Palette::stop) : m_plain;
    m_symbol->setSymbol(look.lineSymbol);
    m_symbol->setForeground(color);
    m_text->setForeground(color);
    m_text->setText(look.lineText);
    setAccessibleName(look.lineText);
}

QString PublicationLine::text() const
{
    return m_text->text();
}

QString PublicationLine::symbol() const
{
    return m_symbol->symbol();
}

// Keeps at most one line in the slot. Without a publication the slot is hidden but the line stays,
// ready to be reused. The slot must already have a layout when the first line is made, and `plain`
// counts only then: later calls leave the line's colour as it was. A null slot is ignored.
void PublicationLine::fill(QWidget *slot, const std::optional<Publication> &publication, Foreground plain)
{
    if (!slot)
        return;
    // Looks at direct children only, so a line nested deeper inside the slot's other content is
    // not taken for this one.
    auto *line = slot->findChild<PublicationLine *>(QString(), Qt::FindDirectChildrenOnly);
    if (!publication) {
        slot->hide();
        return;
    }
    if (line) {
        line->setPublication(*publication);
    } else {
        line = new PublicationLine(*publication, slot, plain);
        slot->layout()->addWidget(line);
    }
    slot->show();
}

PublicationBlock::PublicationBlock(AppModel &store, const Publication &publication, QWidget *parent)
    : QWidget(parent), m_store(store), m_publication(publication)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    outer->addWidget(Surface::wrap(content, 10, Palette::fill));

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(5);
    m_symbol = new SymbolView(QString(), 12, Foreground::Primary, content);
    m_title = new ThemedLabel(QString(), Font::system(12, QFont::DemiBold), Foreground::Primary, content);
    m_title->setWordWrap(true);
    titleRow->addWidget(m_symbol, 0, Qt::AlignTop);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);

    m_progress = new QProgressBar(content);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    column->addWidget(m_progress);

    m_numbers =
        new ThemedLabel(QString(), Font::withTabularDigits(Font::system(12)), Foreground::Primary, content);
    column->addWidget(m_numbers);
    // The box shows only for a published post; the analytics inside decide whether they show anything.
    m_analyticsBox = new QWidget(content);
    auto *box = new QVBoxLayout(m_analyticsBox);
    box->setContentsMargins(0, 0, 0, 0);
    // The box and the analytics row are hidden separately: `refresh` sets the box by status, and
    // the row sets itself by its data. With a single widget the two decisions would overwrite each
    // other.
    m_analytics = new PublicationAnalytics(store, publication, m_analyticsBox);
    box->addWidget(m_analytics);
    column->addWidget(m_analyticsBox);
    m_visibility = new ThemedLabel(QString(), Font::system(12), Foreground::Secondary, content);
    m_visibility->setWordWrap(true);
    column->addWidget(m_visibility);
    m_error = new ThemedLabel(QString(), Font::system(12), Foreground::Primary, content);
    // Error text can contain angle brackets; as plain text it is shown as written and not read as
    // markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    // Lets the user select the message and copy it.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_error);

    m_actionRow = new QWidget(content);
    auto *actions = new QHBoxLayout(m_actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(12);
    // The stretch stays the last item of the row and keeps the buttons to the left; `refresh`
    // inserts them in front of it.
    actions->addStretch(1);
    column->addWidget(m_actionRow);
    // Touches each of the widgets above, so it must come after they are all made.
    refresh();
    // "On YouTube since 3 minutes ago" moves on while the block shows.
    RelativeClock::keep(m_title, [this] { return PublishTexts::statusLook(m_publication).blockTitle; });
}

void PublicationBlock::setPublication(const Publication &publication)
{
    if (publication == m_publication)
        return;
    m_publication = publication;
    refresh();
}

// Derives the whole block from the stored publication. Each part is both filled and shown or
// hidden on every run, so nothing of the former state remains when, for example, an upload becomes
// a published post.
void PublicationBlock::refresh()
{
    const Publication &p = m_publication;
    const PublishTexts::StatusLook look = PublishTexts::statusLook(p);
    m_symbol->setSymbol(look.blockSymbol);
    m_symbol->setForeground(Foreground(look.blockColor));
    m_title->setForeground(Foreground(look.blockColor));
    m_title->setText(look.blockTitle);

    const bool uploading = p.status == u"uploading";
    m_progress->setVisible(uploading);
    // Clamped while still 64 bits wide and only then narrowed, so a progress of 130 draws as 100
    // and a huge value cannot wrap around.
    m_progress->setValue(int(std::clamp<qint64>(p.progress, 0, 100)));

    const bool published = p.status == u"published";
    m_numbers->setText(PublishTexts::blockNumbers(p));
    m_numbers->setVisible(published);
    m_analytics->setPublication(p);
    m_analyticsBox->setVisible(published);
    const std::optional<QString> visibility = PublishTexts::visibilityLine(p);
    m_visibility->setText(visibility.value_or(QString()));
    m_visibility->setVisible(published && visibility.has_value());

    // An absent error and an empty one both hide the label.
    const bool error = p.error && !p.error->isEmpty();
    m_error->setText(p.error.value_or(QString()));
    m_error->setVisible(error);

    // The buttons are made again only when the set of actions changes.
    const QStringList wanted = PublishTexts::blockActions(p);
    // Compares the texts in order with those on the present buttons, so the same actions in
    // another order also rebuild the row. An upload that only moves its progress keeps its
    // buttons, and with them the focus and a press under way.
    if (wanted != actions()) {
        // One of them may be the button whose click changed the publication.
        for (QPushButton *gone : std::as_const(m_actions))
            KeyedRemoval::remove(gone);
        // Cleared at once, so `actions` and `action` no longer report the old buttons.
        m_actions.clear();
        auto *row = static_cast<QHBoxLayout *>(m_actionRow->layout());
        for (const QString &text : wanted) {
            auto *button = new QPushButton(text, m_actionRow);
            button->setFlat(true);
            button->setAutoDefault(false);
            button->setFont(Font::system(12));
            button->setCursor(Qt::PointingHandCursor);
            // The last item is the stretch, so the index before it keeps the wanted order: with
            // only the stretch there the first button goes to 0 and the next to 1.
            row->insertWidget(row->count() - 1, button);
            m_actions.append(button);
            // The action is chosen by the button's text, which must match the strings from
            // `blockActions` exactly; a text without a branch here does nothing. The publication
            // is read at the click, because a button can outlive several updates. "Cancel" and
            // "Dismiss" make the same call to the store.
            connect(button, &QPushButton::clicked, this, [this, text] {
                const Publication &now = m_publication;
                if (text == u"Open on YouTube" && now.url)
                    m_store.openInBrowser(QUrl(*now.url));
                else if (text == u"Copy Link" && now.url) {
                    QClipboard *clipboard = QGuiApplication::clipboard();
                    clipboard->clear();
                    // Percent-encodes the address, so a space is copied as %20 and the link stays
                    // in one piece when pasted into text.
                    clipboard->setText(QUrl(*now.url).toString(QUrl::FullyEncoded));
                    m_store.show(QStringLiteral("Link copied"), false);
                } else if (text == u"Cancel" || text == u"Dismiss")
                    m_store.cancel(now);
                else if (text == u"Try Again")
                    m_store.retry(now);
            });
        }
    }
}

// Needs both flags: the box is hidden unless the post is published, and the row inside hides when
// it has nothing to show. Neither depends on the window being on screen.
bool PublicationBlock::analyticsShown() const
{
    return !m_analyticsBox->isHidden() && !m_analytics->isHidden();
}

QString PublicationBlock::title() const
{
    return m_title->text();
}

// Read from the buttons themselves, so there is no second list to keep in step with them.
QStringList PublicationBlock::actions() const
{
    QStringList texts;
    for (const QPushButton *button : m_actions)
        texts.append(button->text());
    return texts;
}

// Gives null when the present state doesn't offer this action.
QPushButton *PublicationBlock::action(const QString &text) const
{
    for (QPushButton *button : m_actions) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Follows the same rules as `PublicationLine::fill`: one block per slot, kept while hidden, and a
// layout needed for the first. The store is bound when the block is made, so a different store
// passed later has no effect on it.
void PublicationBlock::fill(QWidget *slot, AppModel &store, const std::optional<Publication> &publication)
{
    if (!slot)
        return;
    auto *block = slot->findChild<PublicationBlock *>(QString(), Qt::FindDirectChildrenOnly);
    if (!publication) {
        slot->hide();
        return;
    }
    if (block) {
        block->setPublication(*publication);
    } else {
        block = new PublicationBlock(store, *publication, slot);
        slot->layout()->addWidget(block);
    }
    slot->show();
}

} // namespace tavo
