#include "BoundedDownload.h"

#include "Engine/BoundedReply.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>
#include <QNetworkReply>

namespace tavo {

void BoundedDownload::limit(QNetworkReply *reply, qint64 mostBytes)
{
    BoundedReply::limit(reply, mostBytes);
}

QByteArray BoundedDownload::body(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return {};
    return BoundedReply::body(reply).value_or(QByteArray());
}

QImage BoundedDownload::picture(const QByteArray &bytes, QSize box)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size the file is stored at, before any turn it asks for: the scale is the same either way.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize stored = reader.size();
    const QSize fitted = stored.scaled(turned ? box.transposed() : box, Qt::KeepAspectRatioByExpanding);
    if (stored.isValid() && fitted.width() < stored.width())
        reader.setScaledSize(fitted);
    const QImage image = reader.read();
    // A format that tells no size ahead is read whole and made smaller after.
    if (image.width() > box.width() && image.height() > box.height())
        return image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image;
}

} // namespace tavo
