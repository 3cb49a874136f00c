#include "ClipMenu.h"

#include "AppModel.h"
#include "ClipTexts.h"
#include "Views/Icons.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QUrl>

namespace tavo {

void ClipMenu::fill(QMenu *menu, AppModel &store, const Clip &clip)
{
    AppModel *target = &store;
    const ClipTexts::MenuState state = ClipTexts::menuState(clip);
    const auto add = [&](const QString &symbol, const QString &text, bool enabled, auto action) {
        QAction *item = symbol.isEmpty() ? menu->addAction(text) : menu->addAction(Icons::icon(symbol), text);
        item->setEnabled(enabled);
        QObject::connect(item, &QAction::triggered, menu, action);
        return item;
    };
    add(QStringLiteral("checkmark"), QStringLiteral("Approve"), state.approve,
        [target, clip] { target->setReview(clip, QStringLiteral("approved")); });
    add(QStringLiteral("xmark"), QStringLiteral("Reject"), state.reject,
        [target, clip] { target->setReview(clip, QStringLiteral("rejected")); });
    add(QString(), QStringLiteral("Mark Unreviewed"), state.unreviewed,
        [target, clip] { target->setReview(clip, QStringLiteral("unreviewed")); });
    menu->addSeparator();
    add(QStringLiteral("scissors"), QStringLiteral("Edit Clip\u2026"), state.edit,
        [target, id = clip.id] { target->setEditorClipId(id); });
    // Both file items do nothing without a file, even if reached some other way than a click.
    add(QStringLiteral("folder"), QStringLiteral("Show in Folder"), state.reveal, [target, path = clip.path] {
        if (path)
            target->reveal(QUrl::fromLocalFile(*path));
    });
    add(QStringLiteral("play.rectangle"), QStringLiteral("Open in Video Player"), state.open,
        [path = clip.path] {
            if (path)
                QDesktopServices::openUrl(QUrl::fromLocalFile(*path));
        });
    add(QStringLiteral("doc.on.doc"), QStringLiteral("Copy Title"), state.copyTitle,
        [title = clip.title] { QGuiApplication::clipboard()->setText(title); });
}

void ClipMenu::popUp(QWidget *owner, AppModel &store, const Clip &clip, const QPoint &globalAt)
{
    // Not run on the owner's stack: a decision taken here removes the owner from its view (a rejected card
    // leaves the approved grid), and so may a snapshot while the menu is open. The menu is the owner's child,
    // so a card that leaves takes its menu along.
    auto *menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("clipMenu"));
    fill(menu, store, clip);
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(globalAt);
}

bool ClipMenu::opensClip(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

bool ClipMenu::opensMenu(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    return (key == Qt::Key_Menu && held == Qt::NoModifier) ||
           (key == Qt::Key_F10 && held == Qt::ShiftModifier);
}

} // namespace tavo
