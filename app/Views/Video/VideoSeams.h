// PLACEHOLDERS for the header and action row, the job panel, the change-every-clip block and the client
// review link row, which are built beside this page. Each has the interface the page drives (construction,
// `refresh()` / `setJob()` / `setReview()`, the header's two requests) so that the real views take their
// place by changing only the `make…` functions of VideoView.cpp. The placeholders show just enough to follow
// the page (the title, the job's stage and message), and their object names mark where the real views go.
#pragma once

#include "Records/Review.h"
#include "Records/Video.h"

#include <QWidget>

class QLabel;

namespace tavo {

class AppModel;

// Stands for VideoHeader(AppModel &, const QString &videoId, QWidget *parent).
class HeaderSlot : public QWidget {
    Q_OBJECT
public:
    HeaderSlot(AppModel &store, const QString &videoId, QWidget *parent = nullptr);
    void refresh();

Q_SIGNALS:
    void sendRequested();
    void publishRequested();

private:
    AppModel &m_store;
    QString m_videoId;
    QLabel *m_title;
};

// Stands for JobPanel(AppModel &, QWidget *parent).
class JobPanelSlot : public QWidget {
    Q_OBJECT
public:
    JobPanelSlot(AppModel &store, QWidget *parent = nullptr);
    void setJob(const Job &job);

private:
    QLabel *m_line;
};

// Stands for the client review link row (one `Review`), which the review views bring.
class ReviewLinkSlot : public QWidget {
    Q_OBJECT
public:
    ReviewLinkSlot(AppModel &store, const Review &review, QWidget *parent = nullptr);
    void setReview(const Review &review);
    const Review &review() const { return m_review; }

private:
    Review m_review;
    QLabel *m_line;
};

// Stands for ChangeEveryClip(AppModel &, const QString &videoId, QWidget *parent).
class ChangeAllSlot : public QWidget {
    Q_OBJECT
public:
    ChangeAllSlot(AppModel &store, const QString &videoId, QWidget *parent = nullptr);
    void refresh() {}
};

} // namespace tavo
