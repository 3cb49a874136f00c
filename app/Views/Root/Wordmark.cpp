#include "Wordmark.h"

#include <QCoreApplication>
#include <QDir>

namespace tavo::Wordmark {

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

} // namespace tavo::Wordmark
