// The application: its windows (main, settings, update), the tray panel, the menu commands, and the
// life-cycle rules that tie them to the store: start the engine at launch, show the library when nothing is
// on screen, close the companion windows with the main window, stop the engine on quit. The menu commands
// are the application's, not the main window's: their keys act from every tavo window, the main window
// closed or not, while a sheet over a window keeps its keys to itself. A closed sheet hands the keyboard back
// to the window it was opened over.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

#include <QMainWindow>

class QAction;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace tavo {

class AppModel;
class AppQuit;
class AppUpdater;
class MenuBarPanel;
class SingleInstance;

class TavoApp : public QObject {
    Q_OBJECT
public:
    // Whether the desktop offers a system tray now.
    using TrayProbe = std::function<bool()>;

    // `trayProbe` asks the desktop itself when empty.
    TavoApp(AppModel &store, AppUpdater &updater, TrayProbe trayProbe = {}, QObject *parent = nullptr);
    ~TavoApp() override;

    // What the desktop's launch finished step does: start the store and the updater, then a second later
    // make sure a main window is on screen.
    void launch();
    // A tavo:// link, its text as written: opens the main window when none shows and hands the link to the
    // store's URL handling. Only a link the store asks to come forward for (the sign-in's return) brings
    // the window to the front.
    void openLink(const QString &link);
    // A second launch without a link: bring the main window forward, opening the library when none shows.
    void reopen();
    // Takes the links and reopen requests that later launches hand over to this one, until its end begins.
    void listenTo(SingleInstance &instance);
    // Brings the main window forward, creating it when it was closed.
    void showMainWindow();
    void showSettingsWindow();

    QMainWindow *mainWindow() const { return m_main; }
    QWidget *settingsWindow() const { return m_settings; }
    // The tray's panel, made when the desktop offers a tray: at the start or when one comes later.
    MenuBarPanel *trayPanel() const { return m_panel; }
    // Whether the desktop offers a tray; without one, closing the main window quits the app (asking first as
    // the Quit command does).
    bool hasTray() const;
    // The quit every way of quitting goes through.
    AppQuit &quitter() const { return *m_quit; }

    // Posted by "New Video…" and "New Video from File…", observed by the main window's content.
Q_SIGNALS:
    void tavoAddVideo();
    void tavoOpenFile();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The Quit command's and the tray's Quit.
    void quit();
    void buildCommands();
    // Lets `window` take the menu commands' keys while it is the active window.
    void offerCommands(QWidget *window);
    void buildMainWindow();
    void buildMenus(QMenuBar *bar);
    void rebuildClientItems();
    // Whether a top-level window is one of tavo's that closes with the main window.
    bool isCompanion(const QWidget *window) const;
    // Where the settings window opens: over the main window the first time, then where the user left it.
    void placeSettingsWindow();
    // The settings window closes: its place is kept and the keyboard goes back where it was.
    void settingsWindowClosed();
    // Takes up the tray once the desktop offers one, asking again every few seconds until it does.
    void takeUpTray();
    void buildTray();
    void updateTrayIcon();
    void go(int itemKind);
    bool anyMainWindowVisible() const;

    AppModel &m_store;
    AppUpdater &m_updater;
    AppQuit *m_quit = nullptr;
    QPointer<QMainWindow> m_main;
    QPointer<QWidget> m_settings;
    std::optional<QPoint> m_settingsPlace; // where the user left the settings window, its frame's top left
    QPointer<QWidget> m_keyboardBeforeSettings; // the widget that had the keyboard when settings opened
    QPointer<QWidget> m_updateWindow;
    // The commands live as long as the application; the main window's menus only show them.
    QAction *m_settingsCommand = nullptr;
    QAction *m_updateCommand = nullptr;
    QAction *m_quitCommand = nullptr;
    QAction *m_newVideoCommand = nullptr;
    QAction *m_openFileCommand = nullptr;
    QList<QAction *> m_goCommands;
    QList<QPointer<QAction>> m_clientItems;
    // Owned by the main window's menu bar: gone when the window is closed, rebuilt with it.
    QPointer<QMenu> m_goMenu;
    QList<QPointer<QWidget>> m_commandWindows;
    TrayProbe m_trayProbe;
    QTimer *m_trayWatch = nullptr; // while no tray is offered
    QSystemTrayIcon *m_tray = nullptr;
    std::optional<bool> m_trayBusy; // what the tray icon shows
    MenuBarPanel *m_panel = nullptr;
};

} // namespace tavo
