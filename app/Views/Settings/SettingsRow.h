// The titled row every block of the settings window is built from: a title with an optional wrapping
// detail line on the leading side, the caller's controls on the trailing side, on a card.
#pragma once

#include "Views/Kit/Surface.h"

#include <optional>

class QHBoxLayout;

namespace tavo {

class ThemedLabel;

class SettingsRow : public Surface {
    Q_OBJECT
public:
    SettingsRow(const QString &title, const std::optional<QString> &detail, QWidget *parent = nullptr);

    // Adds a control at the trailing end, 8 pixels after the one before.
    void addTrailing(QWidget *control);
    void setDetail(const std::optional<QString> &detail);

    ThemedLabel *titleLabel() const { return m_title; }
    ThemedLabel *detailLabel() const { return m_detail; }
    QHBoxLayout *trailing() const { return m_trailing; }

private:
    ThemedLabel *m_title;
    ThemedLabel *m_detail;
    QHBoxLayout *m_trailing;
};

} // namespace tavo
