#include "DecisionButtons.h"

#include "AppModel.h"
#include "ClipTexts.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

namespace tavo {

DecisionButtons::DecisionButtons(AppModel &store, const Clip &clip, bool large, QWidget *parent)
    : QWidget(parent), m_store(store), m_reject(quietButton(new QPushButton(this))),
      m_approve(prominentButton(new QPushButton(this)))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QPushButton *button : {m_reject, m_approve}) {
        button->setAutoDefault(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(button, 1);
    }
    m_reject->setIcon(Icons::icon(u"xmark"));
    m_approve->setIcon(Icons::icon(u"checkmark", Foreground(Palette::ink)));
    setControlSize(this, large ? ControlSize::ExtraLarge : ControlSize::Large);
    // The press reads the clip as it is at that moment: a second press takes the decision back.
    connect(m_reject, &QPushButton::clicked, this,
            [this] { m_store.setReview(m_clip, ClipTexts::rejectButton(m_clip).sends); });
    connect(m_approve, &QPushButton::clicked, this,
            [this] { m_store.setReview(m_clip, ClipTexts::approveButton(m_clip).sends); });
    setClip(clip);
}

void DecisionButtons::setClip(const Clip &clip)
{
    m_clip = clip;
    m_reject->setText(ClipTexts::rejectButton(clip).label);
    m_approve->setText(ClipTexts::approveButton(clip).label);
    setEnabled(ClipTexts::isPlayable(clip));
    tint();
}

void DecisionButtons::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        tint();
}

void DecisionButtons::tint()
{
    // The brand style fills with the button's highlight: go while approved, the accent otherwise.
    const ThemeColor color = ClipTexts::approveTintedGo(m_clip) ? Palette::go : Palette::mark;
    QPalette palette = m_approve->palette();
    const QColor resolved = color.resolved(this);
    if (palette.color(QPalette::Active, QPalette::Highlight) == resolved)
        return;
    palette.setColor(QPalette::Highlight, resolved);
    m_approve->setPalette(palette);
}

} // namespace tavo
