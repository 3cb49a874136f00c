// The column of a scrolling page whose sections come and go with the data (a running job's card, a block that
// appears with the first clip, a banner), made so that what the reader looks at does not move when they do.
//
// Each time the column is laid out anew, what the reader kept their eye on stays where it was in the view:
// the section under the pointer, or, with the pointer elsewhere, the first section the view showed. When a
// section above it came, went or changed its height, the view scrolls by that much; when it went itself, the
// section that now follows in its place is held instead. A view at its top stays at its top, so the page's
// title and what it says stay in view: there, what appears below pushes the rest down. The column takes its
// new size and the view its new place while the layout runs, before anything is painted.
//
// The sections are placed at more moments than a layout request: Qt lays the column out at once when one of
// its sections, or anything inside one, is shown, and a frame already asked for may be painted before the
// request that follows. So the view moves from the layout's own placing of the sections, whenever that
// happens. (A section hidden is placed at the next request: until then its place shows empty and nothing
// moves.)
//
// Use it as the scroll area's widget; its sections are the items of `sections()`.
#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tavo {

class SteadyColumn : public QWidget {
    Q_OBJECT
public:
    explicit SteadyColumn(QScrollArea *scroller, QWidget *parent = nullptr);

    // The column's layout, made with it: a section is a widget added here.
    QVBoxLayout *sections() const;

protected:
    bool event(QEvent *event) override;

private:
    class Layout;

    // A section as the view last showed it, in the column's coordinates.
    struct Shown {
        QPointer<QWidget> widget;
        QRect place;
    };
    // What is held still: where the reader's section was, and the section now standing for it.
    struct Anchor {
        int top = 0;
        QPointer<QWidget> widget;
    };

    // Notes where every shown section is now.
    void remember();
    // The layout has just placed the sections.
    void placed();
    // Every section shown now is where it was remembered, and no other is shown.
    bool unmoved() const;
    // After the layout placed the sections anew: sizes the column and scrolls the view so that the anchor
    // is where it was.
    void keepStill();
    std::optional<Anchor> anchor() const;
    // The first shown section after `gone` in the column, which now takes its place.
    QWidget *standIn(QWidget *gone) const;
    std::optional<int> pointerInColumn() const;
    bool isShownPage() const;

    QPointer<QScrollArea> m_scroller;
    Layout *m_sections = nullptr;
    QList<Shown> m_shown;
    int m_width = -1;
    bool m_settling = false;
};

} // namespace tavo
