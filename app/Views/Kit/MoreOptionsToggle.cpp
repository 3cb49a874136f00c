/*
 * Shows an open or closed state through a chevron and a label laid out inside a button that paints
 * nothing itself. Clicks and outside changes both go through setOpen, which stores the flag, turns
 * the chevron, updates the accessible value and only then emits openChanged. The constructor sets
 * the starting state directly, so it runs no animation and emits nothing.
 */
#include "MoreOptionsToggle.h"

#include "Accessibility.h"
#include "ThemedLabel.h"
#include "Views/Icons.h"

#include <QHBoxLayout>

namespace tavo {

MoreOptionsToggle::MoreOptionsToggle(const QString &title, bool open, QWidget *parent)
    : QAbstractButton(parent), m_open(open)
{
    Accessibility::setValue(this, open ? QStringLiteral("Shown") : QStringLiteral("Hidden"));
    m_chevron = new SymbolView(QStringLiteral("chevron.right"), 10, Foreground::Secondary, this);
    m_chevron->setWeight(QFont::Bold);
    m_chevron->setRotation(open ? 90 : 0);
    m_title = new ThemedLabel(title, Font::system(13, QFont::Medium), Foreground::Secondary, this);
    // The button reads its title as its own name; the label showing it would read it a second time.
    Accessibility::hide(m_title);
    // Presses on the chevron or title must fall through to the button.
    for (QWidget *part : {static_cast<QWidget *>(m_chevron), static_cast<QWidget *>(m_title)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);

    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // A quick, nearly critically damped turn.
    m_turn.setDuration(200);
    m_turn.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_turn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_chevron->setRotation(value.toReal()); });
    connect(this, &QAbstractButton::clicked, this, [this] { setOpen(!m_open); });
}

void MoreOptionsToggle::setOpen(bool open)
{
    // Stops the loop when a slot of openChanged passes the same value back.
    if (open == m_open)
        return;
    m_open = open;
    m_turn.stop();
    // Starting at the present angle keeps a reversal smooth: closed again at 60 degrees, the
    // chevron turns from 60 to 0 without first jumping to 90.
    m_turn.setStartValue(m_chevron->rotation());
    m_turn.setEndValue(open ? 90.0 : 0.0);
    m_turn.start();
    Accessibility::setValue(this, open ? QStringLiteral("Shown") : QStringLiteral("Hidden"));
    Q_EMIT openChanged(open);
}

qreal MoreOptionsToggle::chevronRotation() const
{
    return m_chevron->rotation();
}

QSize MoreOptionsToggle::sizeHint() const
{
    return layout()->sizeHint();
}

void MoreOptionsToggle::paintEvent(QPaintEvent *)
{
    // The parts paint themselves, and the keyboard's mark is the application's focus ring.
}

} // namespace tavo
