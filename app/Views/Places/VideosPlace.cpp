#include "VideosPlace.h"

#include "AppModel.h"
#include "PasteLinkBar.h"
#include "Views/Icons.h"
#include "Views/Kit/KeyedRemoval.h"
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
    // The page of a video that is gone, or of a video other than the one chosen now, is no longer kept.
    const bool videoPageStale =
        m_videoPage && ((id && *id != m_videoPageId) || !m_store.video(m_videoPageId));
    // The shown page changes only when the choice does: snapshots update the pages in place.
    if (m_built && id == m_shown && !videoPageStale)
        return;
    m_built = true;
    m_shown = id;
    QWidget *going = m_page;
    if (videoPageStale) {
        // Its own signals may be on the stack (a snapshot that removed the video reaches it too). The
        // keyboard it had stays with this place until the next page takes it.
        if (QWidget *keys = window()->focusWidget(); keys && m_videoPage->isAncestorOf(keys))
            setFocus(Qt::OtherFocusReason);
        KeyedRemoval::remove(m_videoPage);
        if (going == m_videoPage)
            going = nullptr;
        m_videoPage = nullptr;
        m_videoBack = nullptr;
        m_videoPageId.clear();
    }
    if (id && !m_videoPage) {
        m_videoPage = buildVideoPage(*id);
        m_videoPageId = *id;
        layout()->addWidget(m_videoPage);
    } else if (!id && !m_library) {
        m_library = new LibraryView(m_store, this);
        layout()->addWidget(m_library);
    }
    m_page = id ? m_videoPage : static_cast<QWidget *>(m_library);
    m_back = id ? m_videoBack : nullptr;
    m_pasteBar = id ? nullptr : m_library->pasteLinkBar();
    if (going == m_page)
        return;
    // The keyboard in the page that goes (or nowhere, or on this place) goes to the page that comes; hiding
    // its widget would hand it to the sidebar.
    QWidget *keys = window()->focusWidget();
    const bool keyboardHere = !keys || keys == this || (going && going->isAncestorOf(keys));
    if (going) {
        if (keys && keyboardHere)
            setFocus(Qt::OtherFocusReason);
        // Hidden first: the page gives back the window's title and toolbar before the next one takes them.
        going->hide();
    }
    m_page->show();
    if (keyboardHere && isVisible())
        m_page->setFocus(Qt::OtherFocusReason);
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
    m_videoBack = back;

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
