// The body of a sheet, between its title and its buttons, that scrolls once the sheet is made smaller than
// its content: on a screen too small for the sheet (see SheetPlacement::fitToScreen) the body gives up the
// room its content asks for and scrolls, and the buttons outside it stay in reach. On a screen that holds
// the sheet it asks for its content's whole size, and so is laid out as if the content stood in its place.
#pragma once

#include <QScrollArea>

namespace tavo {

class SheetScroll : public QScrollArea {
    Q_OBJECT
public:
    // Shows `content` (which it takes) with no frame and no background of its own.
    explicit SheetScroll(QWidget *content, QWidget *parent = nullptr);

    bool isSqueezed() const { return m_squeezed; }
    void setSqueezed(bool squeezed);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_squeezed = false;
};

} // namespace tavo
