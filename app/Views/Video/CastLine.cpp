/*
 * Builds a row of symbol, text and button once and refills it in place afterwards. The constructor
 * ends in setCast, which also takes later casts, so the first fill and the following ones go the
 * same way. The two static functions make the strings from a cast alone, without a widget. A click
 * on the button changes nothing here: it is passed on as swapRequested, and the row changes when
 * setCast is called again.
 */
#include "CastLine.h"

#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tavo {

CastLine::CastLine(const VideoCast &cast, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("castLine"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("person.2"), 12, Foreground::Tertiary, this), 0,
                   Qt::AlignVCenter);
    m_summary = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, this);
    m_summary->setObjectName(QStringLiteral("castSummary"));
    m_summary->setWordWrap(false);
    row->addWidget(m_summary, 0, Qt::AlignVCenter);
    m_swap = quietButton(new QPushButton(QStringLiteral("Swap"), this));
    m_swap->setObjectName(QStringLiteral("castSwap"));
    // In a dialog a push button is auto-default, so Enter could press Swap.
    m_swap->setAutoDefault(false);
    m_swap->setToolTip(QStringLiteral("The host and the guest are the wrong way round"));
    setControlSize(m_swap, ControlSize::Small);
    connect(m_swap, &QPushButton::clicked, this, &CastLine::swapRequested);
    row->addWidget(m_swap, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Comes last because setCast writes to the label and the button made above.
    setCast(cast);
}

void CastLine::setCast(const VideoCast &cast)
{
    m_cast = cast;
    m_summary->setText(summary(cast));
    m_summary->setToolTip(tooltip(cast));
    m_swap->setVisible(cast.host() && cast.guest());
}

QString CastLine::summary(const VideoCast &cast)
{
    QStringList parts;
    if (const std::optional<CastPerson> host = cast.host())
        parts.append(QStringLiteral("Host: ") + host->displayName());
    if (const std::optional<CastPerson> guest = cast.guest())
        parts.append(QStringLiteral("Guest: ") + guest->displayName());
    // Ann hosting Ben gives "Host: Ann · Guest: Ben"; a lone guest gives "Guest: Ben", with no
    // separator.
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString CastLine::tooltip(const VideoCast &cast)
{
    return cast.corrected
               ? QStringLiteral("As you set it")
               : QStringLiteral("Worked out by tavo from the video. Swap them if it's the wrong way round.");
}

} // namespace tavo
