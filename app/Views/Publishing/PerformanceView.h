// The performance place: for the current client, the month's numbers as tiles, the publications that need
// the user, those still waiting to go out and the published clips ranked by views, then the watched
// accounts. Its one command asks the engine for the latest numbers; the channel history button stands in
// the window's toolbar while the place shows. Rows and tiles are kept by id and updated in place.
#pragma once

#include "Records/Records.h"

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace tavo {

class AdaptiveGridLayout;
class AppModel;
class ChannelHistoryButton;
class Group2;
class Page;
class PublicationRow;
class StatTile;
class ThemedLabel;
class WatchingSection;
class WindowedColumn;

class PerformanceView : public QWidget {
    Q_OBJECT
public:
    explicit PerformanceView(AppModel &store, QWidget *parent = nullptr);
    ~PerformanceView() override;

    static QString windowTitleFor(const std::optional<Workspace> &client);

    Page *page() const { return m_page; }
    QPushButton *refreshButton() const { return m_refresh; }
    QWidget *emptyBlock() const { return m_empty; }
    ThemedLabel *emptyMessage() const { return m_emptyMessage; }
    QPushButton *emptyAction() const { return m_emptyAction; }
    QWidget *tiles() const { return m_tiles; }
    QList<StatTile *> statTiles() const { return m_statTiles; }
    Group2 *failedGroup() const { return m_failed.group; }
    Group2 *queuedGroup() const { return m_queued.group; }
    Group2 *topGroup() const { return m_top.group; }
    // The rows of a group made for what is on screen (those of a screen's height from the top while the
    // page is hidden), in the order shown.
    QList<PublicationRow *> rows(const Group2 *group) const;
    WatchingSection *watching() const { return m_watching; }
    ChannelHistoryButton *historyButton() const { return m_history; }
    QString subtitle() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // A group's rows exist only for what is on screen: the publications they show are kept here, as
    // pointers into m_sortedFrom, which keeps them.
    struct Section {
        Group2 *group = nullptr;
        WindowedColumn *column = nullptr;
        QList<const Publication *> publications;
        bool ranked = false;
    };
    void refresh();
    void fill(Section &section);
    void updateWindowTitle();

    AppModel &m_store;
    Page *m_page;
    QPushButton *m_refresh;
    QWidget *m_empty;
    ThemedLabel *m_emptyMessage;
    QPushButton *m_emptyAction;
    QWidget *m_tiles;
    QList<StatTile *> m_statTiles;
    Section m_failed;
    Section m_queued;
    Section m_top;
    // The store's list the sections were sorted out of, and for which client; read only, so the records
    // the sections point to stay where they are while it is held.
    QList<Publication> m_sortedFrom;
    QString m_sortedFor;
    bool m_sorted = false;
    WatchingSection *m_watching;
    ChannelHistoryButton *m_history;
    QPointer<QWidget> m_titledWindow;
    QString m_previousTitle;
};

} // namespace tavo
