#include "ClientEditor.h"

#include "AppModel.h"
#include "ChannelsPane.h"
#include "ClientBrandSegment.h"
#include "ClientCopy.h"
#include "Colors.h"
#include "Confirmation.h"
#include "StrategyPane.h"
#include "Views/Icons.h"
#include "Views/Kit/FieldProblem.h"
#include "Views/Kit/NameField.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/WindowCommands.h"
#include "Views/Sidebar/WorkspaceBadge.h"
#include "Views/Sidebar/WorkspaceColors.h"
#include "Views/Theme.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tavo {

ColorSwatch::ColorSwatch(const QString &color, QWidget *parent) : QAbstractButton(parent), m_color(color)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Client colour"));
    setAccessibleName(QStringLiteral("Color ") + color);
    setFocusPolicy(Qt::TabFocus);
}

void ColorSwatch::setMarked(bool marked)
{
    if (m_marked == marked)
        return;
    m_marked = marked;
    update();
}

QSize ColorSwatch::sizeHint() const
{
    return {18, 18}; // the disc and its ring, 2.5 beyond it on every side
}

void ColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorFromCss(m_color));
    painter.drawEllipse(centre, 6, 6);
    if (m_marked) {
        // A 1.5-pixel ring stroked inside a circle 2.5 beyond the disc.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::primary(this), 1.5));
        painter.drawEllipse(centre, 8.5 - 0.75, 8.5 - 0.75);
    }
}

QString ClientEditor::paneName(Pane pane)
{
    switch (pane) {
    case Pane::Strategy:
        return QStringLiteral("Strategy");
    case Pane::Brand:
        return QStringLiteral("Brand");
    case Pane::Channels:
        return QStringLiteral("Channels");
    }
    return QString();
}

ClientEditor::ClientEditor(AppModel &store, const Workspace &client, QWidget *parent)
    : QWidget(parent), m_store(store), m_copy(new ClientCopy(client, this)),
      m_storedLogo(client.brand.logo.path)
{
    setObjectName(QStringLiteral("clientEditor"));
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { send(m_pendingSave); });

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(buildHeader());
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    stack->addWidget(line);
    m_paneArea = new QVBoxLayout;
    m_paneArea->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(m_paneArea, 1);

    connect(m_copy, &ClientCopy::changed, this, &ClientEditor::changed);
    connect(&m_store, &AppModel::workspacesChanged, this, &ClientEditor::refreshRemoval);
    refreshHeader();
    refreshRemoval();
    setPane(Pane::Strategy);
}

ClientEditor::~ClientEditor()
{
    flush();
}

QString ClientEditor::clientId() const
{
    return m_copy->value().id;
}

QWidget *ClientEditor::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(28, 20, 28, 12);
    row->setSpacing(14);

    m_badge = new WorkspaceBadge(m_copy->value(), 32, header);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    auto *names = new QVBoxLayout;
    names->setSpacing(5);
    m_name = new NameField(header);
    m_name->setObjectName(QStringLiteral("clientName"));
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setFrame(false);
    m_name->setFont(Font::system(20, QFont::Bold));
    m_name->setMaximumWidth(260);
    m_name->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // A name is kept as typed, spaces and all. A blank one is refused, as the engine refuses it: the field
    // keeps it and says why, while the copy (and so every save and the sidebar) keeps the last name.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        const bool blank = text.trimmed().isEmpty();
        m_nameProblem->setProblem(blank ? QStringLiteral("A client needs a name.") : QString());
        m_name->setAccessibleDescription(m_nameProblem->problem());
        if (!blank)
            m_copy->edit([&](Workspace &w) { w.name = text; });
    });
    names->addWidget(m_name);
    m_nameProblem = new FieldProblem(Font::detail(), header);
    m_nameProblem->setObjectName(QStringLiteral("clientNameProblem"));
    names->addWidget(m_nameProblem);
    auto *swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(6);
    for (const QString &color : WorkspaceColors::all()) {
        auto *swatch = new ColorSwatch(color, header);
        connect(swatch, &QAbstractButton::clicked, this,
                [this, color] { m_copy->edit([&](Workspace &w) { w.color = color; }); });
        m_swatches.append(swatch);
        swatchRow->addWidget(swatch);
    }
    swatchRow->addStretch(1);
    names->addLayout(swatchRow);
    // The names column takes the room the switcher leaves, so a long name shows up to the field's 260
    // pixels, not at the width a line field asks for at rest.
    row->addLayout(names, 1);
    row->addSpacing(16);

    // The pane switcher: one checked button at a time.
    auto *switcher = new QWidget(header);
    switcher->setObjectName(QStringLiteral("Pane"));
    switcher->setAccessibleName(QStringLiteral("Pane"));
    auto *segments = new QHBoxLayout(switcher);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_paneGroup = new QButtonGroup(switcher);
    m_paneGroup->setObjectName(QStringLiteral("Pane"));
    m_paneGroup->setExclusive(true);
    for (Pane pane : {Pane::Strategy, Pane::Brand, Pane::Channels}) {
        auto *button = new QPushButton(paneName(pane), switcher);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        m_paneGroup->addButton(button, int(pane));
        segments->addWidget(button);
    }
    connect(m_paneGroup, &QButtonGroup::idClicked, this, [this](int id) { setPane(Pane(id)); });
    row->addWidget(switcher, 0, Qt::AlignVCenter);

    m_menuButton = new QToolButton(header);
    m_menuButton->setObjectName(QStringLiteral("more"));
    m_menuButton->setIcon(Icons::icon(u"ellipsis.circle", Foreground::Secondary));
    m_menuButton->setIconSize(QSize(16, 16));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setToolTip(QStringLiteral("More"));
    m_menuButton->setAccessibleName(QStringLiteral("More"));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_menu = new QMenu(m_menuButton);
    m_menu->addAction(QStringLiteral("Show Folder in File Manager"), this, [this] {
        // An empty path names no folder: nothing to show.
        const QString folder = m_copy->value().folder;
        if (!folder.isEmpty())
            m_store.reveal(QUrl::fromLocalFile(folder));
    });
    m_menu->addAction(QStringLiteral("tavo's Notes…"), this,
                      [] { WindowCommands::center().postOpenNotes(); });
    m_menu->addSeparator();
    m_remove = m_menu->addAction(QStringLiteral("Remove Client…"), this, &ClientEditor::confirmRemoval);
    m_menuButton->setMenu(m_menu);
    row->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    return header;
}

