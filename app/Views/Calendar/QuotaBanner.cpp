/*
 * Draws a rounded, tinted notice with a pause symbol beside one wrapping sentence. setQuota()
 * builds that sentence once from the pause's `until` and gives it to both the label and the
 * accessible name, so what is seen and what is read aloud agree; text() reads it back from the
 * label.
 */
#include "QuotaBanner.h"

#include "CalendarTexts.h"
#include "Views/Icons.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tavo {

QuotaBanner::QuotaBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("quotaBanner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto *symbol =
        new SymbolView(QStringLiteral("pause.circle.fill"), 15, Foreground(Palette::markText), this);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    m_text = new ThemedLabel(QString(), Font::system(12), Foreground::Primary, this);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    // One element for screen readers: the banner reads its sentence.
    Accessibility::hide(symbol);
    Accessibility::hide(m_text);
    Accessibility::setRole(this, QAccessible::StaticText);
}

void QuotaBanner::setQuota(const QuotaPause &quota)
{
    const QString text = CalendarTexts::quotaText(quota.until);
    m_text->setText(text);
    setAccessibleName(text);
}

QString QuotaBanner::text() const
{
    return m_text->text();
}

void QuotaBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is 1 wide and centred on its path, so it reaches 0.5 to either side; moved in by
    // 0.5, it ends on the widget's edge instead of being cut there.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    const QColor mark = Palette::mark.resolved(this);
    p.fillPath(shape, Palette::withOpacity(mark, 0.12));
    p.setPen(QPen(Palette::withOpacity(mark, 0.35), 1));
    p.drawPath(shape);
}

} // namespace tavo
