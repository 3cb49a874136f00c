#include "ThemedLabel.h"

#include "ClampedLabel.h"
#include "PlainToolTip.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tavo {

QLayout *centredWrapping(QWidget *wrapped)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The label takes the width first, up to its maximum; the stretches share what is left.
    row->addStretch(1);
    row->addWidget(wrapped, 1000);
    row->addStretch(1);
    return row;
}

ThemedLabel::ThemedLabel(const QString &text, const QFont &font, Foreground foreground, QWidget *parent)
    : QLabel(parent), m_foreground(foreground)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
}

void ThemedLabel::setForeground(Foreground foreground)
{
    if (foreground == m_foreground)
        return;
    m_foreground = foreground;
    update();
}

QColor ThemedLabel::resolvedColor() const
{
    // From the parent: this label's own text colour is the answer of the last paint.
    return m_foreground.resolved(parentWidget());
}

int ThemedLabel::heightForWidth(int width) const
{
    const int w = qMin(width, maximumWidth());
    if (!wordWrap())
        return QLabel::heightForWidth(w);
    const QString shown = text();
    const QMargins margins = contentsMargins();
    if (!m_measured || m_measured->text != shown || m_measured->font != font() ||
        m_measured->margins != margins || m_measured->margin != margin() || m_measured->indent != indent() ||
        m_measured->format != textFormat())
        m_measured = Measured{shown, font(), margins, margin(), indent(), textFormat()};
    for (const auto &[at, height] : m_measured->heights) {
        if (at == w)
            return height;
    }
    int height = 0;
    if (wrapsPlainText() && hasWordWiderThan(textRoom(w))) {
        const QMargins m = contentsMargins();
        const int lines = qMax(1, int(ClampedLabel::shownLines(shown, font(), textRoom(w), INT_MAX).size()));
        height = QFontMetrics(font()).lineSpacing() * lines + m.top() + m.bottom() + 2 * margin();
    } else {
        height = QLabel::heightForWidth(w);
    }
    m_measured->heights[m_measured->next] = {w, height};
    m_measured->next = (m_measured->next + 1) % m_measured->heights.size();
    return height;
}

void ThemedLabel::changeEvent(QEvent *event)
{
    // A style may measure text apart from the font and margins kept.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        m_measured.reset();
        m_widestWord.reset();
    }
    if (event->type() == QEvent::FontChange && m_roomForMarks)
        setRoomForMarks();
    QLabel::changeEvent(event);
}

int ThemedLabel::marksAbove(const QFont &font)
{
    // The capitals with marks above of the languages written in Latin letters.
    static const QString capitals = QStringLiteral("ÄÖÜÅÉÈÊËÀÂÁÎÏÍÔÓÛÚÑŠŽČŘĚŮ");
    const QFontMetricsF metrics(font);
    const qreal rise = -metrics.tightBoundingRect(capitals).top() - metrics.ascent();
    // One pixel more for the mark's smoothed edge.
    return rise > 0 ? int(std::ceil(rise)) + 1 : 0;
}

void ThemedLabel::keepRoomForMarksAbove()
{
    m_roomForMarks = true;
    setRoomForMarks();
}

void ThemedLabel::setRoomForMarks()
{
    QMargins margins = contentsMargins();
    const int room = marksAbove(font());
    if (margins.top() == room)
        return;
    margins.setTop(room);
    setContentsMargins(margins);
}

bool ThemedLabel::elides() const
{
    return !wordWrap() && textFormat() == Qt::PlainText && !text().isEmpty() &&
           !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) &&
           pixmap().isNull() && indent() <= 0;
}

bool ThemedLabel::wrapsPlainText() const
{
    return wordWrap() && textFormat() == Qt::PlainText && !text().isEmpty() &&
           !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) &&
           pixmap().isNull();
}

int ThemedLabel::textRoom(int width) const
{
    const QMargins m = contentsMargins();
    return width - m.left() - m.right() - 2 * margin() - qMax(0, indent());
}

