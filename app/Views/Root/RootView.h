// The main window's content. For now it follows the engine's life (set-up, start, failure, ready) and shows
// the store's banner; the onboarding and the main shell take its place as they are built.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tavo {

class AppModel;

class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(AppModel &store, QWidget *parent = nullptr);

    // The engine state line a user sees, e.g. "Starting the engine…".
    QString statusText() const;

private:
    void refresh();
    void refreshBanner();

    AppModel &m_store;
    QLabel *m_title = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_retry = nullptr;
    QLabel *m_banner = nullptr;
};

} // namespace tavo
