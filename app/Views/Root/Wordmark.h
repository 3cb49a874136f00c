// The product's wordmark picture from the application's resources (<folder of the executable>/../share/tavo/
// wordmark.png), read once per process on first use. Null when the file is missing or unreadable; the
// places that show it then leave it out or write the name instead.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace tavo {

namespace Wordmark {

QString resourcePath();
const QImage &image();

} // namespace Wordmark

// The wordmark `height` pixels high (logical), drawn from the picture at the pixel ratio of the screen it
// shows on: a picture made for one ratio and drawn at another is blurred or blocky.
class WordmarkView : public QWidget {
    Q_OBJECT
public:
    explicit WordmarkView(int height, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_height;
    QPixmap m_drawn; // the picture scaled for the last ratio drawn at
};

} // namespace tavo