bool ThemedLabel::hasWordWiderThan(int room) const
{
    // Asked at every measure and every paint, for a text that seldom changes: each word shaped once.
    const QString shown = text();
    if (!m_widestWord || m_widestWord->text != shown || m_widestWord->font != font()) {
        const QFontMetricsF metrics(font());
        qreal widest = 0;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= shown.size(); ++i) {
            if (i < shown.size() && !shown.at(i).isSpace())
                continue;
            if (i > start)
                widest = std::max(widest, metrics.horizontalAdvance(shown.mid(start, i - start)));
            start = i + 1;
        }
        m_widestWord = WidestWord{shown, font(), widest};
    }
    return m_widestWord->width > room;
}

QSize ThemedLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    if (wordWrap() && textFormat() == Qt::PlainText && pixmap().isNull()) {
        // Words up to about a dozen characters keep their whole width as the least; a longer one breaks (a
        // selectable text, which QLabel lays out itself, runs on past the edge and is still there to copy).
        const QFontMetrics metrics(font());
        const int least = metrics.averageCharWidth() * 12 + (size.width() - textRoom(size.width()));
        size.setWidth(std::min(size.width(), least));
        return size;
    }
    if (!elides())
        return size;
    // About six characters and the ellipsis: less would leave nothing to recognise.
    const QFontMetrics metrics(font());
    const int least = metrics.averageCharWidth() * 6 + metrics.horizontalAdvance(QChar(0x2026)) +
                      contentsMargins().left() + contentsMargins().right() + 2 * margin();
    size.setWidth(std::min(size.width(), least));
    return size;
}

QString ThemedLabel::shownText() const
{
    if (!elides())
        return text();
    const QFontMetrics metrics(font());
    const int width = contentsRect().width() - 2 * margin();
    QStringList lines = text().split(u'\n');
    for (QString &line : lines) {
        if (metrics.horizontalAdvance(line) > width)
            line = metrics.elidedText(line, Qt::ElideRight, width);
    }
    return lines.join(u'\n');
}

bool ThemedLabel::event(QEvent *event)
{
    // The heights kept hold for the label as it is laid out now: QLabel's own answer for a width also
    // reads state that a new size changes, and a height kept across it cut a wrapped note's last line.
    if (event->type() == QEvent::Resize)
        m_measured.reset();
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && elides() && shownText() != text()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), plainToolTip(text()), this);
        return true;
    }
    return QLabel::event(event);
}

void ThemedLabel::paintEvent(QPaintEvent *event)
{
    const QColor color = resolvedColor();
    if (palette().color(QPalette::WindowText) != color) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color);
        p.setColor(QPalette::Text, color);
        setPalette(p);
    }
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (wrapsPlainText() && hasWordWiderThan(textRoom(width()))) {
        // Wrapped as QLabel would, with the overlong word broken where the line ends.
        QPainter painter(this);
        drawFrame(&painter);
        const QStringList lines = ClampedLabel::shownLines(text(), font(), textRoom(width()), INT_MAX);
        const int lineHeight = QFontMetrics(font()).lineSpacing();
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        const int block = lineHeight * int(lines.size());
        int y = box.top();
        if (align & Qt::AlignBottom)
            y = box.bottom() + 1 - block;
        else if (!(align & Qt::AlignTop))
            y = box.top() + (box.height() - block) / 2;
        const QRect room = box.adjusted(qMax(0, indent()), 0, 0, 0);
        for (const QString &line : lines) {
            style()->drawItemText(
                &painter, QRect(room.left(), y, room.width(), lineHeight),
                int((align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine), palette(),
                isEnabled(), line, foregroundRole());
            y += lineHeight;
        }
        return;
    }
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    // Cut: drawn here, as QLabel would draw it, with the ellipsis where the room ends.
    QPainter painter(this);
    drawFrame(&painter);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, box, int(align), palette(), isEnabled(), shown, foregroundRole());
}

} // namespace tavo
