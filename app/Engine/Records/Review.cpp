#include "Review.h"

namespace tavo {

QString ResourceRequest::pictureKind() const
{
    if (kind == u"photo" || kind == u"logo")
        return kind;
    return QStringLiteral("screenshot");
}

} // namespace tavo
