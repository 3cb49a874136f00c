#include "RootView.h"

#include "AppModel.h"
#include "Motion.h"
#include "Requests.h"
#include "Views/Editor/ClipEditor.h"
#include "Views/Icons.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Playground/CutPlayground.h"
#include "Views/PosterCache.h"
#include "Views/Setup/SetupView.h"
#include "Views/Sheets/PendingAddDialog.h"
#include "Views/Sheets/ResourceRequestSheet.h"
#include "Views/Shell/AppShell.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/Theme.h"
#include "WindowCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace tavo {

namespace {

// How far the banner floats above the window's bottom edge.
constexpr int kBannerMargin = 22;
// Beyond this a message wraps: long lines are hard to read at a glance.
constexpr int kBannerMaxWidth = 640;

// The store's message: a symbol and the text on a capsule floating above the window's bottom edge. Clicks
// pass through it to the page, but for one that stays until closed, which shows a close button.
class BannerView : public QWidget {
public:
    explicit BannerView(std::function<void()> close, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("banner"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(8);
        m_symbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), 14, Foreground(Palette::go), this);
        m_symbol->setObjectName(QStringLiteral("bannerSymbol"));
        row->addWidget(m_symbol, 0, Qt::AlignVCenter);
        m_text = new QLabel(this);
        m_text->setObjectName(QStringLiteral("bannerText"));
        m_text->setTextFormat(Qt::PlainText);
        m_text->setFont(Font::system(13, QFont::Medium));
        m_text->setWordWrap(true);
        row->addWidget(m_text, 0, Qt::AlignVCenter);
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("bannerClose"));
        m_close->setAutoRaise(true);
        m_close->setIcon(Icons::icon(u"xmark", Foreground::Secondary));
        m_close->setToolTip(QStringLiteral("Close"));
        m_close->setAccessibleName(QStringLiteral("Close"));
        m_close->hide();
        connect(m_close, &QToolButton::clicked, this, std::move(close));
        row->addWidget(m_close, 0, Qt::AlignVCenter);
        m_motion = new RiseEffect(0, this);
        setGraphicsEffect(m_motion);
        connect(m_motion->animation(), &QAbstractAnimation::finished, this, [this] {
            if (m_motion->progress() == 0)
                hide();
        });
    }
    // Shows `banner`. Coming from nothing it moves up from the bottom edge while it fades in; a banner that
    // replaces a shown one changes at once.
    void show(const Banner &banner)
    {
        m_symbol->setSymbol(banner.isError ? QStringLiteral("exclamationmark.circle.fill")
                                           : QStringLiteral("checkmark.circle.fill"));
        m_symbol->setForeground(Foreground(banner.isError ? Palette::stop : Palette::go));
        m_text->setText(banner.message);
        setAttribute(Qt::WA_TransparentForMouseEvents, !banner.untilClosed);
        m_close->setVisible(banner.untilClosed);
        adjustSize();
        if (isHidden())
            m_motion->setProgress(0);
        setVisible(true);
        if (m_motion->progress() < 1 && !(m_motion->isRunning() && m_motion->animation()->endValue() == 1.0))
            m_motion->run(1, kMotionMsecs, QEasingCurve::OutCubic);
    }
    // The size that shows the message whole within `maxWidth`: on one line when it fits, else wrapped.
    QSize sizeWithin(int maxWidth) const
    {
        const QMargins margins = layout()->contentsMargins();
        const int symbol = m_symbol->sizeHint().width();
        const int close = m_close->isVisibleTo(this) ? layout()->spacing() + m_close->sizeHint().width() : 0;
        const int chrome = margins.left() + margins.right() + layout()->spacing() + symbol + close;
        const QRect unwrapped =
            QFontMetrics(m_text->font()).boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, m_text->text());
        const int textWidth = qMax(1, qMin(unwrapped.width() + 1, maxWidth - chrome));
        const int textHeight = std::max({m_text->heightForWidth(textWidth), m_symbol->sizeHint().height(),
                                         m_close->isVisibleTo(this) ? m_close->sizeHint().height() : 0});
        return {chrome + textWidth, margins.top() + margins.bottom() + textHeight};
    }
    // Moves down past the bottom edge while it fades out, then hides.
    void leave()
    {
        if (isHidden() || (m_motion->isRunning() && m_motion->animation()->endValue() == 0.0))
            return;
        m_motion->run(0, kMotionMsecs, QEasingCurve::OutCubic);
    }
    // Gone at once, where the banner is not laid over the screen at all.
    void hideNow()
    {
        m_motion->animation()->stop();
        m_motion->setProgress(1);
        hide();
    }
    // The way in and out: from under the window's bottom edge, `margin` below the banner.
    void setBottomMargin(int margin) { m_motion->setDistance(height() + margin); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor glass = palette().color(QPalette::Window);
        glass.setAlphaF(0.92f);
        p.setPen(QPen(Palette::hairline.resolved(this), 1));
        p.setBrush(glass);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A capsule on one line; a wrapped message keeps the one-line ends' roundness.
        const qreal radius = qMin(r.height() / 2, kOneLineRadius);
        p.drawRoundedRect(r, radius, radius);
    }

