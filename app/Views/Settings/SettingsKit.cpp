#include "SettingsKit.h"

#include "Views/Icons.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/PlainToolTip.h"
#include "Views/Kit/ThemedLabel.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace tavo {

// ---------------------------------------------------------------- FittedLabel

namespace {

constexpr qreal kLeastScale = 0.8;

QFont scaled(QFont font, qreal factor)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * factor))));
    else
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

qreal pixelSizeOf(const QFont &font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() / 0.75;
}

} // namespace

FittedLabel::FittedLabel(const QString &text, const QFont &font, Foreground foreground, QWidget *parent)
    : QWidget(parent), m_text(text), m_foreground(foreground)
{
    setFont(font);
    // As tall as its lines at the width it is given: a title that wraps takes the room it needs.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
    Accessibility::setRole(this, QAccessible::StaticText);
}

void FittedLabel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

qreal FittedLabel::fittedPixelSize(int width) const
{
    const qreal full = QFontMetricsF(font()).horizontalAdvance(m_text);
    const qreal size = pixelSizeOf(font());
    if (full <= width || full <= 0 || qreal(width) / full < kLeastScale)
        return size;
    // A smaller size is not measured quite in proportion: where even it leaves the line too wide, the text
    // wraps at the full size instead.
    if (QFontMetricsF(scaled(font(), qreal(width) / full)).horizontalAdvance(m_text) > width)
        return size;
    return size * qreal(width) / full;
}

QStringList FittedLabel::lines(int width) const
{
    const QFontMetricsF metrics(font());
    if (m_text.isEmpty() || metrics.horizontalAdvance(m_text) <= width ||
        fittedPixelSize(width) < pixelSizeOf(font()))
        return {m_text};
    // Wrapped between words at the full size, as many words on a line as fit; a word wider than the whole
    // width is the one thing shortened.
    QStringList out;
    QString line;
    for (const QString &word : m_text.split(u' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
        if (metrics.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        if (!line.isEmpty())
            out.append(line);
        line =
            metrics.horizontalAdvance(word) <= width ? word : metrics.elidedText(word, Qt::ElideRight, width);
    }
    if (!line.isEmpty())
        out.append(line);
    return out;
}

QString FittedLabel::shownText(int width) const
{
    const QStringList shown = lines(width);
    if (shown.size() > 1)
        return shown.join(u'\n');
    QFont f = font();
    const qreal factor = fittedPixelSize(width) / pixelSizeOf(font());
    if (factor < 1)
        f = scaled(f, factor);
    return QFontMetricsF(f).elidedText(m_text, Qt::ElideRight, width);
}

QSize FittedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height()))};
}

QSize FittedLabel::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

int FittedLabel::heightForWidth(int width) const
{
    const qsizetype count = lines(width).size();
    const QFontMetricsF metrics(font());
    return int(
        std::ceil(metrics.height() + metrics.lineSpacing() * qreal(std::max<qsizetype>(count, 1) - 1)));
}

bool FittedLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() &&
        QString(shownText(width())).replace(u'\n', u' ') != m_text) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), plainToolTip(m_text), this);
        return true;
    }
    return QWidget::event(event);
}

void FittedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont f = font();
    const qreal factor = fittedPixelSize(width()) / pixelSizeOf(font());
    if (factor < 1)
        f = scaled(f, factor);
    painter.setFont(f);
    painter.setPen(m_foreground.resolved(this));
    const QString shown = shownText(width());
    painter.drawText(rect(), int(Qt::AlignCenter) | (shown.contains(u'\n') ? 0 : int(Qt::TextSingleLine)),
                     shown);
}

// ---------------------------------------------------------------- SettingsBlock

SettingsBlock::SettingsBlock(const QString &title, const std::optional<QString> &subtitle, QWidget *content,
                             QWidget *parent)
    : QWidget(parent), m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    m_title = new ThemedLabel(title, Font::sectionTitle(), Foreground::Primary, this);
    Accessibility::setRole(m_title, QAccessible::Heading);
    m_subtitle = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, this);
    m_subtitle->setWordWrap(true);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    layout->addLayout(header);
    if (m_content)
        layout->addWidget(m_content);
    setSubtitle(subtitle);
}

void SettingsBlock::setSubtitle(const std::optional<QString> &subtitle)
{
    m_subtitle->setText(subtitle.value_or(QString()));
    m_subtitle->setVisible(subtitle.has_value());
}

// ---------------------------------------------------------------- ChoiceTile

ChoiceTile::ChoiceTile(QWidget *label, int padding, QWidget *parent) : QAbstractButton(parent), m_label(label)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::setCornerRadius(this, 12);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    Accessibility::setRole(this, QAccessible::Button);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(0);
    if (m_label) {
        // The whole tile answers clicks, the label included.
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_layout->addWidget(m_label);
    }
}

