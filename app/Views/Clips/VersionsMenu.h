// The "History" menu of a clip's earlier versions, in the engine's order. Each entry shows the version's
// title over its label, age and whether it renders again; choosing one restores it at once. The entries are
// made each time the menu opens, from the clip handed in last.
#pragma once

#include "Records/Clip.h"

#include <QToolButton>

class QLabel;
class QMenu;

namespace tavo {

class AppModel;

class VersionsMenu : public QToolButton {
    Q_OBJECT
public:
    VersionsMenu(AppModel &store, const Clip &clip, QWidget *parent = nullptr);
    void setClip(const Clip &clip);
    const Clip &clip() const { return m_clip; }

    // Fills the menu with the clip's versions (also done when it opens).
    void fillMenu();
    QMenu *versionsMenu() const { return m_menu; }

private:
    AppModel &m_store;
    Clip m_clip;
    QMenu *m_menu;
};

// One version as a two-line menu entry (an action's text holds one line). It triggers its action on a
// click, Return or Space, and is drawn highlighted while the pointer or the keyboard is on it.
class VersionEntry : public QWidget {
    Q_OBJECT
public:
    VersionEntry(QAction *action, const ClipVersion &version, QWidget *parent = nullptr);
    QString titleText() const;
    QString detailText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QAction *m_action;
    QLabel *m_title;
    QLabel *m_detail;
};

} // namespace tavo