private:
    static constexpr qreal kOneLineRadius = 18;
    // About as long as the store's spring takes to settle.
    static constexpr int kMotionMsecs = 450;

    SymbolView *m_symbol;
    QLabel *m_text;
    QToolButton *m_close;
    RiseEffect *m_motion;
};

// Shown while a drag of videos hovers over the shell. It takes no part in hit testing, so the drop reaches
// the root view underneath.
class DropOverlay : public QWidget {
public:
    explicit DropOverlay(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("dropOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *column = new QVBoxLayout(this);
        column->setSpacing(8);
        column->addStretch(1);
        auto *symbol = new SymbolView(QStringLiteral("scissors"), 34, Foreground::Primary, this);
        symbol->setWeight(QFont::Light);
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        QFont font = Font::system(20, QFont::ExtraBold);
        font.setStretch(QFont::Expanded);
        auto *text = new QLabel(QStringLiteral("DROP TO CUT"), this);
        text->setFont(font);
        column->addWidget(text, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor mark = Palette::mark.resolved(this);
        const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setBrush(Palette::withOpacity(mark, 0.08));
        QPen pen(mark, 3, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({10.0 / 3, 8.0 / 3}); // in pen widths
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.drawRoundedRect(r, 22, 22);
    }
};

// A plain black window while the account check runs.
class BlankView : public QWidget {
public:
    explicit BlankView(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("blank")); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// Closes a sheet the store no longer asks for, without the sheet's own answer to its closing.
void dismiss(QDialog *sheet, QObject *watcher)
{
    if (!sheet)
        return;
    QObject::disconnect(sheet, nullptr, watcher, nullptr);
    if (auto *request = qobject_cast<ResourceRequestSheet *>(sheet))
        request->closeForStore();
    else if (auto *add = qobject_cast<PendingAddDialog *>(sheet))
        add->closeQuietly();
    else
        sheet->done(QDialog::Rejected);
    sheet->deleteLater();
}

// Hears the application's quit before it asks the windows to close.
class QuitWatch : public QObject {
public:
    QuitWatch(QObject *parent, std::function<void()> quitting)
        : QObject(parent), m_quitting(std::move(quitting))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Quit && watched == qApp)
            m_quitting();
        return false;
    }

private:
    std::function<void()> m_quitting;
};

} // namespace

RootView::RootView(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("rootView"));
    setAcceptDrops(true);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_banner = new BannerView([this] { m_store.closeBanner(); }, this);
    m_banner->hide();
    m_overlay = new DropOverlay(this);
    m_overlay->hide();

    for (auto signal :
         {&AppModel::engineStateChanged, &AppModel::accountCheckedChanged, &AppModel::signedInChanged,
          &AppModel::onboardingDoneChanged, &AppModel::workspacesChanged, &AppModel::workspaceIdChanged,
          &AppModel::allVideosChanged, &AppModel::stateUnreadChanged, &AppModel::knowsEngineStateChanged})
        connect(&m_store, signal, this, &RootView::refresh);
    connect(&m_store, &AppModel::bannerChanged, this, &RootView::refreshBanner);
    for (auto signal :
         {&AppModel::playgroundChanged, &AppModel::editorClipIdChanged, &AppModel::resourceRequestsChanged,
          &AppModel::laterRequestsChanged, &AppModel::pendingAddChanged, &AppModel::allClipsChanged})
        connect(&m_store, signal, this, &RootView::refreshSheets);
    // A picture request held back while the user writes comes up once the field lets the keyboard go. Decided
    // once the focus has settled: a window closing hands its focus on before it counts as hidden.
    connect(
        qApp, &QApplication::focusChanged, this,
        [this] {
            if (m_requestWaits)
                refreshSheets();
        },
        Qt::QueuedConnection);

