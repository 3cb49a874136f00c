// The billing place: the current client's title and subtitle over its billing pane, or the empty state when
// the store holds no client. The pane is rebuilt only when the current client's id changes, the old one
// hidden first so its pending edit is saved before the next pane copies anything. While it shows a client,
// the main window's title is "Billing".
#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace tavo {

class AppModel;
class BillingPane;
class EmptyState;
class ScreenTitle;

class BillingPage : public QWidget {
    Q_OBJECT
public:
    explicit BillingPage(AppModel &store, QWidget *parent = nullptr);
    ~BillingPage() override;

    BillingPane *pane() const { return m_pane; }
    ScreenTitle *title() const { return m_title; }
    EmptyState *emptyState() const { return m_empty; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void updateWindowTitle();

    AppModel &m_store;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    ScreenTitle *m_title = nullptr;
    EmptyState *m_empty = nullptr;
    BillingPane *m_pane = nullptr;
    QPointer<QWidget> m_titledWindow; // the window whose title this page set, and what it was before
    QString m_previousTitle;
};

} // namespace tavo
