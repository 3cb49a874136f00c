// The segmented strip that switches the clip editor's side panels (`StageTabs`), and the cold-open card
// above the transcript (`StageColdOpen`). Both show what they are given and report clicks.
#pragma once

#include "StageTabs.h"

#include <QAbstractButton>
#include <QWidget>

namespace tavo {

class StageIconButton;
class StagePlayButton;
class ThemedLabel;

// One tab of the strip.
class StageTabButton : public QAbstractButton {
    Q_OBJECT
public:
    StageTabButton(StageTab tab, QWidget *parent = nullptr);
    StageTab tab() const { return m_tab; }
    void setState(bool selected, int count, const std::optional<QString> &reason);
    bool selected() const { return m_selected; }
    const std::optional<QString> &reason() const { return m_reason; }
    // The colours the title and the count are drawn in now.
    QColor titleColor() const;
    QColor countColor() const;
    // The count shown beside the title; none when no count is shown.
    std::optional<int> shownCount() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;
    static QFont countFont();

    StageTab m_tab;
    bool m_selected = false;
    int m_count = 0;
    std::optional<QString> m_reason;
};

class StageTabs : public QWidget {
    Q_OBJECT
public:
    explicit StageTabs(QWidget *parent = nullptr);

    void setTab(StageTab tab);
    // The number of pictures in the edit, shown on the visuals tab when above 0.
    void setVisuals(int count);
    // Why the visuals tab cannot be opened; none when it can.
    void setVisualsReason(const std::optional<QString> &reason);
    StageTab tab() const { return m_tab; }
    StageTabButton *button(StageTab tab) const;

    // "Words (Ctrl+1)"; a tab's reason when it has one.
    static QString tooltip(StageTab tab, const std::optional<QString> &reason);

Q_SIGNALS:
    // The user chose an available tab.
    void tabChosen(tavo::StageTab tab);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    StageTab m_tab = StageTab::words;
    int m_visuals = 0;
    std::optional<QString> m_reason;
    QList<StageTabButton *> m_buttons;
};

class StageColdOpen : public QWidget {
    Q_OBJECT
public:
    explicit StageColdOpen(QWidget *parent = nullptr);

    // The cold open's words.
    void setLine(const QString &line);
    // Its length in source seconds.
    void setLength(double seconds);
    // It differs from the applied cold open, so it plays only once applied.
    void setPending(bool pending);
    // The player plays inside it.
    void setPlaying(bool playing);

    // "3.9 s · plays once applied" or "3.9 s, then the clip from its start".
    static QString lengthText(double seconds, bool pending);
    QString shownLength() const;
    QString shownLine() const;
    StagePlayButton *playButton() const { return m_play; }
    QAbstractButton *showButton() const { return m_show; }
    StageIconButton *removeButton() const { return m_remove; }

Q_SIGNALS:
    void playRequested();
    void showRequested();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QString m_line;
    double m_length = 0;
    bool m_pending = false;
    StagePlayButton *m_play;
    QAbstractButton *m_show;
    ThemedLabel *m_lengthLabel;
    ThemedLabel *m_lineLabel;
    StageIconButton *m_remove;
};

} // namespace tavo
