// A clip's score out of 10: the value with one fraction digit over a "Score" heading and a bar of twenty
// half-point segments. Screen readers hear it as one element, "Score 7.3 out of 10".
#pragma once

#include <QWidget>

class QLabel;

namespace tavo {

class ThemedLabel;

class ScoreMeter : public QWidget {
    Q_OBJECT
public:
    explicit ScoreMeter(double score, QWidget *parent = nullptr);
    void setScore(double score);

    QString valueText() const;
    int lit() const;

private:
    class Segments;
    ThemedLabel *m_value;
    Segments *m_segments;
};

} // namespace tavo
