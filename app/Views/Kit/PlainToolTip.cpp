/*
 * Escapes plain text into rich text, so markup characters show literally.
 */
#include "PlainToolTip.h"

#include <QTextDocument>

namespace tavo {

QString plainToolTip(const QString &text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace tavo
