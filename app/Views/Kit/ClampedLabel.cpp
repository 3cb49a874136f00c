#include "ClampedLabel.h"

#include "PlainToolTip.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QToolTip>
#include <QtMath>

namespace tavo {

ClampedLabel::ClampedLabel(const QString &text, const QFont &font, Foreground foreground, int maxLines,
                           QWidget *parent)
    : ThemedLabel(text, font, foreground, parent), m_maxLines(qMax(1, maxLines))
{
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setMaxLines(int lines)
{
    lines = qMax(1, lines);
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    updateGeometry();
    update();
}

QList<QPair<int, int>> ClampedLabel::wrapped(const QString &paragraph, const QFont &font, qreal width,
                                             qsizetype most)
{
    QList<QPair<int, int>> spans;
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // A line made is given its width before the next is asked for: one left without would take the rest.
    while (spans.size() < most) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return spans;
}

QStringList ClampedLabel::shownLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    width = qMax<qreal>(1, width);
    const QFontMetricsF fm(font);
    // Each paragraph is laid out on its own; a line break in the text starts a new line.
    QString shown = text;
    shown.replace(u'\r', u'\n');
    const QStringList paragraphs = shown.split(u'\n');
    for (int p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs.at(p);
        // One line past the limit says whether text is left out; the lines after it are never drawn.
        QList<QPair<int, int>> spans =
            wrapped(paragraph, font, width, qsizetype(maxLines) + 1 - lines.size());
        if (spans.isEmpty())
            spans.append({0, 0});
        for (int i = 0; i < spans.size(); ++i) {
            const bool lastAllowed = lines.size() == maxLines - 1;
            const bool more = i + 1 < spans.size() || p + 1 < paragraphs.size();
            if (lastAllowed && more) {
                // Everything left, cut to the width with an ellipsis (always one, as text was left out).
                QString rest = paragraph.mid(spans.at(i).first);
                for (int q = p + 1; q < paragraphs.size(); ++q)
                    rest += u' ' + paragraphs.at(q);
                rest = rest.trimmed();
                // A short last paragraph may still fit beside the line's start, joined by a space.
                const QString elided = fm.elidedText(rest, Qt::ElideRight, width);
                lines.append(elided);
                return lines;
            }
            lines.append(paragraph.mid(spans.at(i).first, spans.at(i).second).trimmed());
        }
    }
    return lines;
}

int ClampedLabel::lineCountAt(qreal width) const
{
    const QString shown = text();
    const QFont shownFont = font();
    if (m_countedMaxLines != m_maxLines || m_countedText != shown || m_countedFont != shownFont) {
        m_countedText = shown;
        m_countedFont = shownFont;
        m_countedMaxLines = m_maxLines;
        for (Counted &counted : m_counted)
            counted = Counted{};
        m_nextCounted = 0;
        m_paragraphs.reset();
    }
    for (const Counted &counted : m_counted) {
        if (counted.width == width)
            return counted.lines;
    }
    // The lines of a width already laid out for drawing are counted already.
    for (const Laid &laid : m_laid) {
        if (laid.width == width && laid.maxLines == m_maxLines && laid.text == shown &&
            laid.font == shownFont)
            return int(laid.lines.size());
    }
    Counted &counted = m_counted[m_nextCounted];
    m_nextCounted = (m_nextCounted + 1) % kCountedWidths;
    counted = {width, countLines(width)};
    return counted.lines;
}

int ClampedLabel::countLines(qreal width) const
{
    // A layout asks for the height at five to ten widths while it settles, and breaking a paragraph into
    // lines shapes it again each time. Its width on one line, measured once, answers most of them: a
    // paragraph that fits with room to spare is one line, one wider than the width two or more (one
    // character alone excepted); only near its own width, or where more than two lines matter, is it broken.
    if (m_countedText.isEmpty())
        return 0;
    width = qMax<qreal>(1, width);
    if (!m_paragraphs) {
        QString shown = m_countedText;
        shown.replace(u'\r', u'\n');
        QList<Paragraph> paragraphs;
        for (const QString &text : shown.split(u'\n')) {
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
            const qsizetype second = characters.toNextBoundary();
            // Spaces at a paragraph's end hang past the width: they never start a line.
            qsizetype end = text.size();
            while (end > 0 && text.at(end - 1).isSpace())
                --end;
            paragraphs.append(
                {text, naturalWidth(text.left(end), m_countedFont), second > 0 && second < end});
        }
        m_paragraphs = paragraphs;
    }
    // More than any glyph reaches past its advance at the end of a line.
    const qreal sureFit = 2 + QFontMetricsF(m_countedFont).height() / 4;
    int lines = 0;
    for (const Paragraph &paragraph : std::as_const(*m_paragraphs)) {
        const int room = m_maxLines - lines;
        if (room <= 1 || paragraph.width <= width - sureFit)
            lines += 1;
        else if (room == 2 && paragraph.width > width && paragraph.severalCharacters)
            lines += 2;
        else
            lines += qMax(1, int(wrapped(paragraph.text, m_countedFont, width, room).size()));
        if (lines >= m_maxLines)
            return m_maxLines;
    }
    return lines;
}

qreal ClampedLabel::naturalWidth(const QString &paragraph, const QFont &font)
{
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    qreal width = 0;
    if (line.isValid()) {
        line.setLineWidth(1e6);
        width = line.naturalTextWidth();
    }
    layout.endLayout();
    return width;
}

QStringList ClampedLabel::linesAt(qreal width) const
{
    const QString shown = text();
    const QFont shownFont = font();
    for (const Laid &laid : m_laid) {
        if (laid.width == width && laid.maxLines == m_maxLines && laid.text == shown &&
            laid.font == shownFont)
            return laid.lines;
    }
    Laid &laid = m_laid[m_nextLaid];
    m_nextLaid = (m_nextLaid + 1) % 2;
    laid = {shown, shownFont, width, m_maxLines, shownLines(shown, shownFont, width, m_maxLines)};
    return laid.lines;
}

QStringList ClampedLabel::shownLines() const
{
    return linesAt(contentsRect().width());
}

bool ClampedLabel::isClamped() const
{
    const QStringList lines = shownLines();
    return !lines.isEmpty() && lines.last().endsWith(u'\u2026') && !text().trimmed().endsWith(u'\u2026');
}

int ClampedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int lines = qMax(1, lineCountAt(width - m.left() - m.right()));
    return qCeil(QFontMetricsF(font()).lineSpacing() * lines) + m.top() + m.bottom();
}

