#include "EmptyState.h"

#include "Buttons.h"
#include "ThemedLabel.h"
#include "Views/Icons.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

EmptyState::EmptyState(const QString &symbol, const QString &title, const QString &message,
                       std::optional<Action> action, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(12);
    column->addStretch(1);

    auto *icon = new SymbolView(symbol, 34, Foreground::Tertiary, this);
    icon->setWeight(QFont::Light);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto *titleLabel = new ThemedLabel(title, Font::sectionTitle(), Foreground::Primary, this);
    titleLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(titleLabel, 0, Qt::AlignHCenter);

    auto *messageLabel = new ThemedLabel(message, Font::bodyText(), Foreground::Secondary, this);
    messageLabel->setAlignment(Qt::AlignHCenter);
    messageLabel->setWordWrap(true);
    messageLabel->setMaximumWidth(360);
    // Centred without an alignment of its own: a box layout puts a widget narrower than its column at the
    // column's leading edge, and an alignment would give it its size hint's width but a wider one's height.
    column->addLayout(centredWrapping(messageLabel));

    if (action) {
        auto *holder = new QWidget(this);
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 4, 0, 0);
        m_button = prominentButton(new QPushButton(action->label, holder));
        m_button->setAutoDefault(false);
        holderLayout->addWidget(m_button, 0, Qt::AlignHCenter);
        setControlSize(holder, ControlSize::Large);
        column->addWidget(holder, 0, Qt::AlignHCenter);
        connect(m_button, &QPushButton::clicked, this, [run = action->run] {
            if (run)
                run();
        });
    }
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

} // namespace tavo
