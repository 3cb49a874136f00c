// The whole content of the main window. It shows, from the store's state, the set-up screen while the engine
// sets itself up, a black window while the account check runs, onboarding for a new user, or the main shell,
// with the store's banner over onboarding and the shell. Around the shell it turns dropped and pasted videos,
// the menu's "New Video…" and "New Video from File…" into requests for the cut playground, and it presents
// the sheets the store asks for: the cut playground, the clip editor, the picture request and the
// confirmation of a video handed over by another program.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QDialog;
class QLabel;
class QMimeData;

namespace tavo {

class AppModel;
class AppShell;
class PendingAddDialog;
class CutPlayground;
class ResourceRequestSheet;

class RootView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Setup, Blank, Onboarding, Shell };

    explicit RootView(AppModel &store, QWidget *parent = nullptr);
    ~RootView() override;

    // What the window shows for the store's state.
    static Mode modeFor(const AppModel &store);
    Mode mode() const { return m_mode; }
    QWidget *content() const { return m_content; }
    AppShell *shell() const;
    QWidget *bannerView() const { return m_banner; }
    QWidget *dropOverlay() const { return m_overlay; }
    bool isDropping() const { return m_dropping; }
    bool isChoosingFile() const { return m_choosingFile; }

    // A drop of these URLs on the shell: one opens the cut playground with it, several are added as cuts at
    // once. False (not handled) for none, and outside the shell.
    bool drop(const QList<QUrl> &urls);
    // A paste on the shell: a file opens the cut playground for it, a link for it, text only when it looks
    // like a video link.
    void paste(const QMimeData *data);

    QDialog *playgroundSheet() const;
    QDialog *editorSheet() const;
    QDialog *requestSheet() const;
    QDialog *pendingAddDialog() const;

Q_SIGNALS:
    void settingsRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void refresh();
    void refreshBanner();
    void refreshSheets();
    // Whether the user is writing in a field of any window of the application, the windows not active as
    // well: a picture request that comes up by itself then waits until the field loses the keyboard.
    static bool userWriting();
    // Whether another window of the application is the active one (the settings): the user works there, and a
    // picture request that comes up by itself waits until the main window is active again.
    bool userElsewhere() const;
    // Whether a dialog other than the picture request's is open over the application's windows (a
    // confirmation, a chooser, another sheet): the user is answering it, and a picture request that comes up
    // by itself waits behind it rather than covering it.
    bool otherDialogOpen() const;
    void openFileChooser();
    void setDropping(bool dropping);
    void placeOverlays();
    // Where the banner stands: the page beside the sidebar over the shell, else the whole view.
    QRect bannerArea() const;
    QWidget *build(Mode mode);

    AppModel &m_store;
    Mode m_mode = Mode::Blank;
    bool m_built = false;
    QWidget *m_content = nullptr;
    QWidget *m_banner = nullptr;
    QWidget *m_overlay = nullptr;
    bool m_dropping = false;
    bool m_choosingFile = false;
    QPointer<CutPlayground> m_playground;
    QPointer<QDialog> m_editor;
    QPointer<ResourceRequestSheet> m_request;
    // A picture request waits for the user to leave the field they write in.
    bool m_requestWaits = false;
    QPointer<PendingAddDialog> m_pendingAdd;
};

} // namespace tavo
