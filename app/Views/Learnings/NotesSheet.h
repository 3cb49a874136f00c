// The notes sheet over the main window: what tavo has learnt for the current client and its notes vault,
// with the prompt bar at its foot. Done or Esc closes it; closing cancels nothing in the store.
#pragma once

#include <QDialog>

class QPushButton;

namespace tavo {

class AppModel;
class LearningsPlace;
class PromptBar;
class ThemedLabel;

class NotesSheet : public QDialog {
    Q_OBJECT
public:
    explicit NotesSheet(AppModel &store, QWidget *parent = nullptr);

    QString subtitle() const;
    QPushButton *doneButton() const { return m_done; }
    LearningsPlace *place() const { return m_place; }
    PromptBar *promptBar() const { return m_prompt; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshSubtitle();

    AppModel &m_store;
    ThemedLabel *m_subtitle;
    QPushButton *m_done;
    LearningsPlace *m_place;
    PromptBar *m_prompt;
};

} // namespace tavo
