#include "GrowingField.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace tavo {

namespace {

// Scrolling what is on screen by whole pixels, the plain text view keeps the rest of a fractional line
// height as an offset and draws the lines that far off, so a sliver of the line above shows at the top. It
// does so only while its text area takes updates: while this lives the area takes none, so a scroll puts
// the top line exactly in place, and the area is drawn afresh after.
class WholeLineScroll {
public:
    explicit WholeLineScroll(QWidget *area) : m_area(area), m_updating(area->updatesEnabled())
    {
        m_area->setUpdatesEnabled(false);
    }
    ~WholeLineScroll()
    {
        if (!m_updating)
            return;
        m_area->setUpdatesEnabled(true);
        m_area->update();
    }
    WholeLineScroll(const WholeLineScroll &) = delete;
    WholeLineScroll &operator=(const WholeLineScroll &) = delete;

private:
    QWidget *m_area;
    bool m_updating;
};

} // namespace

GrowingField::GrowingField(int minLines, int maxLines, QWidget *parent)
    : QPlainTextEdit(parent), m_minLines(minLines), m_maxLines(std::max(minLines, maxLines))
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(1);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &GrowingField::fitText);
}

void GrowingField::setPadding(const QMargins &padding)
{
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(padding);
    updateGeometry();
}

int GrowingField::shownLines() const
{
    // The plain layout measures in lines, wrapped ones included.
    const int lines = int(document()->documentLayout()->documentSize().height());
    return qBound(m_minLines, lines, m_maxLines);
}

qreal GrowingField::lineHeight() const
{
    // How far apart the plain layout places its lines: the font's line spacing, leading included, rounded up
    // to whole pixels.
    const QTextLayout *layout = document()->firstBlock().layout();
    if (layout && layout->lineCount() > 0)
        return layout->lineAt(0).height();
    return QFontMetricsF(document()->defaultFont()).lineSpacing();
}

QSize GrowingField::sizeHint() const
{
    const QMargins margins = contentsMargins() + viewportMargins();
    const int text =
        int(std::ceil(shownLines() * lineHeight())) + 2 * int(std::ceil(document()->documentMargin()));
    return {160, text + margins.top() + margins.bottom() + 2 * frameWidth()};
}

void GrowingField::fitText()
{
    // Below the most lines the field grows instead of scrolling.
    const bool past = int(document()->documentLayout()->documentSize().height()) > m_maxLines;
    setVerticalScrollBarPolicy(past ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    updateGeometry();
    // The new height now, not once the layout around the field runs: the cursor is brought into view right
    // after this, and in a field still short by a line it would scroll the text by one.
    const int height = sizeHint().height();
    if (isVisible() && height != this->height())
        resize(width(), height);
}

void GrowingField::scrollContentsBy(int dx, int dy)
{
    const WholeLineScroll exact(viewport());
    QPlainTextEdit::scrollContentsBy(dx, dy);
}

void GrowingField::keyPressEvent(QKeyEvent *event)
{
    // The key may bring the cursor into view, which scrolls the text.
    const WholeLineScroll exact(viewport());
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        Q_EMIT submitted();
        return;
    }
    if (isReturn) {
        // A new line of its own, not a soft break inside the line.
        event->accept();
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace tavo
