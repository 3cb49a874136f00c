// The left column of the main window: the client switcher, the place rows with their counts and shortcut
// hints, and the status foot. It changes what the window shows only through the store.
#pragma once

#include <QList>
#include <QWidget>

namespace tavo {

class AppModel;
class ClientSwitcher;
class PlaceRow;
class StatusFoot;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(AppModel &store, QWidget *parent = nullptr);

    ClientSwitcher *clientSwitcher() const { return m_switcher; }
    StatusFoot *statusFoot() const { return m_foot; }
    const QList<PlaceRow *> &rows() const { return m_rows; }
    // The row titled `title`; null when there is none.
    PlaceRow *row(const QString &title) const;

Q_SIGNALS:
    void settingsRequested();

private:
    void refresh();

    AppModel &m_store;
    ClientSwitcher *m_switcher = nullptr;
    StatusFoot *m_foot = nullptr;
    QList<PlaceRow *> m_rows;
};

} // namespace tavo
