#include "ThemedLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPalette>
#include <QStyle>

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
    if (!m_measured || m_measured->text != shown || m_measured->font != font() || m_measured->margins != margins ||
        m_measured->margin != margin() || m_measured->indent != indent() || m_measured->format != textFormat())
        m_measured = Measured{shown, font(), margins, margin(), indent(), textFormat()};
    for (const auto &[at, height] : m_measured->heights) {
        if (at == w)
            return height;
    }
    const int height = QLabel::heightForWidth(w);
    m_measured->heights[m_measured->next] = {w, height};
    m_measured->next = (m_measured->next + 1) % m_measured->heights.size();
    return height;
}

void ThemedLabel::changeEvent(QEvent *event)
{
    // A style may measure text apart from the font and margins kept.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        m_measured.reset();
    QLabel::changeEvent(event);
}

bool ThemedLabel::elides() const
{
    return !wordWrap() && textFormat() == Qt::PlainText && !text().isEmpty() &&
           !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) &&
           pixmap().isNull() && indent() <= 0;
}

QSize ThemedLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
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

void ThemedLabel::paintEvent(QPaintEvent *event)
{
    const QColor color = resolvedColor();
    if (palette().color(QPalette::WindowText) != color) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color);
        p.setColor(QPalette::Text, color);
        setPalette(p);
    }
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    // Cut: drawn here, as QLabel would draw it, with the ellipsis where the room ends.
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, area, int(align), palette(), isEnabled(), shown, foregroundRole());
}

} // namespace tavo
