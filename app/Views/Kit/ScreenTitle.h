// The title of a page, upper-cased whole, with an optional subtitle under it.
#pragma once

#include <QWidget>

#include <optional>

namespace tavo {

class ThemedLabel;

class ScreenTitle : public QWidget {
    Q_OBJECT
public:
    explicit ScreenTitle(const QString &title, const std::optional<QString> &subtitle = std::nullopt,
                         QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const std::optional<QString> &subtitle);
    QString shownTitle() const;
    std::optional<QString> shownSubtitle() const;
    ThemedLabel *titleLabel() const { return m_title; }

private:
    ThemedLabel *m_title;
    ThemedLabel *m_subtitle;
};

} // namespace tavo
