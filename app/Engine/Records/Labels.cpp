/*
 * Lowers the whole text, then raises the first character after each run of white space.
 */
#include "Labels.h"
#include "Json.h"

namespace tavo {

QString capitalizedWords(const QString &text)
{
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else {
            if (wordStart)
                c = c.toUpper();
            // Any non-space character clears this, so "(draft" stays "(draft".
            wordStart = false;
        }
    }
    return out;
}

} // namespace tavo
