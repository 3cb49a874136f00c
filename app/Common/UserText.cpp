/*
 * Rewrites a text one UTF-16 unit at a time for use as a control's label.
 */
#include "UserText.h"

namespace tavo::UserText {

QString forControl(QStringView text)
{
    QString shown;
    // Room for two doubled "&"; more of them just make the string grow.
    shown.reserve(text.size() + 2);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            shown += QStringLiteral("&&");
            break;
        case u'\t':
        case u'\n':
        case u'\r':
        case 0x2028: // line separator
        case 0x2029: // paragraph separator
            shown += u' ';
            break;
        default:
            shown += c;
        }
    }
    return shown;
}

} // namespace tavo::UserText
