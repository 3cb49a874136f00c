// The place of one section in a scrolling column that comes and goes with the data (a running job's card,
// say), made so that what the reader points at does not move when it does.
//
// The slot sits in the column in the section's stead. When the section appears above the pointer, or above
// the top of the view, the column scrolls by the room it takes. When it goes while the pointer is over the
// column below it, its room stays, empty, until the pointer leaves the column's view or the page hides; when
// the room then goes above the top of the view, the column scrolls back with it. A section that comes back
// while its room is kept shows in that room.
#pragma once

#include <QPointer>
#include <QWidget>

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
    // Whether the slot keeps the room a section left while the pointer was below it (also when the section
    // came back into it), until the pointer leaves the view.
    bool holdsRoom() const { return m_held; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // What is kept still: the first shown widget of the column below the slot, at its place in the view.
    struct Anchor {
        QPointer<QWidget> widget;
        int viewY = 0;
    };
    // The anchor, when the reader is below the slot: the pointer over the view further down than the slot's
    // top, or the top of the view past it. `pointer` false looks at the view alone.
    Anchor anchorBelow(bool pointer) const;
    bool pointerBelow(int top) const;
    // Where the slot's top is, or would be once shown, in the column.
    int topInColumn() const;
    QWidget *nextShown() const;
    // Lays the column out now and scrolls so that the anchor is where it was.
    void keepStill(const Anchor &anchor);
    void hold();
    void release();

    QWidget *m_section;
    QPointer<QScrollArea> m_scroller;
    bool m_held = false;
};

} // namespace tavo
