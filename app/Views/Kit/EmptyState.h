// What a page shows when it has nothing to list: a symbol, a title, a message and an optional action.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace tavo {

class EmptyState : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString label;
        std::function<void()> run;
    };

    EmptyState(const QString &symbol, const QString &title, const QString &message,
               std::optional<Action> action = std::nullopt, QWidget *parent = nullptr);

    // The action's button, or null without an action.
    QPushButton *actionButton() const { return m_button; }

private:
    QPushButton *m_button = nullptr;
};

} // namespace tavo
