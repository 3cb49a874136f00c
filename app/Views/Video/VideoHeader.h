// The first section of a video's page: the video's picture, its job's status, title, what the cut looked for,
// where the video comes from and how many clips are approved; under them one row of actions on the whole
// video. The row is built in two forms, full and compact (icons), and the header shows the full one while its
// natural width fits, else the compact one.
//
// The header follows the store itself and updates in place, so an open menu or the more-clips pop-up with
// what was typed in it survive every snapshot. It opens no sheet: "Publish…" and "Send to Client…" are
// signals for the page.
#pragma once

#include "MoreClipsPopover.h"
#include "VideoHeaderTexts.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QMenu;
class QPushButton;
class QToolButton;
class QHBoxLayout;
class QSpacerItem;

namespace tavo {

class AppModel;
class ClampedLabel;
class MoreClipsPopover;
class StatusPill;
class ThemedLabel;
class VideoThumb;

// One form of the action row. Every button is made once; the row shows those the video's state asks for.
class VideoActionRow : public QWidget {
    Q_OBJECT
public:
    VideoActionRow(bool compact, QWidget *parent = nullptr);

    void setButtons(const QList<VideoHeaderTexts::ActionButton> &buttons);
    const QList<VideoHeaderTexts::ActionButton> &buttons() const { return m_shown; }
    bool isCompact() const { return m_compact; }
    // The button of `action` (a QToolButton for the menu), whether shown or not.
    QWidget *button(VideoHeaderTexts::Action action) const { return m_buttons.value(int(action)); }
    QToolButton *menuButton() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void triggered(VideoHeaderTexts::Action action);
    // The menu is about to open: fill it.
    void menuAboutToShow(QMenu *menu);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Puts "Publish…" and the send button on a line of their own when the row is too narrow for one line.
    void wrap();

    bool m_compact;
    QHash<int, QWidget *> m_buttons;
    QToolButton *m_menu;
    QSpacerItem *m_space;
    QBoxLayout *m_row;
    QWidget *m_trailing;
    QList<VideoHeaderTexts::ActionButton> m_shown;
};

class VideoHeader : public QWidget {
    Q_OBJECT
public:
    VideoHeader(AppModel &store, const QString &videoId, QWidget *parent = nullptr);

    // Reads the store again and updates what changed in place.
    void refresh();

    // The row shown now, and both forms.
    VideoActionRow *actionRow() const;
    VideoActionRow *fullRow() const { return m_full; }
    VideoActionRow *compactRow() const { return m_compact; }
    // The more-clips pop-up once it was opened (it lives as long as the header).
    MoreClipsPopover *moreClipsPopover() const { return m_popover; }
    // Opens the pop-up under the shown row's "More Clips…".
    void askForMore();

    StatusPill *statusPill() const { return m_pill; }
    ClampedLabel *titleLabel() const { return m_title; }
    QWidget *focusLine() const { return m_focusLine; }
    ThemedLabel *focusText() const { return m_focus; }
    ThemedLabel *sourceText() const { return m_source; }
    ThemedLabel *approvalText() const { return m_approval; }
    ThemedLabel *outcomeText() const { return m_outcome; }
    VideoThumb *thumb() const { return m_thumb; }

    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void sendRequested();
    void publishRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Puts the title and its lines beside the picture or under it, and the ending's sentence beside the
    // pill or under it, for the width the header has.
    void arrange();
    void act(VideoHeaderTexts::Action action);
    void fillMenu(QMenu *menu);
    void chooseRow();

    AppModel &m_store;
    QString m_videoId;
    QBoxLayout *m_top;
    QBoxLayout *m_pillRow;
    VideoThumb *m_thumb;
    StatusPill *m_pill;
    ClampedLabel *m_title;
    QWidget *m_focusLine;
    ThemedLabel *m_focus;
    ThemedLabel *m_source;
    ThemedLabel *m_approval;
    ThemedLabel *m_outcome;
    VideoActionRow *m_full;
    VideoActionRow *m_compact;
    QPointer<MoreClipsPopover> m_popover;
};

} // namespace tavo
