#include "Version.h"

#include <QRegularExpression>

namespace tavo::update {

std::optional<Version> Version::parse(const QString &text)
{
    // Anchored to the whole text: "$" alone would let a version end in a line break, which then names a
    // folder of the install.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}(?:\\.[0-9]{1,9}){0,7}")));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    Version v;
    v.m_text = text;
    for (const QString &part : text.split(QLatin1Char('.')))
        v.m_numbers.append(part.toUInt());
    return v;
}

int Version::compare(const Version &a, const Version &b)
{
    const qsizetype n = qMax(a.m_numbers.size(), b.m_numbers.size());
    for (qsizetype i = 0; i < n; ++i) {
        const quint32 x = a.m_numbers.value(i, 0);
        const quint32 y = b.m_numbers.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace tavo::update
