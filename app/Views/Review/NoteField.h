// A multi-line note field that grows with its text between a least and a most number of lines, then
// scrolls. Return submits (the sheet's default action) and Shift+Return breaks the line.
#pragma once

#include <QPlainTextEdit>

namespace tavo {

class NoteField : public QPlainTextEdit {
    Q_OBJECT
public:
    NoteField(const QString &placeholder, int minLines, int maxLines, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int heightFor(int lines) const;
    void fit();

    int m_minLines;
    int m_maxLines;
};

} // namespace tavo
