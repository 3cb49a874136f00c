// A checkbox whose text wraps onto as many lines as the width it is given needs, the box beside its first
// line. A plain checkbox keeps its text on one line and, given less room than that line, cuts it mid-word.
#pragma once

#include <QCheckBox>

namespace tavo {

class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit WrappingCheckBox(const QString &text, QWidget *parent = nullptr);

    // The text's lines at `width` for the whole checkbox, box included.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The text on one line.
    QSize sizeHint() const override;
    // As narrow as the longest word.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    // The room left of the text: the box and the space after it.
    int indent() const;
    int textWidth(int width) const;
};

} // namespace tavo