    // A quit (Ctrl+Q, the tray's Quit, the session ending) asks every window to close first. The picture
    // request sheet refuses a close, as the window's close button means "Later"; the app's quit must not
    // put the request off for the user, nor be held up by it (nor by the next request coming up), so its
    // sheet is let go quietly and the request still waits at the next start.
    new QuitWatch(this, [this] {
        dismiss(m_request, this);
        m_request = nullptr;
    });

    // The menu's two commands act only while the shell shows.
    connect(&WindowCommands::center(), &WindowCommands::tavoOpenFile, this, [this] {
        if (m_mode == Mode::Shell)
            openFileChooser();
    });
    connect(&WindowCommands::center(), &WindowCommands::tavoAddVideo, this, [this] {
        if (m_mode == Mode::Shell)
            m_store.setPlayground(Requests::empty());
    });
    refresh();
}

RootView::~RootView()
{
    // Pages below may still tell the store something as they go (billing stores the plan it shows), and the
    // store's answer must not reach a view that is no longer one.
    disconnect(&m_store, nullptr, this, nullptr);
    // The sheets live on the window, not on this view: close them quietly with it.
    for (QDialog *sheet :
         {static_cast<QDialog *>(m_playground.data()), static_cast<QDialog *>(m_editor.data()),
          static_cast<QDialog *>(m_request.data()), static_cast<QDialog *>(m_pendingAdd.data())})
        dismiss(sheet, this);
}

RootView::Mode RootView::modeFor(const AppModel &store)
{
    const EngineState::Kind engine = store.engineState().kind;
    if (engine == EngineState::Kind::SettingUp)
        return Mode::Setup;
    if (!store.accountChecked() && engine != EngineState::Kind::Failed)
        return Mode::Blank;
    if (store.needsOnboarding())
        return Mode::Onboarding;
    return Mode::Shell;
}

AppShell *RootView::shell() const
{
    return m_mode == Mode::Shell ? static_cast<AppShell *>(m_content) : nullptr;
}