bool ChoiceTile::event(QEvent *event)
{
    // A help event the part leaves unanswered comes back up through its parents to this tile: it is
    // answered here then, not handed down again.
    if (event->type() == QEvent::ToolTip && m_label && !m_forwardingHelp) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The innermost part of the label under the pointer, though none of it takes the pointer itself.
        QWidget *at = m_label;
        QPoint pos = m_label->mapFrom(this, help->pos());
        if (m_label->rect().contains(pos)) {
            for (bool deeper = true; deeper;) {
                deeper = false;
                const QList<QWidget *> children = at->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
                for (auto it = children.crbegin(); it != children.crend(); ++it) {
                    if ((*it)->isVisible() && (*it)->geometry().contains(pos)) {
                        pos = (*it)->mapFromParent(pos);
                        at = *it;
                        deeper = true;
                        break;
                    }
                }
            }
            // Accepted unless the part has nothing to show, as a widget's own tooltip answer goes.
            QHelpEvent inner(QEvent::ToolTip, pos, help->globalPos());
            if (at != m_label) {
                m_forwardingHelp = true;
                const bool answered = QCoreApplication::sendEvent(at, &inner) && inner.isAccepted();
                m_forwardingHelp = false;
                if (answered)
                    return true;
            }
        }
    }
    return QAbstractButton::event(event);
}

void ChoiceTile::setSelected(bool selected)
{
    setChecked(selected);
    Accessibility::setSelected(this, selected);
    update();
}

void ChoiceTile::nextCheckState()
{
    // The embedder decides the selection from its record.
}

void ChoiceTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const qreal radius = 12;
    const bool selected = isSelected();
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    const QColor mark = Palette::mark.resolved(this);
    QColor fill = selected ? Palette::withOpacity(mark, 0.12) : Palette::fill.resolved(this);
    if (isDown())
        fill = Palette::withOpacity(fill, 1.5);
    painter.fillPath(path, fill);
    // The border lies inside the shape: half its width in from the edge.
    const qreal line = selected ? 2 : 1;
    const qreal inset = line / 2;
    QPen pen(selected ? mark : Palette::hairline.resolved(this), line);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}

// ---------------------------------------------------------------- TileRow

TileRow::TileRow(QWidget *parent) : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // Not capped at the size hint's height: tiles of wrapping text need more than that at a narrow width, and
    // a layout never lays a widget out taller than its policy allows, whatever its height for the width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TileRow::addTile(ChoiceTile *tile)
{
    m_tiles.append(tile);
    m_layout->addWidget(tile, 1);
}

void TileRow::clear()
{
    for (ChoiceTile *tile : std::as_const(m_tiles)) {
        // A tile may be clearing the row from its own click: it goes once that returns.
        KeyedRemoval::remove(tile);
    }
    m_tiles.clear();
}

// ---------------------------------------------------------------- TileText

TileText::TileText(const Content &content, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    // Centred between stretches, not by the layout's own alignment: an aligned layout is never laid out
    // taller than its size hint, which for a wrapping note is the height of a wider tile.
    layout->addStretch(1);

    m_symbolBox = new QWidget(this);
    auto *symbolLayout = new QVBoxLayout(m_symbolBox);
    symbolLayout->setContentsMargins(0, 0, 0, 1);
    m_symbol = new SymbolView(QString(), 15, Foreground::Secondary, m_symbolBox);
    m_symbol->setWeight(QFont::Medium);
    Accessibility::hide(m_symbol);
    symbolLayout->addWidget(m_symbol, 0, Qt::AlignHCenter);

    m_title = new FittedLabel(QString(), Font::rowTitle(), Foreground::Primary, this);
    m_detail = new FittedLabel(QString(), Font::meta(), Foreground::Secondary, this);
    m_note = new ThemedLabel(QString(), Font::meta(), Foreground::Secondary, this);
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    layout->addWidget(m_symbolBox, 0, Qt::AlignHCenter);
    layout->addWidget(m_title);
    layout->addWidget(m_detail);
    layout->addWidget(m_note);
    layout->addStretch(1);
    setContent(content);
}

void TileText::setContent(const Content &content)
{
    m_content = content;
    m_symbolBox->setVisible(content.symbol.has_value());
    if (content.symbol)
        m_symbol->setSymbol(*content.symbol);
    m_title->setText(content.title);
    m_detail->setText(content.detail.value_or(QString()));
    m_detail->setVisible(content.detail.has_value());
    m_note->setText(content.note.value_or(QString()));
    m_note->setVisible(content.note.has_value());
    setSelected(content.selected);
}

void TileText::setSelected(bool selected)
{
    m_content.selected = selected;
    m_symbol->setForeground(selected ? Foreground(Palette::markText) : Foreground(Foreground::Secondary));
}

} // namespace tavo
