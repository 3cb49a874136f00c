/*
 * Shows one score in three forms: a figure, a painted bar and a name for screen readers. The
 * constructor builds the parts, hides them from screen readers and then calls setScore, which
 * later changes go through as well. ClipTexts derives all three forms from the same number, and
 * the two readers return what the parts currently show.
 */
#include "ScoreMeter.h"

#include "ClipTexts.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tavo {

// The bar, painted by hand in one widget: it keeps just the number of lit segments and works out
// the geometry afresh at each paint.
class ScoreMeter::Segments : public QWidget {
public:
    explicit Segments(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(18);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setLit(int lit)
    {
        // An unchanged count costs no repaint.
        if (lit == m_lit)
            return;
        m_lit = lit;
        update();
    }
    int lit() const { return m_lit; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        constexpr int count = 20;
        constexpr qreal gap = 2;
        // Twenty segments have 19 gaps between them: a bar 238 wide leaves 238 - 38 = 200, so each
        // segment is 10 wide and the second starts at 12.
        const qreal width = (this->width() - gap * (count - 1)) / count;
        for (int i = 0; i < count; ++i) {
            // Segments fill from the left; a count of 0 lights none and one above 20 lights them
            // all.
            painter.setBrush((i < m_lit ? Palette::mark : Palette::fillStrong).resolved(this));
            painter.drawRoundedRect(QRectF(i * (width + gap), 0, width, height()), 1.5, 1.5);
        }
    }

private:
    int m_lit = 0;
};

ScoreMeter::ScoreMeter(double score, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *figure = new QHBoxLayout;
    figure->setSpacing(2);
    m_value = new ThemedLabel(QString(), Font::withTabularDigits(Font::system(30, QFont::Bold)),
                              Foreground::Primary, this);
    auto *outOf = new ThemedLabel(QStringLiteral("/10"), Font::system(13), Foreground::Secondary, this);
    figure->addWidget(m_value, 0, Qt::AlignBaseline);
    figure->addWidget(outOf, 0, Qt::AlignBaseline);
    figure->addStretch(1);
    column->addLayout(figure);
    column->addWidget(new Eyebrow(QStringLiteral("Score"), std::nullopt, this));
    m_segments = new Segments(this);
    column->addWidget(m_segments);
    column->addStretch(1);
    // One element for screen readers: the parts say nothing on their own.
    for (QWidget *child : findChildren<QWidget *>())
        Accessibility::hide(child);
    // Runs last because it writes to m_value and m_segments, which must exist by then.
    setScore(score);
}

void ScoreMeter::setScore(double score)
{
    m_value->setText(ClipTexts::meterText(score));
    m_segments->setLit(ClipTexts::litSegments(score));
    setAccessibleName(ClipTexts::meterAccessibleName(score));
}

QString ScoreMeter::valueText() const
{
    return m_value->text();
}

int ScoreMeter::lit() const
{
    return m_segments->lit();
}

} // namespace tavo
