// JSON as the records' tests write it: with single quotes, which keeps their tables readable, and a record's
// JSON with some of its keys changed or taken out.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace recordtest {

// `text` with its single quotes made double.
inline QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// `text` with every `from` in it replaced by `to`.
inline QByteArray replaced(const QByteArray &text, const char *from, const QByteArray &to)
{
    return QByteArray(text).replace(from, to);
}

// The object `base` with the keys of the object `extra` merged over it; a null value takes its key out.
inline QByteArray merged(const QByteArray &base, const QByteArray &extra)
{
    QJsonObject object = QJsonDocument::fromJson(base).object();
    const QJsonObject more = QJsonDocument::fromJson(extra).object();
    for (auto it = more.begin(); it != more.end(); ++it) {
        if (it.value().isNull())
            object.remove(it.key());
        else
            object.insert(it.key(), it.value());
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace recordtest
