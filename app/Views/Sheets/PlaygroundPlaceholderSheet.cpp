/*
 * Puts three settings editors into a scroll area and slips it into the column the base sheet has
 * already built. The two holders are filled once, from the client current at construction, and the
 * editors work on these: all three on the strategy, the last on the brand kit too. A later change
 * of client does not reach an open sheet.
 */
#include "PlaygroundPlaceholderSheet.h"

#include "Store/AppModel.h"
#include "Views/Settings/ClipAmountPicker.h"
#include "Views/Settings/MoreOptions.h"
#include "Views/Settings/TopicFields.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tavo {

namespace {

// With no current client the editors start from a default-constructed strategy; startingBrand does
// the same for the brand kit.
Strategy startingStrategy(const AppModel &store)
{
    const std::optional<Workspace> client = store.workspace();
    return client ? client->strategy : Strategy{};
}

BrandKit startingBrand(const AppModel &store)
{
    const std::optional<Workspace> client = store.workspace();
    return client ? client->brand : BrandKit{};
}

} // namespace

PlaygroundPlaceholderSheet::PlaygroundPlaceholderSheet(AppModel &store, const QString &subject, QWidget *parent)
    : PlaceholderSheet(QStringLiteral("Cut playground"),
                       QStringLiteral("Starting the cut from this sheet is still to come. The settings below are "
                                      "this video's copy of the client's; changing them here changes nothing "
                                      "else yet."),
                       subject, parent),
      m_strategy(startingStrategy(store)), m_brand(startingBrand(store))
{
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 12, 8);
    column->setSpacing(20);
    m_amount = new ClipAmountPicker(m_strategy, body);
    m_topics = new TopicFields(m_strategy, body);
    m_more = new MoreOptions(m_strategy, m_brand, MoreOptions::Showing::all, body);
    column->addWidget(m_amount);
    column->addWidget(m_topics);
    column->addWidget(m_more);
    column->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("playgroundSettings"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the body's background filling on.
    body->setAutoFillBackground(false);
    // Above the stretch and the buttons the base sheet ends with.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // The base column holds five items here, so the index is 5 - 2 = 3: after the subject, before
    // the stretch. The cast above relies on the base constructor installing a QVBoxLayout.
    layout->insertWidget(layout->count() - 2, scroll, 1);
    setMinimumWidth(620);
    resize(660, 640);
}

} // namespace tavo