QAbstractButton *ClientEditor::paneButton(Pane pane) const
{
    return m_paneGroup->button(int(pane));
}

void ClientEditor::setPane(Pane pane)
{
    m_paneGroup->button(int(pane))->setChecked(true);
    if (m_paneWidget && pane == m_pane)
        return;
    m_pane = pane;
    // Each pane is built anew over the copy; the copy itself stays as it is, and nothing is saved.
    if (m_paneWidget) {
        m_paneArea->removeWidget(m_paneWidget);
        m_paneWidget->hide();
        m_paneWidget->deleteLater();
    }
    switch (pane) {
    case Pane::Strategy:
        m_paneWidget = new StrategyPane(m_store, *m_copy, this);
        break;
    case Pane::Brand:
        m_paneWidget = makeBrandSegment(m_store, *m_copy, this);
        break;
    case Pane::Channels:
        m_paneWidget = new ChannelsPane(m_store, Watch::shared(), this);
        break;
    }
    m_paneArea->addWidget(m_paneWidget, 1);
}

void ClientEditor::takeStored(const Workspace &stored)
{
    if (stored.id != clientId() || stored.brand.logo.path == m_storedLogo)
        return;
    // The logo is set and removed through the store; its new path comes back into the copy, which then
    // carries it in every save.
    m_storedLogo = stored.brand.logo.path;
    m_copy->brand().edit([&](BrandKit &brand) { brand.logo.path = m_storedLogo; });
}

void ClientEditor::changed()
{
    m_edited = true;
    m_pendingSave = m_copy->value();
    m_saveTimer.start();
    refreshHeader();
}

void ClientEditor::flush()
{
    m_saveTimer.stop();
    // Only edits the engine has not taken yet: a visit, or a second flush, sends nothing over newer changes.
    if (m_edited)
        send(m_copy->value());
}

void ClientEditor::send(const Workspace &client)
{
    m_edited = false;
    // A refused save leaves the edits unsaved: the next save, or leaving the page, sends them again.
    const QPointer<ClientEditor> self(this);
    m_store.save(client, [self] {
        if (self)
            self->m_edited = true;
    });
}

void ClientEditor::hideEvent(QHideEvent *event)
{
    flush();
    QWidget::hideEvent(event);
}

void ClientEditor::refreshHeader()
{
    const Workspace &client = m_copy->value();
    m_badge->setWorkspace(client);
    // A refused name stays in the field, with what is wrong with it, until the user changes it.
    if (m_name->text() != client.name && !m_nameProblem->isVisibleTo(this))
        m_name->setText(client.name);
    for (ColorSwatch *swatch : m_swatches)
        swatch->setMarked(swatch->color().compare(client.color, Qt::CaseInsensitive) == 0);
}

void ClientEditor::refreshRemoval()
{
    // The last client cannot be removed.
    m_remove->setEnabled(m_store.workspaces().size() >= 2);
}

void ClientEditor::confirmRemoval()
{
    if (!m_remove->isEnabled())
        return;
    const QPointer<ClientEditor> self(this);
    const QString name = m_copy->value().name;
    askToConfirm(
        this, QStringLiteral("Remove ") + name + u'?',
        QStringLiteral("Its strategy, brand kit and channels are removed. A client with videos can't be "
                       "removed until they are."),
        QStringLiteral("Remove Client"), [self] {
            if (self)
                self->m_store.delete_(self->m_copy->value());
        });
}

} // namespace tavo
