/*
 * Instantiates the review and picture-request JSON code and narrows a request's kind to three
 * words.
 */
#include "Review.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(Review)
TAVO_JSON_INSTANTIATE(ResourceRequest)
TAVO_JSON_INSTANTIATE(RequestResult)

QString ResourceRequest::pictureKind() const
{
    // The match is case-sensitive: "logo" stays "logo", while "Logo" or an empty kind becomes
    // "screenshot".
    if (kind == u"photo" || kind == u"logo")
        return kind;
    return QStringLiteral("screenshot");
}

} // namespace tavo
