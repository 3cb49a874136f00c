/*
 * A tool button keeps a copy of a clip and rebuilds its menu from that copy whenever the menu is
 * about to show. Each version becomes an action holding a custom widget; the widget turns clicks
 * and keys into the action's trigger, which closes the menu and asks the store to restore that
 * version. Setting a new clip updates the button at once, but the entries only at the next fill.
 */
#include "VersionsMenu.h"

#include "AppModel.h"
#include "ClipTexts.h"
#include "Common/UserText.h"
#include "Views/Icons.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/ThemedLabel.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace tavo {

VersionsMenu::VersionsMenu(AppModel &store, const Clip &clip, QWidget *parent)
    : QToolButton(parent), m_store(store), m_menu(new QMenu(this))
{
    setText(QStringLiteral("History"));
    setIcon(Icons::icon(u"clock.arrow.circlepath"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &VersionsMenu::fillMenu);
    setClip(clip);
}

void VersionsMenu::setClip(const Clip &clip)
{
    m_clip = clip;
    setEnabled(ClipTexts::versionsEnabled(clip));
    setToolTip(ClipTexts::versionsHelp(clip));
}

void VersionsMenu::fillMenu()
{
    // The actions are children of the menu, so clearing deletes them along with their entry
    // widgets, and repeated openings don't pile up.
    m_menu->clear();
    // The slots below capture this copy, so a version is restored with the clip it was listed for,
    // even if setClip runs while the menu is open.
    const Clip clip = m_clip;
    for (const ClipVersion &version : clip.versions.value_or(QList<ClipVersion>{})) {
        auto *action = new QWidgetAction(m_menu);
        action->setText(UserText::forControl(version.title));
        action->setData(version.id);
        // Created without a parent because setDefaultWidget hands its ownership to the action.
        auto *entry = new VersionEntry(action, version);
        action->setDefaultWidget(entry);
        connect(action, &QAction::triggered, this, [this, clip, version] {
            // The trigger comes from the entry widget and not from the menu's own handling, so the
            // menu has to be closed here.
            m_menu->close();
            m_store.restore(clip, version);
        });
        m_menu->addAction(action);
    }
}

VersionEntry::VersionEntry(QAction *action, const ClipVersion &version, QWidget *parent)
    : QWidget(parent), m_action(action)
{
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::leaveOut(this); // a menu's entry: lit while it has the keyboard, as under the pointer
    setAttribute(Qt::WA_Hover);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 5, 14, 5);
    column->setSpacing(1);
    // Plain labels: engine text is never read as markup.
    m_title = new ThemedLabel(version.title, Font::bodyText(), Foreground::Primary, this);
    m_title->setTextFormat(Qt::PlainText);
    m_detail =
        new ThemedLabel(ClipTexts::versionSecondLine(version), Font::meta(), Foreground::Secondary, this);
    m_detail->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    setAccessibleName(version.title + QStringLiteral(", ") + m_detail->text());
}

QString VersionEntry::titleText() const
{
    return m_title->text();
}

QString VersionEntry::detailText() const
{
    return m_detail->text();
}

void VersionEntry::paintEvent(QPaintEvent *)
{
    // At rest nothing is drawn, and the menu's own background shows behind the labels.
    if (!underMouse() && !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::fillStrong.resolved(this));
    // Inset by 4 at the sides and 1 above and below: an entry of 200 by 40 gets a highlight of 192
    // by 38.
    painter.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 5, 5);
}

void VersionEntry::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // the release comes here and chooses the version
}

void VersionEntry::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the entry chooses nothing, so a press can be called off by dragging away.
    if (rect().contains(event->position().toPoint()))
        m_action->trigger();
}

void VersionEntry::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        m_action->trigger();
        return;
    }
    // The base class leaves other keys unaccepted, so they travel on to the menu.
    QWidget::keyPressEvent(event);
}

void VersionEntry::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // The highlight depends on underMouse, so entering and leaving each need a repaint.
    update();
}

void VersionEntry::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    update();
}

} // namespace tavo
