// The top of the sidebar: the current client (its badge and name; clicking opens its page), and the menu
// that switches to another client or adds a new one through the "New client" dialog. However many clients
// there are, the menu is one column that scrolls.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QMenu;
class QToolButton;

namespace tavo {

class AppModel;
class ThemedLabel;
class WorkspaceBadge;

class ClientSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit ClientSwitcher(AppModel &store, QWidget *parent = nullptr);

    QAbstractButton *clientButton() const { return m_clientButton; }
    QToolButton *menuButton() const { return m_menuButton; }
    QMenu *menu() const { return m_menu; }
    // The menu's entries as they read now, rebuilt from the store.
    void rebuildMenu();
    // The title of a client's menu entry: its name, and how many of its ready clips wait for review.
    static QString menuTitle(const QString &name, qint64 toReview);
    // The widest a client's name is written in the menu, in points: a longer one ends in "…" and is read
    // whole in the entry's tooltip, so the menu stays on the screen.
    static constexpr int kMenuNameWidth = 360;

    // Opens the "New client" dialog with an empty name field.
    void startNaming();
    QDialog *namingDialog() const { return m_naming; }
    QLineEdit *nameField() const { return m_nameField; }
    // The dialog's "Add": creates the client named in the field (trimmed), unless nothing is left of it.
    void addClient();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();

    AppModel &m_store;
    bool m_hovering = false;
    QAbstractButton *m_clientButton;
    QWidget *m_badgeHolder;
    WorkspaceBadge *m_badge = nullptr;
    ThemedLabel *m_name;
    ThemedLabel *m_caption;
    QToolButton *m_menuButton;
    QMenu *m_menu;
    QPointer<QDialog> m_naming;
    QPointer<QLineEdit> m_nameField;
};

} // namespace tavo