QWidget *RootView::build(Mode mode)
{
    switch (mode) {
    case Mode::Setup:
        return new SetupView(m_store.engineState().progress, m_store.engine().isUpdating(), this);
    case Mode::Blank:
        return new BlankView(this);
    case Mode::Onboarding:
        return new OnboardingView(m_store, OnboardingView::Step::SignIn, this);
    case Mode::Shell: {
        auto *shell = new AppShell(m_store, this);
        connect(shell, &AppShell::settingsRequested, this, &RootView::settingsRequested);
        shell->sidebar()->installEventFilter(this);
        // A paste on the shell; a text field with the focus takes its own paste first.
        auto *paste =
            new QShortcut(QKeySequence::Paste, shell, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(paste, &QShortcut::activated, this,
                [this] { this->paste(QGuiApplication::clipboard()->mimeData()); });
        return shell;
    }
    }
    return new BlankView(this);
}

void RootView::refresh()
{
    Mode mode = modeFor(m_store);
    // A first state still on its way decides nothing either way: an onboarding under way (its sign-in
    // restarts the engine) stays, showing the engine's start itself, until the state is read.
    if (m_built && m_mode == Mode::Onboarding && mode == Mode::Shell && m_store.accountChecked() &&
        m_store.signedIn() && !m_store.onboardingDone() && !m_store.knowsEngineState() &&
        !m_store.stateUnread())
        mode = Mode::Onboarding;
    // The set-up screen only displays: it is built again for every new progress report.
    if (m_built && mode == m_mode && mode != Mode::Setup)
        return;
    if (m_built && mode == Mode::Setup && m_mode == Mode::Setup &&
        static_cast<SetupView *>(m_content)->progress() == m_store.engineState().progress)
        return;
    m_built = true;
    m_mode = mode;
    if (m_content) {
        // Later, not now: the old content may be the sender of the change (onboarding's last step).
        m_content->hide();
        m_content->deleteLater();
    }
    setDropping(false);
    m_content = build(mode);
    layout()->addWidget(m_content);
    m_content->show();
    refreshBanner();
    refreshSheets();
}

void RootView::refreshBanner()
{
    const std::optional<Banner> &banner = m_store.banner();
    auto *view = static_cast<BannerView *>(m_banner);
    if (m_mode != Mode::Onboarding && m_mode != Mode::Shell) {
        view->hideNow();
        return;
    }
    if (!banner) {
        view->leave();
        return;
    }
    view->show(*banner);
    placeOverlays();
    view->raise();
}

QRect RootView::bannerArea() const
{
    // Over the shell the banner belongs to the page: it never covers the sidebar's places or the job at its
    // foot, however long its message.
    const AppShell *content = shell();
    const QWidget *sidebar = content ? content->sidebar() : nullptr;
    QRect area = rect();
    if (!sidebar || !sidebar->isVisibleTo(this))
        return area;
    const QRect side(sidebar->mapTo(this, QPoint(0, 0)), sidebar->size());
    if (side.center().x() < area.center().x())
        area.setLeft(qMin(area.right(), side.right() + 1));
    else
        area.setRight(qMax(area.left(), side.left() - 1));
    return area;
}

bool RootView::eventFilter(QObject *watched, QEvent *event)
{
    // The sidebar dragged wider or narrower moves the page the banner stands over.
    const AppShell *content = shell();
    if (content && watched == content->sidebar() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void RootView::placeOverlays()
{
    const QRect area = bannerArea();
    const QSize size = static_cast<BannerView *>(m_banner)->sizeWithin(
        qMax(1, qMin(area.width() - 2 * kBannerMargin, kBannerMaxWidth)));
    m_banner->setGeometry(area.left() + (area.width() - size.width()) / 2,
                          height() - kBannerMargin - size.height(), size.width(), size.height());
    static_cast<BannerView *>(m_banner)->setBottomMargin(kBannerMargin);
    m_overlay->setGeometry(rect().adjusted(14, 14, -14, -14));
}

void RootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
    // The posters kept follow the window: Review frames its player's pictures ahead at the size it draws
    // them, larger in a taller window and at a higher pixel ratio.
    PosterCache::fitWindow(window()->size(), devicePixelRatioF());
}

void RootView::refreshSheets()
{
    const bool shell = m_mode == Mode::Shell;

    // The cut playground: a new request (a new id) gives a fresh sheet.
    const std::optional<PlaygroundRequest> &playground = m_store.playground();
    if (!shell || !playground) {
        dismiss(m_playground, this);
        m_playground = nullptr;
    } else if (!m_playground || m_playground->property("requestId").toUuid() != playground->id) {
        dismiss(m_playground, this);
        auto *sheet = new CutPlayground(m_store, *playground, this);
        sheet->setProperty("requestId", playground->id);
        connect(sheet, &QDialog::finished, this, [this, sheet, id = playground->id] {
            // A closed sheet goes: left alone it would follow every change of the store.
            sheet->deleteLater();
            m_playground = nullptr;
            if (m_store.playground() && m_store.playground()->id == id)
                m_store.setPlayground(std::nullopt);
        });
        m_playground = sheet;
        sheet->open();
    }

    // The clip editor.
    const std::optional<QString> &clipId = m_store.editorClipId();
    if (!shell || !clipId) {
        dismiss(m_editor, this);
        m_editor = nullptr;
    } else if (!m_editor || m_editor->property("clipId").toString() != *clipId) {
        dismiss(m_editor, this);
        auto *sheet = new ClipEditor(m_store, *clipId, this);
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            // A closed editor holds a player and follows the store: it goes with its sheet.
            sheet->deleteLater();
            m_editor = nullptr;
            if (m_store.editorClipId())
                m_store.setEditorClipId(std::nullopt);
        });
        m_editor = sheet;
        sheet->open();
    }

    // The picture request: it follows the store's next request and goes only when that changes.
    // One sheet at a time: requests that arrive while one shows only add to the count it shows. The next one
    // follows at once when the user is done with the sheet; one that comes up by itself never takes the
    // keyboard from a field the user is writing in, nor from another window of the application.
    const std::optional<ResourceRequest> request = shell ? m_store.nextRequest() : std::nullopt;
    m_requestWaits = false;
    if (!request) {
        dismiss(m_request, this);
        m_request = nullptr;
    } else if (!m_request && (userElsewhere() || userWriting() || otherDialogOpen())) {
        m_requestWaits = true;
    } else if (!m_request || m_request->requestId() != request->id) {
        dismiss(m_request, this);
        auto *sheet = new ResourceRequestSheet(m_store, *request, this);
        m_request = sheet;
        sheet->open();
    }

    // A video handed over by another program waits for the user's yes.
    const std::optional<AppModel::PendingAdd> add = shell ? m_store.pendingAdd() : std::nullopt;
    if (!add) {
        dismiss(m_pendingAdd, this);
        m_pendingAdd = nullptr;
    } else if (!m_pendingAdd || m_pendingAdd->addId() != add->id) {
        dismiss(m_pendingAdd, this);
        auto *dialog = new PendingAddDialog(m_store, *add, this);
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            dialog->deleteLater();
            m_pendingAdd = nullptr;
        });
        m_pendingAdd = dialog;
        dialog->open();
    }
}

