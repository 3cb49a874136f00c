#include "SheetScroll.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace tavo {

namespace {

// The least a squeezed body keeps: a few lines of its content, so that it still reads as what scrolls.
constexpr int kSqueezedHeight = 96;

} // namespace

SheetScroll::SheetScroll(QWidget *content, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("sheetScroll"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    content->setAutoFillBackground(false);
}

void SheetScroll::setSqueezed(bool squeezed)
{
    if (squeezed == m_squeezed)
        return;
    m_squeezed = squeezed;
    updateGeometry();
}

QSize SheetScroll::sizeHint() const
{
    const QWidget *content = widget();
    return content ? content->sizeHint() : QScrollArea::sizeHint();
}

QSize SheetScroll::minimumSizeHint() const
{
    const QWidget *content = widget();
    if (!content)
        return QScrollArea::minimumSizeHint();
    const QSize least = content->minimumSizeHint();
    if (!m_squeezed) {
        // Text that wraps asks for its lines at the width it has: less would hide the last rows behind a
        // scroll in a sheet that has room to show them.
        const int wrapped = content->hasHeightForWidth() ? content->heightForWidth(content->width()) : -1;
        return QSize(least.width(), std::max(least.height(), wrapped));
    }
    // Squeezed, it is as wide as before with room for its scroll bar, and a few lines high.
    return QSize(least.width() + verticalScrollBar()->sizeHint().width(),
                 std::min(least.height(), kSqueezedHeight));
}

bool SheetScroll::hasHeightForWidth() const
{
    const QWidget *content = widget();
    return !m_squeezed && content && content->hasHeightForWidth();
}

int SheetScroll::heightForWidth(int width) const
{
    const QWidget *content = widget();
    return content ? content->heightForWidth(width) : -1;
}

bool SheetScroll::eventFilter(QObject *watched, QEvent *event)
{
    // Content that grows or shrinks (rows shown, a choice that adds fields) asks the sheet again for room: a
    // scroll area on its own keeps the size it was given and scrolls instead.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace tavo