QSize ClampedLabel::sizeHint() const
{
    const QString shown = text();
    const QFont shownFont = font();
    if (!m_measured || m_measured->text != shown || m_measured->font != shownFont) {
        const QFontMetricsF fm(shownFont);
        qreal widest = 0;
        for (const QString &line : shown.split(u'\n'))
            widest = qMax(widest, fm.horizontalAdvance(line));
        m_measured = Measured{shown, shownFont, widest};
    }
    const qreal widest = m_measured->widest;
    const QMargins m = contentsMargins();
    const int width = qMin(qCeil(widest) + 1, 480) + m.left() + m.right();
    return QSize(width, heightForWidth(width));
}

QSize ClampedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(qCeil(QFontMetricsF(font()).averageCharWidth() * 4) + m.left() + m.right(),
                 qCeil(QFontMetricsF(font()).lineSpacing()) + m.top() + m.bottom());
}

bool ClampedLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && isClamped()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), plainToolTip(text()), this);
        return true;
    }
    return ThemedLabel::event(event);
}

void ClampedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(resolvedColor());
    const QRect box = contentsRect();
    const QFontMetricsF fm(font());
    const QStringList lines = shownLines();
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    qreal y = box.top();
    for (const QString &line : lines) {
        p.drawText(QRectF(box.left(), y, box.width(), fm.lineSpacing()),
                   (horizontal ? horizontal : int(Qt::AlignLeft)) | Qt::AlignVCenter | Qt::TextSingleLine,
                   line);
        y += fm.lineSpacing();
    }
}

} // namespace tavo
