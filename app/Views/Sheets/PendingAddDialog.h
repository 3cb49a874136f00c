// Asks the user before a video handed over by another program or a web page (a tavo://add link) is added:
// such a link can cost money or hand the engine any local file. "Add" (Return) confirms it with the store,
// "Cancel" or Esc drops it.
#pragma once

#include "AppModel.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tavo {

class PendingAddDialog : public QDialog {
    Q_OBJECT
public:
    PendingAddDialog(AppModel &store, const AppModel::PendingAdd &add, QWidget *parent);

    const QUuid &addId() const { return m_add.id; }
    // What the dialog names: the link, the file and the topics, one a line.
    QString details() const;
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The store moved on (the add was answered elsewhere): the dialog closes without answering.
    void closeQuietly();

private:
    AppModel &m_store;
    AppModel::PendingAdd m_add;
    QLabel *m_details = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_quiet = false;
};

} // namespace tavo
