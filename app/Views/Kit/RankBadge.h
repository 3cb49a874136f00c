// A clip's rank as a number on the accent: at least 20 pixels square, wider for wider numbers.
#pragma once

#include <QWidget>

namespace tavo {

class RankBadge : public QWidget {
    Q_OBJECT
public:
    explicit RankBadge(qint64 rank, QWidget *parent = nullptr);

    void setRank(qint64 rank);
    qint64 rank() const { return m_rank; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_rank;
};

} // namespace tavo
