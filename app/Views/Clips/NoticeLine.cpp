/*
 * Lays out a symbol and a label in one row; the setters pass each change on to these two children,
 * which hold the state.
 */
#include "NoticeLine.h"

#include "Views/Icons.h"
#include "Views/Kit/ClampedLabel.h"

#include <QHBoxLayout>

namespace tavo {

NoticeLine::NoticeLine(const QString &symbol, const QString &text, const QFont &font, Foreground foreground,
                       int maxLines, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    // The symbol scales with the text: a font 20 pixels high gives it a side of 17.
    const qreal side = QFontMetricsF(font).height() * 0.85;
    m_symbol = new SymbolView(symbol, side, foreground, this);
    // A negative count wraps freely too, just as 0 does.
    if (maxLines > 0) {
        m_label = new ClampedLabel(text, font, foreground, maxLines, this);
    } else {
        m_label = new ThemedLabel(text, font, foreground, this);
        m_label->setWordWrap(true);
    }
    m_label->setTextFormat(Qt::PlainText);
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Held at the top, the symbol stays beside the first line when the text wraps.
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addWidget(m_label, 1);
}

void NoticeLine::setText(const QString &text)
{
    if (m_label->text() != text) {
        m_label->setText(text);
        // A longer text can wrap onto more lines, so the layout is told to measure again.
        m_label->updateGeometry();
    }
}

QString NoticeLine::text() const
{
    return m_label->text();
}

void NoticeLine::setSymbol(const QString &symbol, Foreground foreground)
{
    m_symbol->setSymbol(symbol);
    m_symbol->setForeground(foreground);
}

void NoticeLine::setTextForeground(Foreground foreground)
{
    m_label->setForeground(foreground);
}

} // namespace tavo
