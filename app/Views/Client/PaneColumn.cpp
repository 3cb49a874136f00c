/*
 * Builds a pane's nested canvas and column, and leaves filling them to the caller.
 */
#include "PaneColumn.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavo {

PaneColumn paneColumn(QScrollArea *pane, int spacing)
{
    pane->setWidgetResizable(true);
    pane->setFrameShape(QFrame::NoFrame);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *canvas = new QWidget(pane);
    auto *outer = new QHBoxLayout(canvas);
    outer->setContentsMargins(28, 24, 28, 24);
    auto *box = new QWidget(canvas);
    box->setMaximumWidth(660);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    outer->addStretch(1);
    // The large stretch favours the column until it reaches its maximum. On a 1056 wide canvas,
    // 1000 remain inside the margins: 660 for the column, 170 each side.
    outer->addWidget(box, 660);
    outer->addStretch(1);
    return PaneColumn{canvas, box, column};
}

} // namespace tavo
