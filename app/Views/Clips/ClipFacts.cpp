/*
 * Turns a clip and the store's state into a list of facts, then builds one block of widgets per
 * fact, in list order. Both a new clip and a store signal lead to the same refresh, which compares
 * the new list with the one on show. An equal list keeps its widgets and only refills the
 * publication block; a different one has the whole column rebuilt.
 */
#include "ClipFacts.h"

#include "AppModel.h"
#include "NoticeLine.h"
#include "Views/Icons.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Library/EpisodeBriefCard.h"
#include "Views/Publishing/PublicationLine.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavo {

ClipFacts::ClipFacts(AppModel &store, const Clip &clip, QWidget *parent)
    : QWidget(parent), m_store(store), m_clip(clip), m_column(new QVBoxLayout(this))
{
    // No outer margins: the page that holds the column sets the space around it.
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    // The facts depend on the client's brand and on the clip's publication as well as on the clip,
    // so these signals rerun the refresh without a new clip.
    connect(&store, &AppModel::workspacesChanged, this, &ClipFacts::refresh);
    connect(&store, &AppModel::workspaceIdChanged, this, &ClipFacts::refresh);
    connect(&store, &AppModel::allPublicationsChanged, this, &ClipFacts::refresh);
    refresh();
    if (m_facts.isEmpty())
        hide();
}

void ClipFacts::setClip(const Clip &clip)
{
    // Skipping an equal clip loses nothing, since changes on the store's side arrive through the
    // signals.
    if (clip == m_clip)
        return;
    m_clip = clip;
    refresh();
}

void ClipFacts::refresh()
{
    const std::optional<Workspace> client = m_store.workspace();
    // Only the publication's existence goes into the facts, not its content. Without a current
    // client they are worked out with no brand.
    const QList<ClipTexts::Fact> facts =
        ClipTexts::facts(m_clip, client ? std::optional(client->brand) : std::nullopt,
                         m_store.publication(m_clip).has_value());
    // The Why block is built from the clip's reasoning, so that is compared too. With no facts the
    // column is empty and this test fails, so the run reaches the end and hides the widget.
    if (facts == m_facts && m_clip.reasoning == m_reasoning && m_column->count() > 0) {
        PublicationBlock::fill(m_publicationSlot, m_store, m_store.publication(m_clip));
        return;
    }
    m_facts = facts;
    m_reasoning = m_clip.reasoning;
    // A block of the old facts may hold the button whose click changed them.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        KeyedRemoval::remove(item->widget());
        // Deleting a layout item leaves its widget alone, which is why the widget is removed
        // separately.
        delete item;
    }
    // The old slot went with the column; the pointer stays null unless a Publication fact follows.
    m_publicationSlot = nullptr;
    using Kind = ClipTexts::Fact::Kind;
    for (const ClipTexts::Fact &fact : facts) {
        switch (fact.kind) {
        case Kind::Why:
            // The reasoning is dereferenced unchecked, so a Why fact may only come with a clip
            // that has one.
            m_column->addWidget(new ClipWhy(*std::as_const(m_clip).reasoning, this));
            break;
        case Kind::Subject:
            m_column->addWidget(new NoticeLine(QStringLiteral("scope"), fact.text,
                                               Font::system(12, QFont::Medium), Foreground::Secondary, 0,
                                               this));
            break;
        case Kind::Lapsed:
            m_column->addWidget(new NoticeLine(QStringLiteral("exclamationmark.circle.fill"), fact.text,
                                               Font::system(12, QFont::Medium), Foreground(Palette::markText),
                                               0, this));
            break;
        case Kind::ClientVerdict: {
            auto *content = new QWidget;
            auto *verdict = new QVBoxLayout(content);
            verdict->setContentsMargins(12, 12, 12, 12);
            verdict->setSpacing(5);
            auto *label = new NoticeLine(
                fact.approved ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("text.bubble.fill"),
                fact.text, Font::system(12, QFont::DemiBold), Foreground::Primary, 0, content);
            // Passes the same symbol back to give it its own colour, go or mark.
            label->setSymbol(label->symbolView()->symbol(),
                             Foreground(fact.approved ? Palette::go : Palette::mark));
            verdict->addWidget(label);
            if (!fact.detail.isEmpty()) {
                auto *note = new ThemedLabel(fact.detail, Font::system(13), Foreground::Primary, content);
                // Shows the note literally, even if it contains markup.
                note->setTextFormat(Qt::PlainText);
                note->setWordWrap(true);
                note->setTextInteractionFlags(Qt::TextSelectableByMouse);
                verdict->addWidget(note);
            }
            m_column->addWidget(Surface::wrap(content, 10, Palette::fill));
            break;
        }
        case Kind::Publication: {
            // Publication block: filled by the publishing views from AppModel::publication(for:).
            m_publicationSlot = new QWidget(this);
            m_publicationSlot->setObjectName(QStringLiteral("publicationSlot"));
            auto *slotLayout = new QVBoxLayout(m_publicationSlot);
            slotLayout->setContentsMargins(0, 0, 0, 0);
            m_column->addWidget(m_publicationSlot);
            PublicationBlock::fill(m_publicationSlot, m_store, m_store.publication(m_clip));
            break;
        }
        case Kind::Error:
            m_column->addWidget(new NoticeLine(QStringLiteral("exclamationmark.triangle"), fact.text,
                                               Font::system(12), Foreground::Secondary, 0, this));
            break;
        }
    }
    // Hidden when empty, so that a surrounding layout leaves no gap for it.
    setVisible(!facts.isEmpty());
}

} // namespace tavo
