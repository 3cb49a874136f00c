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
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

} // namespace

HeaderSlot::HeaderSlot(AppModel &store, const QString &videoId, QWidget *parent)
    : QWidget(parent), m_store(store), m_videoId(videoId)
{
    setObjectName(QStringLiteral("headerSlot"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_title = plain(Font::system(24, QFont::Bold), this);
    column->addWidget(m_title);
    refresh();
}

void HeaderSlot::refresh()
{
    const std::optional<Video> video = m_store.video(m_videoId);
    m_title->setText(video ? video->title : QString());
}

JobPanelSlot::JobPanelSlot(AppModel &, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("jobPanelSlot"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_line = plain(Font::bodyText(), this);
    column->addWidget(m_line);
}

void JobPanelSlot::setJob(const Job &job)
{
    m_line->setText(Job::stageLabels().value(job.stage, job.stage) + QStringLiteral(" \u00B7 ") +
                    job.message.value_or(job.status));
}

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

ChangeAllSlot::ChangeAllSlot(AppModel &, const QString &, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("changeAllSlot"));
}

} // namespace tavo
