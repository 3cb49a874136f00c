/*
 * Shows one review as a wrapped line of its title and status. The constructor makes the label
 * first and then fills it through setReview(), which later calls use to replace the kept record
 * and the text together.
 */
#include "VideoSeams.h"

#include "AppModel.h"
#include "Views/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavo {

namespace {

QLabel *plain(const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Titles are data: markup in one appears as typed instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

} // namespace

ReviewLinkSlot::ReviewLinkSlot(AppModel &, const Review &review, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reviewLinkSlot"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_line = plain(Font::bodyText(), this);
    column->addWidget(m_line);
    setReview(review);
}

void ReviewLinkSlot::setReview(const Review &review)
{
    m_review = review;
    m_line->setText((review.title.isEmpty() ? QStringLiteral("Review link") : review.title) +
                    QStringLiteral(" \u00B7 ") + review.status);
}

} // namespace tavo
