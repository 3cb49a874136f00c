#include "DecisionButtons.h"

#include "AppModel.h"
#include "ClipTexts.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"

#include <QEvent>
#include <QPushButton>

#include <algorithm>

namespace tavo {

namespace {

constexpr int kSpacing = 8;

} // namespace

DecisionButtons::DecisionButtons(AppModel &store, const Clip &clip, bool large, QWidget *parent)
    : QWidget(parent), m_store(store), m_reject(quietButton(new QPushButton(this))),
      m_approve(prominentButton(new QPushButton(this)))
{
    // Placed by hand (see resizeEvent): a layout would answer the height for a width in the form it has
    // now, not in the one that width gives.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QPushButton *button : {m_reject, m_approve})
        button->setAutoDefault(false);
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
    updateGeometry();
    place();
    setEnabled(ClipTexts::isPlayable(clip));
    tint();
}

int DecisionButtons::lineWidth() const
{
    return m_reject->sizeHint().width() + kSpacing + m_approve->sizeHint().width();
}

QSize DecisionButtons::sizeHint() const
{
    return {lineWidth(), minimumSizeHint().height()};
}

QSize DecisionButtons::minimumSizeHint() const
{
    // Stacked, the wider button is the least.
    return {std::max(m_reject->sizeHint().width(), m_approve->sizeHint().width()),
            std::max(m_reject->sizeHint().height(), m_approve->sizeHint().height())};
}

int DecisionButtons::heightForWidth(int width) const
{
    const int line = minimumSizeHint().height();
    return width >= lineWidth() ? line : 2 * line + kSpacing;
}

bool DecisionButtons::event(QEvent *event)
{
    // A button measured itself again (its text, font or control size changed): so does the pair.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void DecisionButtons::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void DecisionButtons::place()
{
    const int line = minimumSizeHint().height();
    if (width() >= lineWidth()) {
        // Side by side, as wide as each other; where one needs more than half, it keeps what it needs and
        // the other takes the rest.
        const int reject = std::max(m_reject->sizeHint().width(), (width() - kSpacing) / 2);
        const int approve = std::max(m_approve->sizeHint().width(), width() - kSpacing - reject);
        m_reject->setGeometry(0, 0, width() - kSpacing - approve, line);
        m_approve->setGeometry(width() - approve, 0, approve, line);
    } else {
        m_reject->setGeometry(0, 0, width(), line);
        m_approve->setGeometry(0, line + kSpacing, width(), line);
    }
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
