// The settings window's content: the account, which AI reads the video, publishing, updates, and the
// engine's options under "More options", in one scrolling column. It changes engine data only through the
// store's settings save; the one thing it asks the engine itself is a provider's list of models.
#pragma once

#include "SettingsTexts.h"

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tavo {

class AppModel;
class AppUpdater;
class ChoiceTile;
class MoreOptionsToggle;
class SettingsRow;
class Spinner;
class Tag;
class ThemedLabel;
class TileRow;

class AccountBlockView : public QWidget {
    Q_OBJECT
public:
    explicit AccountBlockView(AppModel &store, QWidget *parent = nullptr);
    SettingsRow *row() const { return m_row; }
    QPushButton *signInButton() const { return m_signIn; }
    QPushButton *signOutButton() const { return m_signOut; }
    Spinner *spinner() const { return m_spinner; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void refreshAccount();

    AppModel &m_store;
    SettingsRow *m_row;
    QPushButton *m_signIn;
    QPushButton *m_signOut;
    Spinner *m_spinner;
    std::optional<bool> m_refreshedFor; // the signed-in state the last refresh ran for
};

class PickerChoiceView : public QWidget {
    Q_OBJECT
public:
    explicit PickerChoiceView(AppModel &store, QWidget *parent = nullptr);
    QList<ChoiceTile *> tiles() const;
    ThemedLabel *note() const { return m_note; }

private:
    void refresh();

    AppModel &m_store;
    TileRow *m_tiles;
    QWidget *m_noteRow;
    QWidget *m_noteIcon;
    ThemedLabel *m_note;
};

class ConnectionsView : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionsView(AppModel &store, QWidget *parent = nullptr);
    SettingsRow *row() const { return m_row; }
    Tag *readyTag() const { return m_ready; }

private:
    void refresh();
    AppModel &m_store;
    SettingsRow *m_row;
    Tag *m_ready;
};

class UpdateBlockView : public QWidget {
    Q_OBJECT
public:
    UpdateBlockView(AppUpdater &updater, QWidget *parent = nullptr);
    SettingsRow *row() const { return m_row; }
    QPushButton *button() const { return m_button; }
    QWidget *automaticSwitch() const { return m_switch; }

private:
    QString detail() const;
    void refresh();
    AppUpdater &m_updater;
    SettingsRow *m_row;
    QPushButton *m_button = nullptr;
    QWidget *m_switch = nullptr;
};

class EngineOptionsView : public QWidget {
    Q_OBJECT
public:
    explicit EngineOptionsView(AppModel &store, QWidget *parent = nullptr);

    MoreOptionsToggle *toggle() const { return m_toggle; }
    QWidget *body() const { return m_body; }
    QComboBox *providerPicker() const { return m_provider; }
    QLineEdit *modelField() const { return m_model; }
    QPushButton *chooseButton() const { return m_choose; }
    QComboBox *browserPicker() const { return m_browser; }
    SettingsRow *engineRow() const { return m_engineRow; }
    SettingsRow *libraryRow() const { return m_libraryRow; }
    const QList<QString> &models() const { return m_models; }
    // The engine log the "Log" button opens and the folder "Show" reveals.
    static QString logPath();
    QString libraryFolder() const;

    // Opens a local file in the user's default application; replaceable for tests.
    using FileOpener = std::function<void(const QUrl &)>;
    void setFileOpener(FileOpener opener) { m_open = std::move(opener); }

protected:
    // Esc in the model's field takes back what was typed there (the window closes on a second Esc): the
    // field's leaving would otherwise send the name the user meant to drop.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void fetchModels();
    void saveName(const QString &text);

    AppModel &m_store;
    MoreOptionsToggle *m_toggle;
    QWidget *m_body;
    QWidget *m_modelRow;
    QComboBox *m_provider;
    QLineEdit *m_model;
    QPushButton *m_choose;
    QComboBox *m_browser;
    SettingsRow *m_engineRow;
    SettingsRow *m_libraryRow;
    QList<QString> m_models;
    QString m_modelsKey;
    quint64 m_modelsRequest = 0;
    std::function<void()> m_abortModels;
    // Model names are saved one at a time; the newest typed text waits for the one in flight.
    bool m_nameInFlight = false;
    std::optional<QString> m_nameWaiting;
    QString m_nameSent; // the name of the save in flight
    FileOpener m_open;
};

class SettingsView : public QScrollArea {
    Q_OBJECT
public:
    SettingsView(AppModel &store, AppUpdater &updater, QWidget *parent = nullptr);

    AccountBlockView *account() const { return m_account; }
    PickerChoiceView *picker() const { return m_picker; }
    ConnectionsView *connections() const { return m_connections; }
    UpdateBlockView *updates() const { return m_updates; }
    EngineOptionsView *engineOptions() const { return m_engine; }

    // Its fixed 620 by 640, bounded by `room`: on a screen too small for it the page scrolls in less.
    void fitTo(const QSize &room);

private:
    AccountBlockView *m_account;
    PickerChoiceView *m_picker;
    ConnectionsView *m_connections;
    UpdateBlockView *m_updates;
    EngineOptionsView *m_engine;
};

} // namespace tavo
