// The sheets that are not built yet: a modal dialog over the main window that names what will be there and
// closes with "Done" (Return) or Esc. The picture request's stand-in cannot be closed that way: it goes only
// when the store moves on, so it offers the two ways the store has to move on ("Later" and "Skip").
#pragma once

#include "Records/Review.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tavo {

class AppModel;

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

// The stand-in of the picture request sheet. Dismissing it (Esc, the window's close) changes nothing.
class RequestPlaceholderSheet : public PlaceholderSheet {
    Q_OBJECT
public:
    RequestPlaceholderSheet(AppModel &store, const ResourceRequest &request, QWidget *parent);

    const QString &requestId() const { return m_request.id; }
    QPushButton *laterButton() const { return m_later; }
    QPushButton *skipButton() const { return m_skip; }
    // The store moved on: the sheet closes.
    void closeForStore();

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    AppModel &m_store;
    ResourceRequest m_request;
    QPushButton *m_later = nullptr;
    QPushButton *m_skip = nullptr;
    bool m_storeClosing = false;
};

} // namespace tavo
