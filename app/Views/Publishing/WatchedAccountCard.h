// One watched account of another creator: who it is, how big it is and what its posts usually reach, how
// its reading stands, and its latest posts. Its menu asks the engine to read it again, opens its profile or
// stops watching it. The card is kept by the account's id, so "Show all" survives snapshots.
#pragma once

#include "Records/Records.h"

#include <QWidget>

class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tavo {

class AppModel;
class PlatformTile;
class PostLine;
class Tag;
class ThemedLabel;

class WatchedAccountCard : public QWidget {
    Q_OBJECT
public:
    WatchedAccountCard(AppModel &store, const WatchedAccount &account, QWidget *parent = nullptr);
    void setAccount(const WatchedAccount &account);
    const WatchedAccount &account() const { return m_account; }

    bool showsAll() const { return m_all; }
    QString titleText() const;
    QString summaryText() const;
    // The status tag's text, or "" without one.
    QString tagText() const;
    Tag *tag() const { return m_tag; }
    QString messageText() const;
    QList<PostLine *> postLines() const { return m_lines; }
    QPushButton *showAll() const { return m_showAll; }
    QMenu *menu() const { return m_menu; }
    // The menu's entries as they are when it opens ("" for a divider).
    QStringList menuTexts() const;

private:
    void refresh();
    void fillMenu();

    AppModel &m_store;
    WatchedAccount m_account;
    bool m_all = false;
    QVBoxLayout *m_parts;
    QWidget *m_tileBox;
    PlatformTile *m_tile = nullptr;
    ThemedLabel *m_title;
    ThemedLabel *m_summary;
    Tag *m_tag;
    QToolButton *m_menuButton;
    QMenu *m_menu;
    ThemedLabel *m_message;
    QWidget *m_posts;
    QList<PostLine *> m_lines;
    QPushButton *m_showAll;
    ThemedLabel *m_firstRead;
};

} // namespace tavo
