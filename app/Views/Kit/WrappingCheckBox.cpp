/*
 * Breaks a checkbox's label into lines, measures them and paints them beside the indicator.
 * Measuring and painting both subtract the same indent from the width and call the same breaking
 * function, which is what keeps the height promised to a layout equal to the block that gets
 * painted. Breaks travel as pairs of start and length into the full text, and the callers cut and
 * trim the pieces themselves. Nothing is cached, so the text is broken again for each height query
 * and each paint.
 */
#include "WrappingCheckBox.h"

#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>

namespace tavo {

namespace {

struct Metrics {
    QSize box;
    int spacing = 0;
};

Metrics metricsOf(const QCheckBox *w)
{
    QStyleOptionButton option;
    // The style is asked with the widget and its state, since a style may size the indicator
    // differently from one widget to another.
    option.initFrom(w);
    const QStyle *style = w->style();
    return {QSize(style->pixelMetric(QStyle::PM_IndicatorWidth, &option, w),
                  style->pixelMetric(QStyle::PM_IndicatorHeight, &option, w)),
            style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, w)};
}

// Lines broken between words, and inside a word only when the word alone is wider than the room.
QList<QPair<int, int>> breakLines(const QString &text, const QFont &font, int width)
{
    QList<QPair<int, int>> lines;
    for (qsizetype start = 0; start <= text.size();) {
        const qsizetype end = text.indexOf(u'\n', start) < 0 ? text.size() : text.indexOf(u'\n', start);
        const QString paragraph = text.mid(start, end - start);
        // Each paragraph gets a layout of its own that counts from zero, so the paragraph's start
        // is added back below: in "one\ntwo" the second paragraph starts at 4 and its line is
        // stored as {4, 3}.
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the next createLine call, because it decides how much
            // text this line takes and so where the next one begins.
            line.setLineWidth(qMax(1, width));
            lines.append({int(start) + line.textStart(), line.textLength()});
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            lines.append({int(start), 0});
        start = end + 1;
    }
    return lines;
}

} // namespace

WrappingCheckBox::WrappingCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    // As a wrapping label: its height follows its width, so it may not be fixed at one line's.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingCheckBox::indent() const
{
    const Metrics m = metricsOf(this);
    return m.box.width() + m.spacing;
}

int WrappingCheckBox::textWidth(int width) const
{
    // Never below 1, so a checkbox narrower than its own indent still gives the line breaking a
    // usable width.
    return qMax(1, width - indent());
}

QStringList WrappingCheckBox::lines(int width) const
{
    QStringList out;
    const QString shown = text();
    for (const auto &[start, length] : breakLines(shown, font(), textWidth(width)))
        out.append(shown.mid(start, length).trimmed());
    return out;
}

int WrappingCheckBox::heightForWidth(int width) const
{
    const Metrics m = metricsOf(this);
    const int line = fontMetrics().lineSpacing();
    const qsizetype count = qMax<qsizetype>(1, breakLines(text(), font(), textWidth(width)).size());
    // The first line is as tall as the taller of box and text, the others are plain text lines.
    // With a box of 16, a line spacing of 20 and three lines this gives 20 + 2 * 20 = 60; with a
    // box of 24 it gives 64.
    const int block = qMax(m.box.height(), line) + int(count - 1) * line;
    return qMax(QCheckBox::sizeHint().height(), block);
}

QSize WrappingCheckBox::sizeHint() const
{
    return QCheckBox::sizeHint();
}

QSize WrappingCheckBox::minimumSizeHint() const
{
    int widest = 0;
    const QFontMetrics fm = fontMetrics();
    for (const QString &word : text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = qMax(widest, fm.horizontalAdvance(word));
    // The widest word with one pixel to spare, beside the box. The height is the one-line height;
    // what a narrow width really needs comes from heightForWidth.
    return {indent() + widest + 1, QCheckBox::sizeHint().height()};
}

void WrappingCheckBox::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const Metrics m = metricsOf(this);
    const int line = fontMetrics().lineSpacing();
    const QList<QPair<int, int>> broken = breakLines(text(), font(), textWidth(width()));
    // Must stay the same sum as in heightForWidth, or the lines would no longer fill the height
    // the layout was promised.
    const int block = qMax(m.box.height(), line) + int(qMax<qsizetype>(1, broken.size()) - 1) * line;
    // The box stands by the first line; a text of one line is centred with it, as a plain checkbox's is.
    const int firstMiddle = qMax(0, (height() - block) / 2) + qMax(m.box.height(), line) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QStyleOptionButton box = option;
    // In a height of 60 with a box of 16 and three lines of 20, the first line's middle is at 10,
    // so the box starts at 2 and the text at 0. Right to left, the box moves to the right edge and
    // the text starts at 0, which keeps the spacing between them.
    box.rect = QRect(rtl ? width() - m.box.width() : 0, firstMiddle - m.box.height() / 2, m.box.width(),
                     m.box.height());
    p.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);

    const QString shown = text();
    const int textLeft = rtl ? 0 : indent();
    const int room = textWidth(width());
    QRect textRect;
    p.setFont(font());
    int y = firstMiddle - line / 2;
    for (const auto &[start, length] : broken) {
        const QRect lineRect(textLeft, y, room, line);
        // Trimmed as in lines(), so the space left at a break does not push right-aligned text off
        // its edge.
        p.drawItemText(lineRect, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, option.palette,
                       isEnabled(), shown.mid(start, length).trimmed(), QPalette::WindowText);
        // Uniting with a null rectangle gives the other one, so this starts as the first line and
        // grows to enclose them all for the focus frame.
        textRect |= lineRect;
        y += line;
    }
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = textRect.adjusted(-2, 0, 2, 0);
        focus.backgroundColor = palette().color(QPalette::Window);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrappingCheckBox::hitButton(const QPoint &pos) const
{
    // Every line of the text answers a click, not only the first.
    return rect().contains(pos);
}

} // namespace tavo
