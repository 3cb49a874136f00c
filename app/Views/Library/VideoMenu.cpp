/*
 * Fills a menu with the actions on one video, chosen by its link and its latest job. Each action
 * is connected with the menu as context, so the connections end with the menu, while the store is
 * held by plain pointer and must outlive it.
 */
#include "VideoMenu.h"

#include "AppModel.h"
#include "Views/Icons.h"

#include <QMenu>

namespace tavo {

std::optional<QUrl> VideoMenu::webAddress(const std::optional<QString> &url)
{
    if (!url)
        return std::nullopt;
    // Strict mode refuses malformed characters instead of repairing them, so surrounding spaces
    // are trimmed first.
    const QUrl address(url->trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    // A link typed without its scheme, such as example.com/a, parses with an empty scheme and is
    // refused here.
    if (!address.isValid() || (scheme != u"http" && scheme != u"https") || address.host().isEmpty())
        return std::nullopt;
    return address;
}

void VideoMenu::fill(QMenu *menu, AppModel &store, const Video &video)
{
    AppModel *target = &store;
    // Without a job both separators stay, one after the other.
    menu->setSeparatorsCollapsible(false);
    QAction *reveal = menu->addAction(Icons::icon(u"folder"), QStringLiteral("Show in Folder"));
    QObject::connect(reveal, &QAction::triggered, menu,
                     [target, folder = video.folder] { target->reveal(QUrl::fromLocalFile(folder)); });
    if (const std::optional<QUrl> address = webAddress(video.url)) {
        QAction *open = menu->addAction(Icons::icon(u"link"), QStringLiteral("Open on YouTube"));
        QObject::connect(open, &QAction::triggered, menu,
                         [target, address = *address] { target->openInBrowser(address); });
    }
    menu->addSeparator();
    if (video.latestJob) {
        // Stop or Cut Again is settled when the menu is filled; a job that ends while the menu is
        // open does not swap the item.
        const Job job = *video.latestJob;
        if (job.isActive()) {
            QAction *stop = menu->addAction(Icons::icon(u"stop.fill"), QStringLiteral("Stop"));
            QObject::connect(stop, &QAction::triggered, menu, [target, job] { target->cancel(job); });
        } else {
            QAction *again = menu->addAction(Icons::icon(u"arrow.clockwise"), QStringLiteral("Cut Again"));
            QObject::connect(again, &QAction::triggered, menu, [target, job] { target->retry(job); });
        }
    }
    menu->addSeparator();
    // This item and Move to Trash make the same store call and differ only in its last argument.
    QAction *remove = menu->addAction(QStringLiteral("Remove from Library"));
    QObject::connect(remove, &QAction::triggered, menu, [target, video] { target->delete_(video, false); });
    QAction *trash = menu->addAction(Icons::icon(u"trash", Foreground(Palette::stop)), QStringLiteral("Move to Trash"));
    trash->setObjectName(QStringLiteral("destructive"));
    QObject::connect(trash, &QAction::triggered, menu, [target, video] { target->delete_(video, true); });
}

} // namespace tavo
