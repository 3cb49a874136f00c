// Versions of the update feed: dot-separated whole numbers, compared number by number, a missing number
// counting as 0 (1.10 is newer than 1.9; 1.4 equals 1.4.0).
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tavo::update {

class Version {
public:
    // None for anything but 1 to 8 numbers of at most 9 digits each, separated by single dots.
    static std::optional<Version> parse(const QString &text);
    // -1, 0 or 1.
    static int compare(const Version &a, const Version &b);

    QString text() const { return m_text; }
    bool operator<(const Version &other) const { return compare(*this, other) < 0; }
    bool operator==(const Version &other) const { return compare(*this, other) == 0; }

private:
    QList<quint32> m_numbers;
    QString m_text;
};

} // namespace tavo::update
