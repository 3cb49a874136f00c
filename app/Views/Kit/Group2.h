// A titled group: an eyebrow heading, with an optional count, over any content.
#pragma once

#include <QWidget>

#include <optional>

namespace tavo {

class Eyebrow;

class Group2 : public QWidget {
    Q_OBJECT
public:
    Group2(const QString &title, std::optional<qint64> count, QWidget *content, QWidget *parent = nullptr);

    void setCount(std::optional<qint64> count);
    Eyebrow *heading() const { return m_heading; }
    QWidget *content() const { return m_content; }

private:
    Eyebrow *m_heading;
    QWidget *m_content;
};

} // namespace tavo
