// The notice, above the calendar's grid, that YouTube has paused posting, with the time the pause ends.
// It shows for as long as the engine reports the pause, even once that time has passed.
#pragma once

#include "Records/AgentRun.h"

#include <QWidget>

namespace tavo {

class ThemedLabel;

class QuotaBanner : public QWidget {
    Q_OBJECT
public:
    explicit QuotaBanner(QWidget *parent = nullptr);

    void setQuota(const QuotaPause &quota);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemedLabel *m_text;
};

} // namespace tavo
