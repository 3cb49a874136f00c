/*
 * Binds two chip inputs and a check box to the strategy held by a shared holder. User edits go
 * into the record through `edit`, and the holder's `changed` signal brings the record back through
 * `refresh`, so the holder's value is what the widgets are set from. The holder is kept by
 * reference and must outlive the widget.
 */
#include "TopicFields.h"

#include "ChipInput.h"
#include "Views/Kit/FieldLabel.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace tavo {

TopicFields::TopicFields(StrategyHolder &strategy, QWidget *parent) : QWidget(parent), m_strategy(strategy)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *always = new QVBoxLayout;
    always->setSpacing(8);
    always->addWidget(new FieldLabel(QStringLiteral("Always about"), this));
    m_focus = new ChipInput(QStringLiteral("A brand, person or topic, then Return"), this);
    always->addWidget(m_focus);
    m_onlyThese = new QCheckBox(QStringLiteral("Nothing else: leave out moments on other topics"), this);
    m_onlyThese->setFont(Font::bodyText());
    always->addWidget(m_onlyThese);
    layout->addLayout(always);

    auto *never = new QVBoxLayout;
    never->setSpacing(8);
    never->addWidget(new FieldLabel(QStringLiteral("Never include"), this));
    m_avoid = new ChipInput(QStringLiteral("Sponsor reads, intros, then Return"), this);
    never->addWidget(m_avoid);
    layout->addLayout(never);

    connect(m_focus, &ChipInput::tokensEdited, this,
            [this](const QStringList &tokens) { m_strategy.edit([&](Strategy &s) { s.focus = tokens; }); });
    connect(m_avoid, &ChipInput::tokensEdited, this,
            [this](const QStringList &tokens) { m_strategy.edit([&](Strategy &s) { s.avoid = tokens; }); });
    // `clicked` fires for the user's action but not for `setChecked`, so the refresh cannot write
    // the mode back to the holder.
    connect(m_onlyThese, &QCheckBox::clicked, this, [this](bool on) {
        m_strategy.edit([&](Strategy &s) { s.focusMode = on ? QStringLiteral("only") : QStringLiteral("prefer"); });
    });
    connect(&m_strategy, &RecordHolderSignals::changed, this, &TopicFields::refresh);
    // The first fill is done by hand, because it must not wait for a change in the holder.
    refresh();
}

void TopicFields::refresh()
{
    const Strategy &s = m_strategy.value();
    m_focus->setTokens(s.focus);
    m_avoid->setTokens(s.avoid);
    // Hidden once the last topic goes; the stored mode stays as it was.
    m_onlyThese->setVisible(!s.focus.isEmpty());
    m_onlyThese->setChecked(s.focusOnly());
}

} // namespace tavo
