// One cell of the calendar grid, one posting slot of one channel on one day, with the week's posts that fall
// in it as cards. While the week's plan is proposed the cell takes a dropped clip id and puts that clip into
// the plan on its channel, day and slot. Cards are kept by entry id and updated in place.
#pragma once

#include "CalendarTexts.h"
#include "PlanCalendar.h"
#include "Records/Channel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QMenu;
class QVBoxLayout;

namespace tavo {

class AppModel;
class CalendarDrag;
class ClampedLabel;
class ClipPoster;

// "Trying fast pace" on an accent capsule with a small star, or "Trying something" where the long text does
// not fit the width it is given, always whole; narrower than either, the star alone.
class ExperimentChip : public QWidget {
    Q_OBJECT
public:
    explicit ExperimentChip(QWidget *parent = nullptr);

    void setDecision(const ClipDecision &decision);
    QString longText() const { return m_long; }
    // The text shown: empty when the star shows alone.
    QString shownText() const { return m_shown; }
    static QString shortText() { return QStringLiteral("Trying something"); }
    // The width a chip with `text` takes.
    static int chipWidth(const QString &text);
    // The font and the text drawn in a chip `width` wide: a text that does not fit shrinks to 85 % of its
    // size (as the card's other one-line texts do) before it is cut with an ellipsis.
    static QFont drawnFont(const QString &text, int width);
    static QString drawnText(const QString &text, int width);
    // Whether a chip `width` wide shows `text` whole (shrunk as far as it may, never cut).
    static bool fitsWhole(const QString &text, int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void choose();

    QString m_long;
    QString m_shown;
    // Measuring shapes the text anew each time, and layouts ask for the hint, resize and paint the chip
    // many times a pass: what was measured is kept for the text and width it was measured at.
    int m_longWidth;
    struct Chosen {
        QString text;
        int width = -1;
        QString shown;
    } m_chosen;
    struct Drawn {
        QString text;
        int width = -1;
        QFont font;
        QString drawn;
    } m_drawn;
};

// One post: poster, title (up to two lines), its state in one line and the experiment it tries, with its
// reasons and results as the tooltip and the actions that fit its state in the context menu. A card of a
// proposed plan can be dragged to another slot.
class EntryCard : public QWidget {
    Q_OBJECT
public:
    EntryCard(AppModel &store, CalendarDrag *drag, QWidget *parent = nullptr);

    // A card is kept by its entry's id; one whose entry left its cell may take another's (a new week's),
    // which costs far less than making a card.
    void setEntry(const CalendarEntry &entry, const Channel &channel, bool editable);
    // Whether its menu is open or a drag from it runs: such a card keeps the entry they were started for,
    // and goes away with it.
    bool inUse() const;
    const CalendarEntry &entry() const { return m_entry; }
    bool draggable() const { return m_entry.planned && m_editable; }

    QString titleText() const;
    const CalendarTexts::StatusLine &line() const { return m_line; }
    ExperimentChip *experimentChip() const { return m_chip; }
    // The state line as drawn at the card's present width, its parts joined by spaces.
    QString shownLine() const;
    bool posterShown() const;
    // Whether the state line sits under the title, beside the poster (else under both).
    bool lineBesidePoster() const;
    // The context menu's items for the card's state now (empty: no menu).
    void fillMenu(QMenu &menu);
    QStringList menuItems();

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void showLine(const CalendarTexts::StatusLine &line);
    // The state line's parts made anew for a line of another kind.
    void buildLine(const CalendarTexts::StatusLine &line);
    // Shows the poster and places the state line for the card's width.
    void arrange();

    AppModel &m_store;
    QPointer<CalendarDrag> m_drag;
    CalendarEntry m_entry;
    Channel m_channel;
    bool m_editable = false;
    std::optional<Clip> m_clip;
    bool m_filled = false; // setEntry has run once
    CalendarTexts::StatusLine m_line;
    bool m_lineShown = false;
    QVBoxLayout *m_card;
    QVBoxLayout *m_column;
    ClipPoster *m_poster;
    ClampedLabel *m_title;
    QWidget *m_lineBox;
    QList<QWidget *> m_lineParts; // in the order shown
    QPointer<QMenu> m_menu;
    bool m_dragging = false;
    ExperimentChip *m_chip;
    QPoint m_pressAt;
    bool m_pressed = false;
};

class SlotCell : public QWidget {
    Q_OBJECT
public:
    SlotCell(AppModel &store, CalendarDrag *drag, QWidget *parent = nullptr);

    void setState(const Channel &channel, int day, const QString &slot, bool past,
                  const QList<CalendarEntry> &entries, bool editable);

    const Channel &channel() const { return m_channel; }
    int day() const { return m_day; }
    QString slot() const { return m_slot; }
    bool past() const { return m_past; }
    bool editable() const { return m_editable; }
    bool targeted() const { return m_targeted; }
    // The cards in the order shown.
    QList<EntryCard *> cards() const;
    EntryCard *card(const QString &entryId) const { return m_cards.value(entryId); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setTargeted(bool targeted);

    AppModel &m_store;
    QPointer<CalendarDrag> m_drag;
    Channel m_channel;
    int m_day = 0;
    QString m_slot;
    bool m_past = false;
    bool m_editable = false;
    bool m_targeted = false;
    QList<QString> m_order;
    QHash<QString, EntryCard *> m_cards;
    QVBoxLayout *m_layout;
};

} // namespace tavo
