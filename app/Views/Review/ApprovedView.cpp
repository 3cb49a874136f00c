#include "ApprovedView.h"

#include "AppModel.h"
#include "ApprovedExport.h"
#include "Engine/WorkPool.h"
#include "ReviewTexts.h"
#include "Views/Clips/ClipCard.h"
#include "Views/Clips/ClipInspector.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/Page.h"
#include "Views/Kit/PutAside.h"
#include "Views/Kit/ScreenTitle.h"
#include "Views/Kit/SidePanel.h"
#include "Views/Theme.h"
#include "Views/Video/ClipArea.h"
#include "WindowTitle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <atomic>
#include <memory>
#include <utility>

namespace tavo {

namespace {

// The side panel's content: the inspector filling it, with the close button over its top trailing corner.
class PanelHolder : public QWidget {
public:
    explicit PanelHolder(QWidget *parent) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
    }
    QToolButton *close = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (!close)
            return;
        const QSize size = close->sizeHint();
        close->setGeometry(width() - 8 - size.width(), 8, size.width(), size.height());
        close->raise();
    }
};

} // namespace

ApprovedView::ApprovedView(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("approvedView"));
    new WindowTitle(this, QStringLiteral("Approved"));
    m_stack = new QStackedLayout(this);

    m_emptyHolder = new QWidget(this);
    new QVBoxLayout(m_emptyHolder);
    m_emptyHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_emptyHolder);

    m_page = new Page(QStringLiteral("Approved"), QString(), 1040);
    m_export = quietButton(new QPushButton(Icons::icon(u"square.and.arrow.up.on.square"),
                                           QStringLiteral("Export All…"), m_page));
    m_export->setObjectName(QStringLiteral("exportAll"));
    m_export->setAutoDefault(false);
    connect(m_export, &QPushButton::clicked, this, &ApprovedView::chooseFolder);
    m_page->addAction(m_export);
    // Hundreds of approved clips: only the cards near what shows are made.
    m_grid = new ClipArea(m_store, m_page);
    m_grid->setObjectName(QStringLiteral("approvedGrid"));
    m_grid->setColumnMaximum(212);
    connect(m_grid, &ClipArea::opened, this, [this](const QString &id) { select(id); });
    m_page->addContent(m_grid);

    auto *panel = new PanelHolder(nullptr);
    m_panel = panel;
    m_close = new QToolButton(panel);
    m_close->setObjectName(QStringLiteral("closePanel"));
    m_close->setIcon(Icons::icon(u"xmark", Foreground::Secondary));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Close the clip panel"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    connect(m_close, &QToolButton::clicked, this, [this] { select(std::nullopt); });
    panel->close = m_close;
    m_side = new SidePanel(m_page, m_panel, 340, false, this);
    m_stack->addWidget(m_side);

    for (auto signal : {&AppModel::allClipsChanged, &AppModel::allVideosChanged, &AppModel::workspacesChanged,
                        &AppModel::workspaceIdChanged})
        connect(&m_store, signal, this, &ApprovedView::refresh);
    refresh();
}

bool ApprovedView::showsList() const
{
    return m_stack->currentWidget() == m_side;
}

ClipCard *ApprovedView::card(const QString &clipId) const
{
    return m_grid->card(clipId);
}

QList<ClipCard *> ApprovedView::cards() const
{
    return m_grid->madeCards();
}

void ApprovedView::keyPressEvent(QKeyEvent *event)
{
    // The page holds the keyboard as it is arrived at: the menu keys open the chosen card's menu.
    if (showsList() && m_grid->openChosenMenu(event))
        return;
    QWidget::keyPressEvent(event);
}

void ApprovedView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (std::exchange(m_behind, false))
        refresh();
}

void ApprovedView::refresh()
{
    if (PutAside::isAside(this)) {
        m_behind = true;
        return;
    }
    m_list = m_store.approved();
    if (m_list.isEmpty()) {
        refreshEmpty();
        m_stack->setCurrentWidget(m_emptyHolder);
    } else {
        m_stack->setCurrentWidget(m_side);
    }
    m_page->title()->setSubtitle(ReviewTexts::approvedSubtitle(m_list.size()));

    m_grid->setClips(m_list, ClipArea::Mode::Grid);
    m_grid->setSelected(m_selected);
    refreshPanel();
}

