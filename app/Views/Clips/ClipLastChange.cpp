/*
 * Shows the request and the engine's answer as two stacked labels, both derived from the clip by
 * `ClipTexts::lastChange`. The constructor builds them empty and leaves the first fill to
 * `setClip`, which hides the whole widget when there is no change. `shownTexts` reads back what
 * the last `setClip` left.
 */
#include "ClipLastChange.h"

#include "ClipTexts.h"
#include "NoticeLine.h"
#include "Views/Kit/ClampedLabel.h"

#include <QVBoxLayout>

namespace tavo {

ClipLastChange::ClipLastChange(const Clip &clip, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    m_prompt = new NoticeLine(QStringLiteral("wand.and.sparkles"), QString(), Font::system(12, QFont::Medium),
                              Foreground::Secondary, 2, this);
    m_note = new ClampedLabel(QString(), Font::meta(), Foreground::Secondary, 3, this);
    column->addWidget(m_prompt);
    column->addWidget(m_note);
    setToolTip(QStringLiteral("Ask for another change in the clip editor"));
    setClip(clip);
}

void ClipLastChange::setClip(const Clip &clip)
{
    const std::optional<ClipTexts::LastChange> change = ClipTexts::lastChange(clip);
    setVisible(change.has_value());
    // The labels keep their old texts here; `shownTexts` leaves them out because the widget is
    // hidden.
    if (!change)
        return;
    const Foreground tint = change->failed ? Foreground(Palette::stop) : Foreground(Foreground::Secondary);
    m_prompt->setSymbol(change->failed ? QStringLiteral("exclamationmark.triangle")
                                       : QStringLiteral("wand.and.sparkles"),
                        tint);
    m_prompt->setTextForeground(tint);
    m_prompt->setText(change->prompt);
    m_note->setText(change->note);
    m_note->setVisible(!change->note.isEmpty());
}

QStringList ClipLastChange::shownTexts() const
{
    // `isHidden` asks about this widget's own state, so the answer holds even while the window
    // around it is not on screen.
    if (isHidden())
        return {};
    QStringList texts{m_prompt->text()};
    if (!m_note->isHidden())
        texts.append(m_note->text());
    return texts;
}

} // namespace tavo
