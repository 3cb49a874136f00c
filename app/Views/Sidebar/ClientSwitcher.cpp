/*
 * Shows the current client as a button that opens the client's page, with a small menu button
 * beside it that switches clients or adds one. The store holds the truth: `refresh` copies its
 * current workspace into the badge and labels whenever the store signals a change, and the menu is
 * filled anew each time it is about to open. Choosing an entry only tells the store, and the row
 * changes when the store's signal comes back. Adding a client goes through a window-modal dialog
 * whose answer arrives in `addClient`.
 */
#include "ClientSwitcher.h"

#include "AppModel.h"
#include "Common/UserText.h"
#include "Views/Icons.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/PlainToolTip.h"
#include "Views/Kit/ThemedLabel.h"
#include "WorkspaceBadge.h"
#include "WorkspaceColors.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavo {

namespace {

// The client button: a plain button whose whole row is the hit area.
class RowButton : public QAbstractButton {
public:
    explicit RowButton(QWidget *parent) : QAbstractButton(parent)
    {
        // Focus comes by Tab and not by a click, so the ring drawn below appears for keyboard
        // users and not after a mouse press.
        setFocusPolicy(Qt::TabFocus);
        FocusRing::leaveOut(this);
    }
    // The size follows the labels laid out inside; the fixed figures serve only while no layout is
    // set.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(100, 34); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(40, 34); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Palette::mark.resolved(this), 2));
        // A 2-point pen reaches 1 point to either side of its line, so the rectangle is drawn 1
        // point inside the edge to keep the ring from being clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
};

// A menu taller than the screen scrolls in one column. Without it, an agency's hundreds of clients spread
// over as many columns as the screen's height asks, a menu as wide as the screen.
class ScrollingMenuStyle final : public QProxyStyle {
public:
    // One style serves all callers, because a widget does not take ownership of the style it is
    // given. The application owns it, and the guarded pointer turns null when it is destroyed, so
    // a later call makes a new one.
    static ScrollingMenuStyle *instance()
    {
        static QPointer<ScrollingMenuStyle> style;
        if (!style)
            style = new ScrollingMenuStyle;
        return style;
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        if (hint == SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

private:
    // A proxy style takes ownership of the style it wraps. It therefore gets a fresh one created
    // by name, since wrapping the application's own style object would take that away from the
    // application.
    ScrollingMenuStyle()
        : QProxyStyle(QStyleFactory::create(QApplication::style() ? QApplication::style()->name()
                                                                  : QStringLiteral("Fusion")))
    {
        if (qApp)
            setParent(qApp);
    }
};

} // namespace

ClientSwitcher::ClientSwitcher(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("clientSwitcher"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(2);

    m_clientButton = new RowButton(this);
    m_clientButton->setToolTip(QStringLiteral("Strategy, brand and channels"));
    // A button keeps at least its ideal width; this one gives way so that a long name ends in "…" and the
    // switch button beside it stays in the sidebar.
    m_clientButton->setSizePolicy(QSizePolicy::Preferred, m_clientButton->sizePolicy().verticalPolicy());
    auto *label = new QHBoxLayout(m_clientButton);
    label->setContentsMargins(6, 5, 0, 5);
    label->setSpacing(9);
    // The holder keeps 24 points free for the badge, which `refresh` can make only once there is a
    // client.
    m_badgeHolder = new QWidget(m_clientButton);
    m_badgeHolder->setFixedSize(24, 24);
    // The badge and the labels lie on top of the button, so they let mouse events through;
    // otherwise a click on the name would not reach it.
    m_badgeHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(m_badgeHolder, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name =
        new ThemedLabel(QString(), Font::system(13.5, QFont::DemiBold), Foreground::Primary, m_clientButton);
    m_name->setObjectName(QStringLiteral("clientName"));
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_caption =
        new ThemedLabel(QStringLiteral("Client"), Font::system(11), Foreground::Tertiary, m_clientButton);
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_name);
    texts->addWidget(m_caption);
    label->addLayout(texts);
    label->addStretch(1);
    connect(m_clientButton, &QAbstractButton::clicked, this,
            [this] { m_store.go(Screen::of(Screen::Kind::Client)); });
    row->addWidget(m_clientButton, 1);

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("switchClient"));
    m_menuButton->setToolTip(QStringLiteral("Switch client"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setFixedSize(24, 24);
    m_menuButton->setIcon(Icons::icon(u"chevron.up.chevron.down", Foreground::Secondary));
    m_menuButton->setIconSize(QSize(10, 10));
    // The menu opens on the press itself, since the button has no action of its own.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_menu = new QMenu(m_menuButton);
    m_menu->setStyle(ScrollingMenuStyle::instance());
    // A name cut short for room is read whole in its entry's tooltip.
    m_menu->setToolTipsVisible(true);
    m_menuButton->setMenu(m_menu);
    // Review counts have no signal connected here, so they are read afresh each time the menu
    // opens.
    connect(m_menu, &QMenu::aboutToShow, this, &ClientSwitcher::rebuildMenu);
    row->addWidget(m_menuButton, 0, Qt::AlignVCenter);

    for (auto signal : {&AppModel::workspacesChanged, &AppModel::workspaceIdChanged})
        connect(&m_store, signal, this, &ClientSwitcher::refresh);
    // Both run once by hand, as no signal has arrived yet: the row needs its first client and the
    // menu its first entries.
    refresh();
    rebuildMenu();
}

// "Studio" with 3 gives "Studio  ·  3 to review"; with 0 or less it stays "Studio".
QString ClientSwitcher::menuTitle(const QString &name, qint64 toReview)
{
    if (toReview < 1)
        return name;
    return name + QStringLiteral("  ·  ") + QString::number(toReview) + QStringLiteral(" to review");
}

// Without a current client the button is disabled, the badge and the caption are hidden, and the
// app's name stands in for the client's.
void ClientSwitcher::refresh()
{
    const std::optional<Workspace> client = m_store.workspace();
    m_clientButton->setEnabled(client.has_value());
    if (client) {
        // The badge needs a workspace to be built, so it is made for the first client and
        // afterwards only given new ones. It needs an explicit `show`, as its parent may already
        // be on screen.
        if (!m_badge) {
            m_badge = new WorkspaceBadge(*client, 24, m_badgeHolder);
            m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_badge->show();
        }
        m_badge->setWorkspace(*client);
        m_badgeHolder->show();
        m_name->setText(client->name);
        m_caption->show();
    } else {
        m_badgeHolder->hide();
        m_name->setText(QStringLiteral("tavo"));
        m_caption->hide();
    }
    // The button has no text of its own, only labels laid over it, so a screen reader is given the
    // name here.
    m_clientButton->setAccessibleName(m_name->text());
}

void ClientSwitcher::rebuildMenu()
{
    // Clearing deletes the menu's own actions, and their connections go with them, so rebuilding
    // does not pile up handlers.
    m_menu->clear();
    const std::optional<Workspace> current = m_store.workspace();
    const QFontMetricsF metrics(m_menu->font());
    for (const Workspace &client : m_store.workspaces()) {
        const bool isCurrent = current && current->id == client.id;
        // Only the name is shortened, before the count is added, so a long name cannot push "3 to
        // review" out of the entry.
        const QString name = metrics.elidedText(client.name, Qt::ElideRight, kMenuNameWidth);
        QAction *item = m_menu->addAction(UserText::forControl(menuTitle(name, m_store.reviewCount(client))));
        item->setData(client.id);
        if (name != client.name)
            item->setToolTip(plainToolTip(client.name));
        if (isCurrent)
            item->setIcon(Icons::icon(u"checkmark"));
        connect(item, &QAction::triggered, this, [this, id = client.id] {
            // The client as the store holds it when chosen, not as it was when the menu was built.
            for (const Workspace &w : m_store.workspaces()) {
                // A client that has left the store since the menu was built matches nothing, and
                // the choice then has no effect.
                if (w.id == id) {
                    m_store.select(w);
                    return;
                }
            }
        });
    }
    // Added after the loop, so a client can be added even when the list is empty.
    m_menu->addSeparator();
    QAction *add = m_menu->addAction(Icons::icon(u"plus"), QStringLiteral("Add Client…"));
    connect(add, &QAction::triggered, this, &ClientSwitcher::startNaming);
}

void ClientSwitcher::startNaming()
{
    // Only one naming dialog is open at a time: asking again empties its field and brings it to
    // the front.
    if (m_naming) {
        m_nameField->clear();
        m_naming->raise();
        return;
    }
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("newClientDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("New client"));
    dialog->setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(10);
    auto *title =
        new ThemedLabel(QStringLiteral("New client"), Font::rowTitle(), Foreground::Primary, dialog);
    column->addWidget(title);
    auto *message =
        new ThemedLabel(QStringLiteral("One per client or account. You'll set its strategy and look next."),
                        Font::detail(), Foreground::Secondary, dialog);
    message->setWordWrap(true);
    column->addWidget(message);
    auto *field = new QLineEdit(dialog);
    field->setPlaceholderText(QStringLiteral("Client or account name"));
    field->setAccessibleName(QStringLiteral("Client or account name"));
    column->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setAutoDefault(false);
    auto *add = new QPushButton(QStringLiteral("Add"), dialog);
    // Enter in the text field presses "Add". "Cancel" is not auto-default, so it does not take
    // that role over when it has the focus.
    add->setDefault(true);
    add->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &ClientSwitcher::addClient);
    m_naming = dialog;
    m_nameField = field;
    dialog->resize(360, dialog->sizeHint().height());
    // `open` returns at once and blocks only this window; the name is handled later, in
    // `addClient`.
    dialog->open();
    field->setFocus();
}

void ClientSwitcher::addClient()
{
    if (!m_naming)
        return;
    // The name is read before `accept`, which closes the dialog and so sets off its deletion.
    // Surrounding spaces are dropped, and a name of spaces alone closes the dialog without making
    // a client.
    const QString name = m_nameField->text().trimmed();
    m_naming->accept();
    if (name.isEmpty())
        return;
    // The store opens the new client's page once the engine has made it. Opened now, a failed add would
    // leave the user on the page of the client that was already there, as if it were the new one.
    m_store.createWorkspace(name, WorkspaceColors::forNewClient(m_store.workspaces()));
}

void ClientSwitcher::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

void ClientSwitcher::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void ClientSwitcher::mousePressEvent(QMouseEvent *event)
{
    // The whole row lights up under the pointer: a press on it beside the client button, around the
    // chevron's few points, opens the menu as the chevron does, rather than doing nothing.
    if (event->button() == Qt::LeftButton && m_menuButton->isEnabled()) {
        event->accept();
        // `showMenu` returns only once the menu has closed, so the event is accepted before the
        // call.
        m_menuButton->showMenu();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Painted beneath the child widgets, so the highlight lies behind the badge, the texts and the
// chevron.
void ClientSwitcher::paintEvent(QPaintEvent *)
{
    if (!m_hovering)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::fill.resolved(this));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace tavo
