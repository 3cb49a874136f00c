// The sheets that are not built yet: a modal dialog over the main window that names what will be there and
// closes with "Done" (Return) or Esc.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tavo {

class PlaceholderSheet : public QDialog {
    Q_OBJECT
public:
    // `title` names the sheet, `text` what it will hold; `subject` (plain text, may be empty) is what the
    // sheet was opened for, e.g. the link of a cut.
    PlaceholderSheet(const QString &title, const QString &text, const QString &subject, QWidget *parent);

    QString title() const;
    QString subject() const;
    QPushButton *doneButton() const { return m_done; }

protected:
    QLabel *m_title = nullptr;
    QLabel *m_subject = nullptr;
    QPushButton *m_done = nullptr;
};

} // namespace tavo
