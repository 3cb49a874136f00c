// PLACEHOLDER for the client review link row, which the review views bring: it has the interface the page
// drives (construction, `setReview()`) so that the real row takes its place by changing only
// `VideoView::makeReviewLink`.
#pragma once

#include "Records/Review.h"
#include "Records/Video.h"

#include <QWidget>

class QLabel;

namespace tavo {

class AppModel;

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

} // namespace tavo
