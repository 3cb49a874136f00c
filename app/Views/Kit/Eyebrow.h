// The small upper-case heading of a section, with an optional figure at its trailing end.
#pragma once

#include <QWidget>

#include <optional>

namespace tavo {

class ThemedLabel;

class Eyebrow : public QWidget {
    Q_OBJECT
public:
    explicit Eyebrow(const QString &text, const std::optional<QString> &trailing = std::nullopt,
                     QWidget *parent = nullptr);

    // The heading as shown: upper case, with the product word turned back to lower case.
    static QString headingText(const QString &text);

    void setText(const QString &text);
    void setTrailing(const std::optional<QString> &trailing);
    QString shownText() const;
    std::optional<QString> shownTrailing() const;

private:
    ThemedLabel *m_heading;
    ThemedLabel *m_trailing;
};

} // namespace tavo