void ApprovedView::refreshEmpty()
{
    const qsizetype queue = m_store.reviewQueueCount();
    if (m_empty && m_emptyQueue == queue)
        return;
    KeyedRemoval::remove(m_empty);
    m_emptyQueue = queue;
    std::optional<EmptyState::Action> action;
    if (queue > 0) {
        AppModel *store = &m_store;
        action = EmptyState::Action{ReviewTexts::reviewActionLabel(queue),
                                    [store] { store->go(Screen::of(Screen::Kind::Review)); }};
    }
    m_empty =
        new EmptyState(QStringLiteral("checkmark.seal"), QStringLiteral("Nothing approved yet"),
                       QStringLiteral("Approve clips in Review and they collect here, ready to drag into "
                                      "YouTube Studio or your editor."),
                       action, m_emptyHolder);
    m_empty->setObjectName(QStringLiteral("nothingApproved"));
    m_emptyHolder->layout()->addWidget(m_empty);
}

void ApprovedView::select(const std::optional<QString> &clipId)
{
    m_selected = clipId;
    m_grid->setSelected(m_selected);
    refreshPanel();
}

void ApprovedView::refreshPanel()
{
    std::optional<Clip> clip;
    if (m_selected)
        clip = m_store.clip(*m_selected);
    // A selected clip that is no longer the client's (another client chosen, its video removed) closes the
    // panel rather than leave it open and empty.
    if (clip) {
        const QList<Clip> clips = m_store.clips();
        if (!std::any_of(clips.begin(), clips.end(), [&](const Clip &c) { return c.id == clip->id; }))
            clip.reset();
    }
    if (m_selected && !clip) {
        m_selected.reset();
        m_grid->setSelected(std::nullopt);
    }
    if (clip) {
        if (!m_inspector) {
            m_inspector = new ClipInspector(m_store, *clip, m_panel);
            m_panel->layout()->addWidget(m_inspector);
            m_close->raise();
        } else {
            m_inspector->setClip(*clip);
        }
    }
    m_side->setPresented(clip.has_value());
}

void ApprovedView::chooseFolder()
{
    if (m_chooser)
        return;
    auto *dialog = new QFileDialog(window(), QStringLiteral("Export approved clips"));
    dialog->setObjectName(QStringLiteral("exportFolderChooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    dialog->setDirectory(QDir(movies).exists() ? movies : QDir::homePath());
    const QPointer<ApprovedView> guard(this);
    connect(dialog, &QFileDialog::fileSelected, this, [guard](const QString &folder) {
        if (guard && !folder.isEmpty())
            guard->exportTo(folder);
    });
    m_chooser = dialog;
    dialog->open();
}

void ApprovedView::exportTo(const QString &folder)
{
    // The files are copied off the GUI thread, which goes on at once: the chooser that asked for the folder
    // closes then, instead of staying on screen (with the keyboard) until every copy is done, and keys
    // pressed meanwhile (a quit) reach the window under it. The store hears how it went, also when this
    // page has gone by then.
    auto *copying = new QFutureWatcher<ApprovedExport::Result>(&m_store);
    // A quit asks the copying to stop and waits the moment that takes, with the app's other background work:
    // left running, it went on with the window gone and nothing said, and held the process (and its work
    // pool) past its hand-over of this home, so a tavo started meanwhile ran beside it. A copy that sees the
    // stop leaves nothing behind; one stuck in the system (a network or USB disk that does not answer) never
    // sees it, is given up on, and may leave its temporary file beside the clip: the log says where.
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    AppModel *store = &m_store;
    connect(copying, &QFutureWatcherBase::finished, store, [store, copying, folder] {
        const ApprovedExport::Result result = copying->result();
        copying->deleteLater();
        if (result.stopped) // only a quit stops it
            return;
        store->show(ApprovedExport::bannerText(result), !result.failures.isEmpty());
        store->reveal(QUrl::fromLocalFile(folder));
    });
    copying->setFuture(QtConcurrent::run(&workPool(), [clips = m_list, folder, stop] {
        return ApprovedExport::run(clips, folder, stop.get());
    }));
    stopAtQuit(stop, QFuture<void>(copying->future()),
               QStringLiteral("at quit the export to %1 had not stopped: tavo ends without it, and the clip it "
                              "was copying may stay there as an unfinished temporary file")
                   .arg(folder));
}

} // namespace tavo
