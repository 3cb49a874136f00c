// The page of one client: a header with the client's badge, name, colour, the pane switcher and a menu, over
// one of three panes (strategy, brand, channels) that all edit one copy of the client. The copy is saved
// half a second after the last change, and at once when the editor goes while it holds edits the engine has
// not taken: a pending save, or one the engine refused (a mere visit sends nothing over the engine's newer
// changes). The client can be removed after a confirmation.
#pragma once

#include "Records/Workspace.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace tavo {

class AppModel;
class ClientCopy;
class FieldProblem;
class ThemedLabel;
class WorkspaceBadge;

// One colour of the client palette: a 12-pixel disc, ringed while it is the client's colour.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    ColorSwatch(const QString &color, QWidget *parent = nullptr);
    const QString &color() const { return m_color; }
    bool isMarked() const { return m_marked; }
    void setMarked(bool marked);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_color;
    bool m_marked = false;
};

class ClientEditor : public QWidget {
    Q_OBJECT
public:
    enum class Pane { Strategy, Brand, Channels };
    static QString paneName(Pane pane);
    static constexpr int kSaveDelayMs = 500;

    ClientEditor(AppModel &store, const Workspace &client, QWidget *parent = nullptr);
    ~ClientEditor() override;

    QString clientId() const;
    ClientCopy &copy() const { return *m_copy; }
    Pane pane() const { return m_pane; }
    void setPane(Pane pane);
    QWidget *paneWidget() const { return m_paneWidget; }

    // The store's newest record of this client: only its logo path reaches the copy, when it changed.
    void takeStored(const Workspace &stored);
    // Sends the copy at once when it holds edits not yet saved (the pending save's, or a refused save's);
    // nothing otherwise.
    void flush();
    bool hasPendingSave() const { return m_saveTimer.isActive(); }

    WorkspaceBadge *badge() const { return m_badge; }
    QLineEdit *nameField() const { return m_name; }
    // Says under the name field why a blank name is not taken; hidden otherwise.
    FieldProblem *nameProblem() const { return m_nameProblem; }
    QList<ColorSwatch *> swatches() const { return m_swatches; }
    QButtonGroup *paneGroup() const { return m_paneGroup; }
    QAbstractButton *paneButton(Pane pane) const;
    QToolButton *menuButton() const { return m_menuButton; }
    QMenu *menu() const { return m_menu; }
    QAction *removeAction() const { return m_remove; }

    // Opens the removal confirmation ("Remove Client…").
    void confirmRemoval();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildHeader();
    void changed();
    void send(const Workspace &client);
    void refreshHeader();
    void refreshRemoval();

    AppModel &m_store;
    ClientCopy *m_copy;
    Pane m_pane = Pane::Strategy;
    QTimer m_saveTimer;
    Workspace m_pendingSave;
    bool m_edited = false; // the copy holds edits not handed to the store, or handed and refused
    std::optional<QString> m_storedLogo;

    WorkspaceBadge *m_badge = nullptr;
    QLineEdit *m_name = nullptr;
    FieldProblem *m_nameProblem = nullptr;
    QList<ColorSwatch *> m_swatches;
    QButtonGroup *m_paneGroup = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_remove = nullptr;
    QVBoxLayout *m_paneArea = nullptr;
    QWidget *m_paneWidget = nullptr;
};

} // namespace tavo
