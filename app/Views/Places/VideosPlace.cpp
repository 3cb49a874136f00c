#include "VideosPlace.h"

#include "AppModel.h"
#include "PasteLinkBar.h"
#include "Views/Icons.h"
#include "Views/Library/LibraryView.h"
#include "Views/Theme.h"
#include "Views/Video/VideoView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavo {

namespace {

// The back bar's strip: the window's background with a hairline along its bottom edge.
class BackBar : public QWidget {
public:
    explicit BackBar(QWidget *parent) : QWidget(parent) { setAutoFillBackground(true); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), Palette::hairline.resolved(this));
    }
};

} // namespace

VideosPlace::VideosPlace(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("videosPlace"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (auto signal :
         {&AppModel::stageVideoIdChanged, &AppModel::selectionChanged, &AppModel::allVideosChanged})
        connect(&m_store, signal, this, &VideosPlace::refresh);
    refresh();
}

std::optional<QString> VideosPlace::chosenVideo(const AppModel &store)
{
    if (store.stageVideoId())
        return store.stageVideoId();
    if (store.selection() && store.selection()->isVideo())
        return store.selection()->videoId;
    return std::nullopt;
}

void VideosPlace::refresh()
{
    std::optional<QString> id = chosenVideo(m_store);
    if (id && !m_store.video(*id))
        id.reset();
    // Rebuilt only when the page changes, so the library keeps what is typed in its bar across snapshots.
    if (m_built && id == m_shown)
        return;
    m_built = true;
    m_shown = id;
    // The keyboard in the page that goes (or nowhere, or on this place) goes to the page that comes; hiding
    // its widget would hand it to the sidebar.
    QWidget *keys = window()->focusWidget();
    const bool keyboardHere = !keys || keys == this || (m_page && m_page->isAncestorOf(keys));
    if (m_page) {
        if (keys && keyboardHere)
            setFocus(Qt::OtherFocusReason);
        // Hidden first: the page gives back the window's title and toolbar before the next one takes them.
        m_page->hide();
        m_page->deleteLater();
    }
    m_back = nullptr;
    m_pasteBar = nullptr;
    m_page = id ? buildVideoPage(*id) : buildLibrary();
    layout()->addWidget(m_page);
    m_page->show();
    if (keyboardHere && isVisible())
        m_page->setFocus(Qt::OtherFocusReason);
}

QWidget *VideosPlace::buildLibrary()
{
    auto *library = new LibraryView(m_store, this);
    m_pasteBar = library->pasteLinkBar();
    return library;
}

QWidget *VideosPlace::buildVideoPage(const QString &videoId)
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("videoPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new BackBar(page);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(32, 8, 32, 8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("allVideos"));
    back->setAutoRaise(true);
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setText(QStringLiteral("All videos"));
    back->setIcon(Icons::icon(u"chevron.left", Foreground::Secondary));
    back->setFont(Font::system(12, QFont::Medium));
    back->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    back->setToolTip(QStringLiteral("Back to the library (Ctrl+[)"));
    QPalette secondary = back->palette();
    secondary.setColor(QPalette::ButtonText, Palette::secondary(this));
    back->setPalette(secondary);
    connect(back, &QToolButton::clicked, this, &VideosPlace::back);
    row->addWidget(back);
    row->addStretch(1);
    column->addWidget(bar);
    m_back = back;

    column->addWidget(new VideoView(m_store, videoId, page), 1);
    return page;
}

void VideosPlace::back()
{
    m_store.setSelection(SidebarItem::of(SidebarItem::Kind::Library));
    if (m_store.stageClipId())
        m_store.setStageClipId(std::nullopt);
    if (m_store.stageVideoId())
        m_store.setStageVideoId(std::nullopt);
}

} // namespace tavo
