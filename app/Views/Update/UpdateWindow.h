// The update panel: a small black window titled "tavo Update", 440 px wide and as tall as its phase needs,
// showing the update state's phase with a title, a subtitle, progress and the buttons that answer the
// update engine. Closing it only hides it. The update state shows and hides it (UpdatePanel).
#pragma once

#include "UpdateTexts.h"
#include "Updater.h"

#include <QDialog>
#include <QMap>
#include <QPointer>

#include <QLabel>
#include <QProgressBar>
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tavo {

class ThemedLabel;

// The panel's content: header and phase content, kept in step with the update state.
class UpdateView : public QWidget {
    Q_OBJECT
public:
    explicit UpdateView(AppUpdater &updater, QWidget *parent = nullptr);

    QString titleText() const;
    QString subtitleText() const;
    // The buttons shown now, by their label.
    QPushButton *button(UpdateTexts::Button which) const { return m_buttons.value(which); }
    QList<UpdateTexts::Button> shownButtons() const { return m_shown; }
    QProgressBar *progressBar() const { return m_bar; }
    QLabel *byteLabel() const { return m_bytes; }
    QWidget *notesBox() const { return m_notesBox; }

Q_SIGNALS:
    void hideRequested();

private:
    void refresh();
    void rebuild();
    void press(UpdateTexts::Button which);

    AppUpdater &m_updater;
    ThemedLabel *m_title = nullptr;
    ThemedLabel *m_subtitle = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_content;
    QString m_contentKey;
    QPointer<QProgressBar> m_bar;
    QPointer<QLabel> m_bytes;
    QPointer<QWidget> m_notesBox;
    QMap<UpdateTexts::Button, QPushButton *> m_buttons;
    QList<UpdateTexts::Button> m_shown;
};

class UpdateWindowController : public QDialog, public UpdatePanel {
    Q_OBJECT
public:
    explicit UpdateWindowController(AppUpdater &updater, QWidget *parent = nullptr);

    UpdateView *view() const { return m_view; }
    void present() override;
    void hide() override { QDialog::hide(); }

protected:
    void reject() override { QDialog::hide(); }

private:
    UpdateView *m_view;
};

} // namespace tavo
