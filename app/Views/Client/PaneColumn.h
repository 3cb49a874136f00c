// The page of a client pane: a scroll area that scrolls down only, without a frame, whose canvas holds one
// column at most 660 wide, centred.
#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tavo {

struct PaneColumn {
    QWidget *canvas; // handed to the pane once the column is filled
    QWidget *box;    // the column, the parent of what goes in it
    QVBoxLayout *layout;
};

// Sets `pane` up and answers its empty column, whose items stand `spacing` apart.
PaneColumn paneColumn(QScrollArea *pane, int spacing);

} // namespace tavo
