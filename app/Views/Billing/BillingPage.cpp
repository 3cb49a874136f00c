/*
 * Shows either the empty state or a scrolling column with the title and the current client's pane.
 * Store signals lead to refresh, which compares the client's id with the pane's and swaps the pane
 * when they differ. The window's title is borrowed: updateWindowTitle remembers the old one when
 * the page starts showing a client and puts it back when that ends.
 */
#include "BillingPage.h"

#include "AppModel.h"
#include "BillingPane.h"
#include "BillingTexts.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/ScreenTitle.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace tavo {

BillingPage::BillingPage(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_empty = new EmptyState(
        QStringLiteral("creditcard"), QStringLiteral("No client yet"),
        QStringLiteral(
            "Add a client from the switcher at the top of the sidebar, then set its retainer here."),
        std::nullopt, this);
    outer->addWidget(m_empty);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto *canvasRow = new QHBoxLayout(canvas);
    canvasRow->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(canvas);
    column->setMaximumWidth(716);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    canvasRow->addStretch(1);
    // The stretch of 100 against 1 on each side gives the column nearly all the width until its
    // maximum stops it. On a canvas 1000 wide it takes 716, and the sides share the remaining 284,
    // 142 each.
    canvasRow->addWidget(column, 100, Qt::AlignTop);
    canvasRow->addStretch(1);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 24);
    m_column->setSpacing(0);
    m_title = new ScreenTitle(QStringLiteral("Billing"), std::nullopt, column);
    auto *titleBox = new QVBoxLayout;
    titleBox->setContentsMargins(38, 24, 38, 4);
    titleBox->addWidget(m_title);
    m_column->addLayout(titleBox);
    m_scroll->setWidget(canvas);
    outer->addWidget(m_scroll);

    for (auto signal : {&AppModel::workspacesChanged, &AppModel::workspaceIdChanged})
        connect(&m_store, signal, this, &BillingPage::refresh);
    // The page is not visible yet, so this fills it without touching the window's title; showEvent
    // does that later.
    refresh();
}

BillingPage::~BillingPage()
{
    // The pane saves its pending edit as it goes (the store's change reaches no half-gone page); the
    // window's title is given back.
    disconnect(&m_store, nullptr, this, nullptr);
    delete std::exchange(m_pane, nullptr);
    if (m_titledWindow)
        m_titledWindow->setWindowTitle(m_previousTitle);
}

void BillingPage::refresh()
{
    const std::optional<Workspace> client = m_store.workspace();
    m_empty->setVisible(!client);
    m_scroll->setVisible(client.has_value());
    if (m_pane && (!client || client->id != m_pane->workspaceId())) {
        // Hidden first: the old client's edit reaches the store before anything else happens. That save
        // changes the store, which runs this again: the old pane is no longer ours by then.
        KeyedRemoval::remove(std::exchange(m_pane, nullptr));
    }
    // If removing the old pane ran refresh again, that inner run has already made the new pane,
    // and this test keeps a second one from being added.
    if (client && !m_pane) {
        m_pane = new BillingPane(m_store, *client, m_column->parentWidget());
        m_column->addWidget(m_pane);
        m_pane->setContentsMargins(18, 18, 18, 0);
    }
    if (client)
        m_title->setSubtitle(Billing::subtitle(*client));
    updateWindowTitle();
}

void BillingPage::updateWindowTitle()
{
    const bool wanted = isVisible() && m_store.workspace().has_value();
    // m_titledWindow also marks the title as taken. Without that test a second refresh would
    // remember "Billing" as the previous title and the real one would be lost.
    if (wanted && !m_titledWindow) {
        m_titledWindow = window();
        m_previousTitle = m_titledWindow->windowTitle();
        m_titledWindow->setWindowTitle(QStringLiteral("Billing"));
    } else if (!wanted && m_titledWindow) {
        m_titledWindow->setWindowTitle(m_previousTitle);
        m_titledWindow = nullptr;
    }
}

void BillingPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateWindowTitle();
}

void BillingPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        updateWindowTitle();
}

} // namespace tavo
