/*
 * Loads one picture per process and paints it at the widget's logical height, keeping the scaled
 * copy until the pixel height or ratio changes.
 */
#include "Wordmark.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QtMath>

namespace tavo {

namespace Wordmark {

QString resourcePath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/tavo/wordmark.png"));
}

const QImage &image()
{
    static const QImage picture(resourcePath());
    return picture;
}

} // namespace Wordmark

WordmarkView::WordmarkView(int height, QWidget *parent) : QWidget(parent), m_height(height)
{
    setObjectName(QStringLiteral("wordmark"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize WordmarkView::sizeHint() const
{
    const QImage &picture = Wordmark::image();
    if (picture.isNull() || picture.height() == 0)
        return {0, m_height};
    // Keeps the proportions and rounds up so no column is cut: 400 by 100 at height 30 gives 120.
    return {qCeil(qreal(picture.width()) * m_height / picture.height()), m_height};
}

void WordmarkView::paintEvent(QPaintEvent *)
{
    const QImage &picture = Wordmark::image();
    if (picture.isNull())
        return;
    QPainter p(this);
    const qreal ratio = p.device()->devicePixelRatioF();
    const int pixels = qMax(1, qRound(m_height * ratio));
    // Height 20 at ratio 1.5 makes a copy 30 pixels high; tagged with that ratio, it still covers
    // 20 logical pixels.
    if (m_drawn.isNull() || m_drawn.height() != pixels || m_drawn.devicePixelRatio() != ratio) {
        m_drawn = QPixmap::fromImage(picture.scaledToHeight(pixels, Qt::SmoothTransformation));
        m_drawn.setDevicePixelRatio(ratio);
    }
    p.drawPixmap(0, 0, m_drawn);
}

} // namespace tavo
