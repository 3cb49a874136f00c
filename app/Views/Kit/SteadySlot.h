// The place of one section in a scrolling column that comes and goes with the data (a running job's card,
// say), made so that what the reader looks at does not move when it does.
//
// The slot sits in the column in the section's stead. When the section appears or goes, what the reader
// keeps their eye on stays where it is in the view: the part of the column under the pointer, or, with the
// pointer elsewhere, the first part of the column below the slot that the view shows. When that part lies
// below the slot, the column scrolls by the room the section takes or gives back; above it, nothing moves.
// The section's room goes with it at once: nothing is left empty behind. Only the column's own page is laid
// out for this, not the rest of the application.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;

namespace tavo {

class SteadySlot : public QWidget {
    Q_OBJECT
public:
    // `section` goes into the slot; `scroller` is the scroll area whose column holds the slot.
    SteadySlot(QWidget *section, QScrollArea *scroller, QWidget *parent = nullptr);

    QWidget *section() const { return m_section; }
    void setSectionShown(bool shown);
    bool sectionShown() const { return !isHidden() && !m_section->isHidden(); }

private:
    // What is kept still: a shown widget of the column below the slot, at its place in the view.
    struct Anchor {
        QPointer<QWidget> widget;
        int viewY = 0;
    };
    // The anchor, when what the reader looks at lies below the slot; none otherwise.
    Anchor anchorBelow() const;
    // Where the pointer is in the column, when it is over the view.
    std::optional<int> pointerInColumn() const;
    // The shown widgets of the column after the slot, in order.
    QList<QWidget *> shownBelow() const;
    // Whether the slot's column is the shown page of its scroll area.
    bool onShownPage() const;
    // Lays the page's column out now, and nothing else.
    void layOutPage();
    // Scrolls so that the anchor, if any, is where it was.
    void keepStill(const Anchor &anchor);

    QWidget *m_section;
    QPointer<QScrollArea> m_scroller;
};

} // namespace tavo
