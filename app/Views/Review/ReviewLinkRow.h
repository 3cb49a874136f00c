// One client review link: how far its upload has come or why it failed, how many clips the client has
// answered and when the link was opened and sent; once live, "Copy Link" and a way to open it; always a way
// to take it down after a confirmation. A page keeps one row per link id and hands it each new copy.
#pragma once

#include "Records/Review.h"

#include <QPointer>
#include <QWidget>

#include <QMessageBox>
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tavo {

class AppModel;
class ClampedLabel;
class ThemedLabel;
class SymbolView;

class ReviewLinkRow : public QWidget {
    Q_OBJECT
public:
    ReviewLinkRow(AppModel &store, const Review &review, QWidget *parent = nullptr);

    void setReview(const Review &review);
    const Review &review() const { return m_review; }

    QString shownSymbol() const;
    QString titleText() const;
    QString statusText() const;
    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *copyButton() const { return m_copy; }
    QToolButton *openButton() const { return m_open; }
    QToolButton *takeDownButton() const { return m_takeDown; }
    // The take-down confirmation while it is open.
    QMessageBox *confirmation() const { return m_confirmation; }

    void copyLink();
    void openLink();
    void confirmTakeDown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    AppModel &m_store;
    Review m_review;
    SymbolView *m_symbol;
    ThemedLabel *m_title;
    ClampedLabel *m_status;
    QProgressBar *m_progress;
    QPushButton *m_copy;
    QToolButton *m_open;
    QToolButton *m_takeDown;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace tavo