bool RootView::userElsewhere() const
{
    // The main window's own sheets and dialogs count as the main window.
    for (const QWidget *active = QApplication::activeWindow(); active; active = active->parentWidget()) {
        if (active == window())
            return false;
    }
    return QApplication::activeWindow() != nullptr;
}

bool RootView::otherDialogOpen() const
{
    const QWidget *modal = QApplication::activeModalWidget();
    return modal && modal != m_request;
}

bool RootView::userWriting()
{
    // Fields that take typed text accept input methods; read-only ones and buttons do not.
    const auto writable = [](const QWidget *field) {
        return field && field->isVisible() && field->isEnabled() &&
               field->testAttribute(Qt::WA_InputMethodEnabled);
    };
    if (writable(QApplication::focusWidget()))
        return true;
    // While another window is active, or another program, the application has no focus widget at all, yet
    // each window keeps the field it had the keyboard in and gives it back when the user returns: a sheet
    // opened in that moment would be what the user comes back to, and their next keys would go to it.
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [&](const QWidget *window) {
        return window->isVisible() && writable(window->focusWidget());
    });
}

QDialog *RootView::playgroundSheet() const
{
    return m_playground;
}
QDialog *RootView::editorSheet() const
{
    return m_editor;
}
QDialog *RootView::requestSheet() const
{
    return m_request;
}
QDialog *RootView::pendingAddDialog() const
{
    return m_pendingAdd;
}

void RootView::openFileChooser()
{
    Requests::choosePlaygroundFile(this, m_store, m_choosingFile);
}

bool RootView::drop(const QList<QUrl> &urls)
{
    if (m_mode != Mode::Shell)
        return false;
    return Requests::drop(m_store, urls);
}

void RootView::paste(const QMimeData *data)
{
    if (m_mode != Mode::Shell || !data)
        return;
    // Each item replaces the request made before it, so the last one decides.
    const QList<QUrl> urls = data->hasUrls() ? data->urls() : QList<QUrl>{};
    bool any = false;
    for (const QUrl &url : urls) {
        if (!url.isValid() || url.isRelative())
            continue;
        any = true;
        m_store.setPlayground(Requests::forUrl(url));
    }
    if (any || !data->hasText())
        return;
    const QString text = data->text().trimmed();
    if (AppModel::looksLikeVideo(text))
        m_store.setPlayground(Requests::link(text));
}

void RootView::setDropping(bool dropping)
{
    m_dropping = dropping;
    m_overlay->setVisible(dropping);
    if (dropping) {
        placeOverlays();
        m_overlay->raise();
    }
}

void RootView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_mode == Mode::Shell && event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty()) {
        event->acceptProposedAction();
        setDropping(true);
        return;
    }
    event->ignore();
}

void RootView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_dropping)
        event->acceptProposedAction();
    else
        event->ignore();
}

void RootView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropping(false);
    QWidget::dragLeaveEvent(event);
}

void RootView::dropEvent(QDropEvent *event)
{
    setDropping(false);
    if (drop(event->mimeData()->urls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace tavo
