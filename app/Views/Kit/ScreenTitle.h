// The title of a page, upper-cased whole, on at most three lines, with an optional subtitle under it. A
// subtitle that gets shorter while shown keeps its room until the page is next put away, so nothing under the
// title moves up by itself.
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
    // The most lines the title takes; a longer one ends in "…" and shows whole in its tooltip.
    static constexpr int kTitleLines = 3;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    ThemedLabel *m_title;
    ThemedLabel *m_subtitle;
};

} // namespace tavo
