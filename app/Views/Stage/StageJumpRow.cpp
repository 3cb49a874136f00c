/*
 * Shows one line that is either the summary of the jumps or the picked jump with its two buttons.
 * The list and the picked id are stored separately and may arrive in either order; both setters
 * end in refresh(), which asks shown() whether the two meet in a jump and sets text, colours and
 * buttons from that. The row edits nothing itself: a click leaves as a signal, and the display
 * changes when a setter brings new state.
 */
#include "StageJumpRow.h"

#include "StageControls.h"
#include "StageStyle.h"
#include "Views/Icons.h"
#include "Views/Kit/ThemedLabel.h"

#include <QHBoxLayout>

namespace tavo {

StageJumpRow::StageJumpRow(QWidget *parent)
    : QWidget(parent), m_symbol(new SymbolView(QStringLiteral("scissors"), 10, StageStyle::ghost, this)),
      m_text(new ThemedLabel(QString(), StageType::caption(), StageStyle::faint, this)),
      m_play(
          new StageIconButton(QStringLiteral("play.circle"), QStringLiteral("Play across this jump"), this)),
      m_putBack(new StageIconButton(QStringLiteral("arrow.uturn.backward"), QString(), this))
{
    setAccessibleName(QStringLiteral("Jumps"));
    // 30 high, taller where a narrow picture makes the summary's sentence go on to a second line.
    setMinimumHeight(30);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_symbol->setWeight(QFont::DemiBold);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(40, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    // Not aligned in the row: an aligned label is laid out at its hint's width, and wraps onto more lines
    // than it was measured for; it centres its lines itself.
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_text, 1);
    row->addSpacing(4);
    row->addWidget(m_play);
    row->addWidget(m_putBack);
    // The jump is looked up at the click, not captured here, so the signal carries it as it stands
    // in the latest list.
    connect(m_play, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<StageJump> jump = shown())
            Q_EMIT playAcross(*jump);
    });
    connect(m_putBack, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<StageJump> jump = shown())
            Q_EMIT putBack(*jump);
    });
    // With no jumps set yet, this writes the summary for a count of 0 and hides both buttons.
    refresh();
}

QLabel *StageJumpRow::text() const
{
    return m_text;
}

std::optional<StageJump> StageJumpRow::shown() const
{
    // A picked id that no jump has, such as 3 in a list of two, also gives none, so the row falls
    // back to the summary. The id stays stored and shows a jump again once a list contains it.
    if (!m_picked)
        return std::nullopt;
    for (const StageJump &jump : m_jumps) {
        if (jump.id == *m_picked)
            return jump;
    }
    return std::nullopt;
}

void StageJumpRow::setJumps(const QList<StageJump> &jumps)
{
    // The comparison covers `kept` too, so a removal that is put back counts as a change and flips
    // the second button.
    if (m_jumps == jumps)
        return;
    m_jumps = jumps;
    refresh();
}

void StageJumpRow::setPicked(std::optional<qsizetype> picked)
{
    if (m_picked == picked)
        return;
    m_picked = picked;
    refresh();
}

void StageJumpRow::refresh()
{
    const std::optional<StageJump> jump = shown();
    if (!jump) {
        const QString summary = StageJumps::summary(m_jumps.size());
        m_symbol->setForeground(StageStyle::ghost);
        m_text->setFont(StageType::caption());
        m_text->setForeground(StageStyle::faint);
        m_text->setText(summary);
        m_text->setToolTip(summary);
        m_play->hide();
        m_putBack->hide();
        return;
    }
    m_symbol->setForeground(jump->kept ? Palette::mark : StageStyle::quiet);
    QFont font = StageType::caption();
    font.setWeight(QFont::Medium);
    m_text->setFont(Font::withTabularDigits(font));
    m_text->setForeground(StageStyle::text);
    m_text->setText(jump->label());
    m_text->setToolTip(QString());
    // The symbol and help name what a click would do next, not the present state.
    m_putBack->setSymbol(jump->kept ? QStringLiteral("arrow.uturn.forward")
                                    : QStringLiteral("arrow.uturn.backward"));
    const QString help = jump->kept ? QStringLiteral("Take it out again, so the clip stays tight")
                                    : QStringLiteral("Put it back, so the picture doesn't jump here");
    m_putBack->setToolTip(help);
    m_putBack->setAccessibleName(help);
    m_play->show();
    m_putBack->show();
}

} // namespace tavo
