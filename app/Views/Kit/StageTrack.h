// A job's progress through its stages as a row of four segments: done, current and still to come.
#pragma once

#include "Records/Video.h"

#include <QWidget>

namespace tavo {

class StageTrack : public QWidget {
    Q_OBJECT
public:
    StageTrack(const Job &job, qreal height, QWidget *parent = nullptr);

    void setJob(const Job &job);
    const Job &job() const { return m_job; }

    // The position of `stage` in the stage order ("ingest" 0 ... "done" 4); an unknown stage counts as 0.
    static int currentIndex(const QString &stage);
    // The colours of the four segments for `job`, resolved for the window `context` sits in.
    static QList<QColor> segmentColors(const Job &job, const QWidget *context);
    // What screen readers read: "Stage " and the stage's label, or the raw stage without one.
    static QString accessibleLabel(const Job &job);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Job m_job;
    qreal m_height;
};

} // namespace tavo
