// Gives the window a page's own title while the page shows, and the window's earlier title back when the
// page hides or goes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace tavo {

class WindowTitle : public QObject {
    Q_OBJECT
public:
    WindowTitle(QWidget *page, const QString &title);
    ~WindowTitle() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void take();
    void giveBack();

    QWidget *m_page;
    QString m_title;
    QPointer<QWidget> m_window;
    QString m_previous;
};

} // namespace tavo
