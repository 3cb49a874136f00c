#include "WebLink.h"

#include "Graphemes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace tavo::WebLink {

namespace {

constexpr qsizetype kShown = 60;

bool hasSpace(const QString &text)
{
    static const QRegularExpression space(QStringLiteral("\\s"));
    return text.contains(space);
}

} // namespace

bool isWebLink(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || hasSpace(text))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool isFilePath(const QString &typed)
{
    const QString text = typed.trimmed();
    QString path = text;
    if (text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QUrl url(text);
        if (!url.isValid() || !url.isLocalFile())
            return false;
        path = url.toLocalFile();
    }
    // Looks alone cannot tell a path from a slip of the keyboard ("/ hello") or a network share ("//host/x"):
    // only a file that is there is one the engine can read.
    return QDir::isAbsolutePath(path) && QFileInfo(path).isFile();
}

QString refusal(const QString &typed, const QString &instead)
{
    const QString text = typed.trimmed();
    const QString shown =
        Graphemes::count(text) > kShown ? Graphemes::prefix(text, kShown - 1) + QChar(0x2026) : text;
    return QStringLiteral("“") + shown + QStringLiteral("” is not a web link. ") + instead;
}

std::optional<QString> problem(const QString &typed, const QString &instead)
{
    if (typed.trimmed().isEmpty() || isWebLink(typed))
        return std::nullopt;
    return refusal(typed, instead);
}

} // namespace tavo::WebLink
