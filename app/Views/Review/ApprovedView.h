// The approved screen: the current client's approved clips with a rendered file, newest first, as a grid of
// clip cards to drag files from (a card made only once its place nears the visible part of the page, and kept
// by clip id), one clip at a time in a side panel with the clip inspector, and "Export
// All…", which copies every approved clip's file into a chosen folder and shows the folder. With nothing
// approved it says where approved clips come from, and leads to the review queue when clips wait there. Put
// aside while another page shows, it catches up with the store as it shows again, with its selection, scroll
// and open panel as they were.
#pragma once

#include "Records/Clip.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <QFileDialog>
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace tavo {

class AppModel;
class ClipArea;
class ClipCard;
class ClipInspector;
class EmptyState;
class Page;
class SidePanel;

class ApprovedView : public QWidget {
    Q_OBJECT
public:
    explicit ApprovedView(AppModel &store, QWidget *parent = nullptr);

    // The list the screen shows now (the store's approved clips as of the last redraw).
    const QList<Clip> &list() const { return m_list; }
    const std::optional<QString> &selected() const { return m_selected; }
    void select(const std::optional<QString> &clipId);

    // Copies the shown list's files into `folder` off the GUI thread, then tells how it went and shows the
    // folder.
    void exportTo(const QString &folder);
    // Opens the folder chooser; a chosen folder is exported to.
    void chooseFolder();

    bool showsList() const;
    EmptyState *emptyState() const { return m_empty; }
    Page *page() const { return m_page; }
    QPushButton *exportButton() const { return m_export; }
    SidePanel *sidePanel() const { return m_side; }
    ClipInspector *inspector() const { return m_inspector; }
    QToolButton *closeButton() const { return m_close; }
    // The card of a clip, once it has been made.
    ClipCard *card(const QString &clipId) const;
    QList<ClipCard *> cards() const; // those made, in the grid's order
    ClipArea *grid() const { return m_grid; }
    QFileDialog *folderChooser() const { return m_chooser; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void refreshEmpty();
    void refreshPanel();

    AppModel &m_store;
    // Snapshots came while the page was put aside.
    bool m_behind = false;
    QList<Clip> m_list;
    std::optional<QString> m_selected;
    QStackedLayout *m_stack;
    QWidget *m_emptyHolder;
    EmptyState *m_empty = nullptr;
    std::optional<qsizetype> m_emptyQueue;
    SidePanel *m_side;
    Page *m_page;
    QPushButton *m_export;
    ClipArea *m_grid;
    QWidget *m_panel;
    ClipInspector *m_inspector = nullptr;
    QToolButton *m_close;
    QPointer<QFileDialog> m_chooser;
};

} // namespace tavo
