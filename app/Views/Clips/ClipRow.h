// The list form of one clip: its poster on the left (playing while the pointer rests on it), its title,
// headline, summary, facts and problems in the middle with the menu button, "Edit" and the decision
// buttons, and the score meter on the right. A click on the row or its poster emits `opened()`. A page
// keeps one row per clip id and hands it each new copy with `setClip`.
#pragma once

#include "Records/Clip.h"

#include <QWidget>

class QPushButton;
class QToolButton;

namespace tavo {

class AppModel;
class ClampedLabel;
class ClipPicture;
class DecisionButtons;
class NoticeLine;
class RankBadge;
class ScoreMeter;
class ThemedLabel;

class ClipRow : public QWidget {
    Q_OBJECT
public:
    ClipRow(AppModel &store, const Clip &clip, QWidget *parent = nullptr);

    void setClip(const Clip &clip);
    const Clip &clip() const { return m_clip; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    ClipPicture *picture() const { return m_picture; }
    QWidget *posterButton() const { return m_poster; }
    QToolButton *menuButton() const { return m_menuButton; }
    QPushButton *editButton() const { return m_edit; }
    DecisionButtons *decisionButtons() const { return m_decisions; }
    ScoreMeter *meter() const { return m_meter; }
    // The texts of the middle column, top to bottom, each only while shown.
    QStringList shownTexts() const;
    // Where the publication line goes, under the facts. Empty until the publishing views fill it.
    QWidget *publicationSlot() const { return m_publicationSlot; }

Q_SIGNALS:
    void opened();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    AppModel &m_store;
    Clip m_clip;
    bool m_selected = false;
    QWidget *m_poster;
    ClipPicture *m_picture;
    RankBadge *m_rank;
    ClampedLabel *m_title;
    QToolButton *m_menuButton;
    ClampedLabel *m_hook;
    ClampedLabel *m_summary;
    ThemedLabel *m_facts;
    QWidget *m_publicationSlot;
    QWidget *m_problems;
    QPushButton *m_edit;
    DecisionButtons *m_decisions;
    ScoreMeter *m_meter;
};

} // namespace tavo
