// The list form of one clip: its poster on the left (playing while the pointer rests on it), its title,
// headline, summary, facts and problems in the middle with the menu button, "Edit" and the decision
// buttons, and the score meter on the right. A click on the row or its poster emits `opened()`; the
// secondary click, or the Menu key or Shift+F10 on the focused row, opens the clip's menu. A page keeps one
// row per clip id and hands it each new copy with `setClip`.
//
// A row narrower than all that needs keeps every part whole by moving them, in this order: the decision
// buttons take a line of their own under "Edit", the meter goes under the texts, and at last the poster
// stands over the texts.
#pragma once

#include "Records/Clip.h"

#include <QWidget>

class QBoxLayout;
class QPushButton;
class QVBoxLayout;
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
    // Where the parts of a row go at a width.
    struct Form {
        bool posterAbove = false;
        bool meterBelow = false;
        bool buttonsWrap = false;
        bool operator==(const Form &) const = default;
    };
    // The form of a row `width` wide (its 16-point insets included): `meter` whether it shows a meter,
    // `actions` the width of "Edit" and the decision buttons on one line, `decisions` that of the decision
    // buttons alone.
    static Form formFor(int width, bool meter, int actions, int decisions);

    ClipRow(AppModel &store, const Clip &clip, QWidget *parent = nullptr);

    void setClip(const Clip &clip);
    // Takes the form for `width` (a page that places its rows itself calls it before asking their height).
    void fitTo(int width);
    const Form &form() const { return m_form; }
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
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void apply(const Form &form);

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
    QWidget *m_middle;
    QBoxLayout *m_row;
    QVBoxLayout *m_column;
    QBoxLayout *m_actions;
    Form m_form;
};

} // namespace tavo
