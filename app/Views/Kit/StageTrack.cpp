/*
 * Keeps a copy of a job and paints its stage and status as a row of four capsules. setJob stores
 * each job it is given but repaints only when one of those two changed. paintEvent then takes the
 * colours from segmentColors, which works on any job without a widget of its own, and divides the
 * width equally.
 */
#include "StageTrack.h"

#include "Views/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tavo {

namespace {
constexpr int segments = 4;
constexpr qreal spacing = 3;
} // namespace

StageTrack::StageTrack(const Job &job, qreal height, QWidget *parent) : QWidget(parent), m_height(height)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setJob(job);
}

void StageTrack::setJob(const Job &job)
{
    // Only the stage and the status are drawn: a job's progress alone, which moves several times a second
    // during a cut, repaints nothing.
    const bool drawnAlike = job.stage == m_job.stage && job.status == m_job.status;
    m_job = job;
    // The name is empty until the first call sets it, so the constructor's job gets its name even
    // if it matches the default job in stage and status.
    if (drawnAlike && !accessibleName().isEmpty())
        return;
    setAccessibleName(accessibleLabel(job));
    update();
}

int StageTrack::currentIndex(const QString &stage)
{
    const qsizetype index = Job::stageOrder().indexOf(stage);
    return index < 0 ? 0 : int(index);
}

QList<QColor> StageTrack::segmentColors(const Job &job, const QWidget *context)
{
    const int current = currentIndex(job.stage);
    const QColor primary = Palette::primary(context);
    QList<QColor> colors;
    for (int i = 0; i < segments; ++i) {
        // A job at index 2 that is still under way has segments 0 and 1 strong, 2 in the wait
        // colour and 3 faint. Failing or being canceled changes only the current segment. At index
        // 4, past the last segment, all four count as done whatever the status.
        if (job.status == u"succeeded" || i < current)
            colors << Palette::withOpacity(primary, 0.85);
        else if (i == current && job.status == u"failed")
            colors << Palette::stop.resolved(context);
        else if (i == current && job.status == u"canceled")
            colors << Palette::withOpacity(Palette::secondary(context), 0.4);
        else if (i == current)
            colors << Palette::wait.resolved(context);
        else
            colors << Palette::withOpacity(primary, 0.12);
    }
    return colors;
}

QString StageTrack::accessibleLabel(const Job &job)
{
    return QStringLiteral("Stage ") + Job::stageLabels().value(job.stage, job.stage);
}

QSize StageTrack::sizeHint() const
{
    return QSize(120, qCeil(m_height));
}

QSize StageTrack::minimumSizeHint() const
{
    // Leaves each segment 2 pixels: 4 * 2 + 3 * 3 = 17.
    return QSize(segments * 2 + int(spacing) * (segments - 1), qCeil(m_height));
}

void StageTrack::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QColor> colors = segmentColors(m_job, this);
    // At a width of 120 each segment is (120 - 9) / 4 = 27.75 wide, and they start at 0, 30.75,
    // 61.5 and 92.25. Below 9 pixels this turns negative, hence the qMax at the rectangle.
    const qreal width = (qreal(this->width()) - spacing * (segments - 1)) / segments;
    const qreal top = (height() - m_height) / 2.0;
    for (int i = 0; i < segments; ++i) {
        const QRectF segment(i * (width + spacing), top, qMax<qreal>(0, width), m_height);
        QPainterPath capsule;
        capsule.addRoundedRect(segment, m_height / 2.0, m_height / 2.0);
        p.fillPath(capsule, colors.at(i));
    }
}

} // namespace tavo
