// The main window's content once set-up, the account check and onboarding are past: the sidebar beside a
// detail area that shows the engine's start-up state or the page of the current screen, with the toolbar's
// "New Video", the notes sheet, and the window's own shortcuts (Ctrl+7, Ctrl+Shift+L). Once the store holds
// the engine's state, an engine that starts again leaves the page where it is, fields, keyboard and all, and
// a quiet line in the toolbar says so; what the user does meanwhile waits in the store for the new engine.
// A failed start puts the screen's page aside rather than ending it: back on the same screen, it shows as
// it was left, with what was typed into it. While the engine's answers cannot be read, a page keeps what was
// read before and a line in the toolbar says it is not up to date; before any state was read, a page of its
// own says so, never an empty library. The library's and the videos' pages, and the approved clips'
// page, stay built while another screen shows: coming back to them shows them as they were left, at once.
#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>

class QSplitter;
class QToolButton;

namespace tavo {

class AppModel;
class HeldKeyboard;
class ShellKeys;
class SidebarView;
class UpdateToolbarButton;

class AppShell : public QWidget {
    Q_OBJECT
public:
    explicit AppShell(AppModel &store, QWidget *parent = nullptr);

    SidebarView *sidebar() const { return m_sidebar; }
    // The detail area's current page; its object name tells which ("setup", "starting", "failed", "unread",
    // "videos", "review", ...).
    QWidget *detailPage() const { return m_page; }
    QToolButton *newVideoButton() const { return m_newVideo; }
    UpdateToolbarButton *updateButton() const { return m_updateButton; }
    QDialog *notesSheet() const { return m_notes; }
    // The toolbar's line that tells of an engine starting again under the page; hidden otherwise.
    QWidget *restartingLine() const { return m_restarting; }
    // The toolbar's line that tells that what shows was read before, while the engine's state cannot be
    // read; hidden otherwise.
    QWidget *unreadLine() const { return m_unread; }
    ShellKeys *keys() const { return m_keys; }
    // What the detail area shows for the store's state now (the object name its page gets).
    static QString detailKey(const AppModel &store);

    void openNotes();

Q_SIGNALS:
    void settingsRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refreshDetail();
    // Puts the keyboard on `page`, just shown in place of the page that had it.
    void giveKeyboard(QWidget *page);
    QWidget *buildPage(const QString &key);
    // The pages that tell the engine's own state (set-up, starting, failure) rather than a screen's.
    static bool isEnginePage(const QString &key);
    // The pages kept, hidden, while another shows, rather than built again on each visit.
    static bool isKeptPage(const QString &key);
    // Puts a page that leaves the detail area away: kept for its next visit, or deleted.
    void putAway(QWidget *page, const QString &key);

    AppModel &m_store;
    QSplitter *m_split = nullptr;
    SidebarView *m_sidebar = nullptr;
    QWidget *m_detail = nullptr;
    QWidget *m_page = nullptr;
    QString m_pageKey;
    // The screen's page that an engine restart put aside, kept until the engine is ready again.
    QPointer<QWidget> m_parked;
    QString m_parkedKey;
    // The kept pages that do not show now, by key.
    QHash<QString, QPointer<QWidget>> m_kept;
    // The widget of the page put aside that had the keyboard: it has it again when the page comes back.
    HeldKeyboard *m_parkedKeyboard = nullptr;
    QToolButton *m_newVideo = nullptr;
    QWidget *m_restarting = nullptr;
    QWidget *m_unread = nullptr;
    UpdateToolbarButton *m_updateButton = nullptr;
    QPointer<QDialog> m_notes;
    ShellKeys *m_keys = nullptr;
};

} // namespace tavo
