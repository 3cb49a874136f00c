#include "SlotCell.h"

#include "AppModel.h"
#include "CalendarDrag.h"
#include "LiftLabel.h"
#include "Views/Icons.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/ClipPoster.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/PlainToolTip.h"
#include "Views/Kit/RoundedBox.h"
#include "Views/Kit/ThemedLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace tavo {

namespace {

// ---- the experiment chip's metrics
QFont slotChipFont()
{
    return Font::system(9.5, QFont::Bold);
}
constexpr qreal kSlotChipPadX = 5, kSlotChipPadY = 2, kStar = 8.5, kStarGap = 3;
// Chip texts and widths measured, kept for the chips to come.
constexpr qsizetype kMostChipMeasures = 256;
// Between a card's poster and its title.
constexpr int kPosterGap = 6;

// One line of text that shrinks to 85 % of its size before it is cut with an ellipsis. A `kept` end of the
// text (the percentage of an upload) is never cut: the words before it give way first. A text cut for room
// shows whole in the tooltip, unless the line has a tooltip of its own.
class ShrinkingLabel : public QWidget {
public:
    ShrinkingLabel(const QString &text, const QFont &font, Foreground foreground, QWidget *parent,
                   const QString &kept = QString())
        : QWidget(parent), m_text(text), m_kept(text.endsWith(kept) ? kept : QString()), m_font(font),
          m_foreground(foreground)
    {
        setObjectName(QStringLiteral("statusLine"));
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }
    void setText(const QString &text, const QString &kept = QString())
    {
        m_kept = text.endsWith(kept) ? kept : QString();
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(m_font);
        return {qCeil(fm.horizontalAdvance(m_text)), qCeil(fm.height())};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    // The font the text is drawn in at the present width: shrunk as far as 85 % where the text needs it.
    QFont drawnFont() const
    {
        QFont font = m_font;
        const qreal full = QFontMetricsF(font).horizontalAdvance(m_text);
        if (full > width() && full > 0) {
            const qreal scale = qMax(0.85, width() / full);
            font.setPixelSize(qMax(1, qRound(QFontInfo(m_font).pixelSize() * scale)));
        }
        return font;
    }
    // The text as drawn at the present width.
    QString shownText() const
    {
        const QFontMetricsF fm(drawnFont());
        if (fm.horizontalAdvance(m_text) <= width())
            return m_text;
        const qreal keptWidth = fm.horizontalAdvance(m_kept);
        if (m_kept.isEmpty() || keptWidth > width())
            return fm.elidedText(m_text, Qt::ElideRight, width());
        const QString words = m_text.chopped(m_kept.size());
        // elidedText gives nothing back where not even the ellipsis fits: the kept end alone then.
        return fm.elidedText(words.trimmed(), Qt::ElideRight,
                             width() - keptWidth - fm.horizontalAdvance(u' ')) +
               (words.endsWith(u' ') ? QStringLiteral(" ") : QString()) + m_kept;
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shownText() != m_text) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), plainToolTip(m_text), this);
            return true;
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(drawnFont());
        p.setPen(m_foreground.resolved(this));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
    }

private:
    QString m_text;
    QString m_kept;
    QFont m_font;
    Foreground m_foreground;
};

ThemedLabel *oneLine(const QString &text, const QFont &font, Foreground foreground, QWidget *parent)
{
    auto *label = new ThemedLabel(text, font, foreground, parent);
    label->setWordWrap(false);
    // A day of a week shown at the window's smallest size is narrower than a few characters: the line
    // shortens to what fits rather than widening its day.
    label->setMinimumWidth(1);
    return label;
}

QFont lineFont()
{
    return Font::withTabularDigits(Font::system(10.5));
}

} // namespace

// ---- ExperimentChip

ExperimentChip::ExperimentChip(QWidget *parent) : QWidget(parent), m_longWidth(chipWidth(QString()))
{
    setObjectName(QStringLiteral("experimentChip"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void ExperimentChip::setDecision(const ClipDecision &decision)
{
    const QString phrase = CalendarTexts::experimentPhrase(decision);
    m_long = QStringLiteral("Trying ") + phrase;
    m_longWidth = chipWidth(m_long);
    setToolTip(plainToolTip(QStringLiteral("This one tries ") + phrase +
                            QStringLiteral(" instead of the usual choice, to see whether it does better")));
    updateGeometry();
    choose();
}

int ExperimentChip::chipWidth(const QString &text)
{
    if (text.isEmpty())
        return qCeil(2 * kSlotChipPadX + kStar);
    // A week's chips share a few texts, and measuring one shapes it anew.
    const QFont font = slotChipFont();
    thread_local QHash<QString, int> measured;
    const QString key = font.key() + u'\n' + text;
    if (const auto found = measured.constFind(key); found != measured.cend())
        return *found;
    const int width =
        qCeil(2 * kSlotChipPadX + kStar + kStarGap + QFontMetricsF(font).horizontalAdvance(text));
    if (measured.size() >= kMostChipMeasures)
        measured.clear();
    measured.insert(key, width);
    return width;
}

QFont ExperimentChip::drawnFont(const QString &text, int width)
{
    QFont font = slotChipFont();
    const qreal room = width - (2 * kSlotChipPadX + kStar + kStarGap);
    const qreal full = QFontMetricsF(font).horizontalAdvance(text);
    if (full > room && full > 0 && room > 0)
        font.setPointSizeF(font.pointSizeF() * qMax(0.85, room / full));
    return font;
}

QString ExperimentChip::drawnText(const QString &text, int width)
{
    const qreal room = width - (2 * kSlotChipPadX + kStar + kStarGap);
    return QFontMetricsF(drawnFont(text, width)).elidedText(text, Qt::ElideRight, qMax<qreal>(0, room));
}

QSize ExperimentChip::sizeHint() const
{
    return {m_longWidth, qCeil(2 * kSlotChipPadY + QFontMetricsF(slotChipFont()).height())};
}

QSize ExperimentChip::minimumSizeHint() const
{
    // The days of the week keep one width: a card narrower than the short chip shows the star alone rather
    // than widening its day.
    return {chipWidth(QString()), sizeHint().height()};
}

void ExperimentChip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    choose();
}

bool ExperimentChip::fitsWhole(const QString &text, int width)
{
    return drawnText(text, width) == text;
}

void ExperimentChip::choose()
{
    // A chip never shows a cut text: where neither text fits whole, the star alone says that something is
    // tried, and the tooltip and the accessible name say the rest.
    if (m_chosen.text != m_long || m_chosen.width != width()) {
        // The chips of a day share a width and mostly a text: what fits is worked out once for them.
        thread_local QHash<QString, QString> fitting;
        const QString key = slotChipFont().key() + u'\n' + QString::number(width()) + u'\n' + m_long;
        auto found = fitting.constFind(key);
        if (found == fitting.cend()) {
            if (fitting.size() >= kMostChipMeasures)
                fitting.clear();
            found = fitting.insert(key, fitsWhole(m_long, width())        ? m_long
                                        : fitsWhole(shortText(), width()) ? shortText()
                                                                          : QString());
        }
        m_chosen = {m_long, width(), *found};
    }
    const QString shown = m_chosen.shown;
    const QString name = shown.isEmpty() ? shortText() : shown;
    if (shown == m_shown && name == accessibleName())
        return;
    m_shown = shown;
    setAccessibleName(name);
    update();
}

void ExperimentChip::paintEvent(QPaintEvent *)
{
    const int w = qMin(width(), chipWidth(m_shown));
    if (w <= 0 || height() <= 0)
        return;
    if (!m_shown.isEmpty() && (m_drawn.text != m_shown || m_drawn.width != w))
        m_drawn = {m_shown, w, drawnFont(m_shown, w), drawnText(m_shown, w)};
    const QColor mark = Palette::mark.resolved(this);
    const QColor ink = Palette::ink.resolved(this);
    const qreal ratio = devicePixelRatioF();
    // The chips of a week look alike: one is drawn, and the others copy it.
    const QString shown = m_shown.isEmpty() ? QString() : m_drawn.drawn;
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 ")
                            .arg(w)
                            .arg(height())
                            .arg(ratio)
                            .arg(quint64(mark.rgba64()))
                            .arg(quint64(ink.rgba64()))
                            .arg(m_shown.isEmpty() ? QString() : m_drawn.font.key()) +
                        shown;
    thread_local QHash<QString, QImage> pictures;
    QImage picture = pictures.value(key);
    if (picture.isNull()) {
        picture = QImage(QSize(w, height()) * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(0, 0, w, height()), height() / 2.0, height() / 2.0);
        p.fillPath(capsule, mark);
        Icons::paint(p, QRectF(kSlotChipPadX, (height() - kStar) / 2.0, kStar, kStar), u"sparkle", ink,
                     QFont::Bold);
        if (!shown.isEmpty()) {
            p.setFont(m_drawn.font);
            p.setPen(ink);
            const qreal textX = kSlotChipPadX + kStar + kStarGap;
            p.drawText(QRectF(textX, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        }
        p.end();
        if (pictures.size() >= kMostChipMeasures)
            pictures.clear();
        pictures.insert(key, picture);
    }
    QPainter(this).drawImage(0, 0, picture);
}

// ---- EntryCard

EntryCard::EntryCard(AppModel &store, CalendarDrag *drag, QWidget *parent)
    : QWidget(parent), m_store(store), m_drag(drag)
{
    setObjectName(QStringLiteral("entryCard"));
    m_card = new QVBoxLayout(this);
    m_card->setContentsMargins(4, 4, 4, 4);
    m_card->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setSpacing(kPosterGap);
    m_card->addLayout(row);
    m_poster = new ClipPoster(std::nullopt, 22, 4, this);
    row->addWidget(m_poster, 0, Qt::AlignTop);
    m_column = new QVBoxLayout;
    m_column->setSpacing(2);
    m_title = new ClampedLabel(QString(), Font::system(11, QFont::DemiBold), Foreground::Primary, 2, this);
    m_column->addWidget(m_title);
    m_lineBox = new QWidget(this);
    auto *lineRow = new QHBoxLayout(m_lineBox);
    lineRow->setContentsMargins(0, 0, 0, 0);
    lineRow->setSpacing(4);
    m_column->addWidget(m_lineBox);
    m_column->addStretch(1);
    row->addLayout(m_column, 1);
    // The chip takes the card's whole width, under the poster too: beside the poster a day of a week shown
    // at the window's first size has room for neither of its texts.
    m_chip = new ExperimentChip(this);
    m_card->addWidget(m_chip, 0, Qt::AlignLeft);
    m_chip->hide();
    // The card is one element for screen readers: its name says what it shows.
    Accessibility::hide(m_title);
}

QSize EntryCard::minimumSizeHint() const
{
    // The poster gives way where the card is narrow (see arrange()), so it takes no part in the least width.
    const QMargins m = m_card->contentsMargins();
    const int least = std::max({m_title->minimumSizeHint().width(), m_lineBox->minimumSizeHint().width(),
                                m_chip->isHidden() ? 0 : m_chip->minimumSizeHint().width()});
    return {least + m.left() + m.right(), m_card->minimumSize().height()};
}

bool EntryCard::posterShown() const
{
    return !m_poster->isHidden();
}

bool EntryCard::lineBesidePoster() const
{
    return m_column->indexOf(m_lineBox) >= 0;
}

QString EntryCard::shownLine() const
{
    QStringList parts;
    for (const QWidget *part : m_lineBox->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (part->isHidden())
            continue;
        if (const auto *shrinking = dynamic_cast<const ShrinkingLabel *>(part))
            parts.append(shrinking->shownText());
        else if (const auto *label = qobject_cast<const ThemedLabel *>(part))
            parts.append(label->shownText());
    }
    return parts.join(u' ');
}

void EntryCard::arrange()
{
    const QMargins m = m_card->contentsMargins();
    const int inner = width() - m.left() - m.right();
    // A day too narrow for the poster and a few letters of the title beside it shows the title alone.
    const bool poster = inner >= m_poster->width() + kPosterGap + m_title->minimumSizeHint().width();
    if (poster != posterShown())
        m_poster->setVisible(poster);
    // The state line sits under the title while it fits there at its own size; else it takes the card's
    // whole width under the poster, where an upload's percentage and a time have room.
    const int beside = inner - (poster ? m_poster->width() + kPosterGap : 0);
    const bool inColumn = m_lineBox->sizeHint().width() <= beside;
    if (inColumn != lineBesidePoster()) {
        if (inColumn) {
            m_card->removeWidget(m_lineBox);
            m_column->insertWidget(1, m_lineBox);
        } else {
            m_column->removeWidget(m_lineBox);
            m_card->insertWidget(1, m_lineBox);
        }
    }
}

void EntryCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool EntryCard::inUse() const
{
    return m_dragging || (m_menu && m_menu->isVisible());
}

void EntryCard::setEntry(const CalendarEntry &entry, const Channel &channel, bool editable)
{
    std::optional<Clip> clip = m_store.clip(entry.clipId);
    // What the card shows follows from these alone: a revision that leaves them as they were (another
    // post's upload moving on) has nothing to lay out again here.
    if (m_filled && entry == m_entry && channel == m_channel && editable == m_editable && clip == m_clip)
        return;
    // A press on the post shown before never drags the one shown now.
    if (m_filled && entry.id != m_entry.id)
        m_pressed = false;
    m_filled = true;
    m_entry = entry;
    m_channel = channel;
    m_editable = editable;
    m_clip = std::move(clip);
    const std::optional<Publication> &publication = entry.publication;

    m_poster->setPath(m_clip ? m_clip->posterPath : std::nullopt);
    const QString title = m_clip ? m_clip->title : publication ? publication->title : QStringLiteral("Clip");
    m_title->setText(title);
    showLine(CalendarTexts::statusLine(publication, CalendarTexts::localTime(entry.at, channel)));
    const std::optional<ClipDecision> experiment = m_clip ? m_clip->experiment() : std::nullopt;
    if (experiment)
        m_chip->setDecision(*experiment);
    m_chip->setVisible(experiment.has_value());
    setToolTip(plainToolTip(CalendarTexts::help(m_clip, publication, entry.reason)));
    setAccessibleName(title + QStringLiteral(", ") + m_line.text);
    setCursor(draggable() ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

QString EntryCard::titleText() const
{
    return m_title->text();
}

void EntryCard::showLine(const CalendarTexts::StatusLine &line)
{
    if (m_lineShown && line == m_line)
        return;
    using Kind = CalendarTexts::StatusLine::Kind;
    // A line of the same kind, with the same parts, takes the new texts into the parts it has.
    const bool sameParts =
        m_lineShown && line.kind == m_line.kind && line.percent.has_value() == m_line.percent.has_value();
    m_line = line;
    m_lineShown = true;
    if (!sameParts) {
        buildLine(line);
        arrange();
        return;
    }
    switch (line.kind) {
    case Kind::Views:
    case Kind::Scheduled:
    case Kind::Time:
        static_cast<ShrinkingLabel *>(m_lineParts.at(0))->setText(line.text);
        break;
    case Kind::Uploading:
        static_cast<ShrinkingLabel *>(m_lineParts.at(0))->setText(line.text, line.text.section(u' ', -1));
        break;
    case Kind::Failed:
        static_cast<ThemedLabel *>(m_lineParts.at(0))->setText(line.text);
        break;
    case Kind::Outcome: {
        static_cast<LiftLabel *>(m_lineParts.at(0))->setLift(line.lift);
        int next = 1;
        if (line.percent) {
            auto *percent = static_cast<ThemedLabel *>(m_lineParts.at(next++));
            percent->setText(QStringLiteral("· ") + *line.percent + u'%');
            percent->setToolTip(
                plainToolTip(*line.percent + QStringLiteral("% of each clip watched on average")));
        }
        static_cast<ThemedLabel *>(m_lineParts.at(next))->setText(QStringLiteral("· ") + line.age);
        break;
    }
    }
    arrange();
}

void EntryCard::buildLine(const CalendarTexts::StatusLine &line)
{
    auto *row = static_cast<QHBoxLayout *>(m_lineBox->layout());
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_lineParts.clear();
    const auto add = [&](QWidget *part, Qt::Alignment alignment = {}) {
        row->addWidget(part, 0, alignment);
        m_lineParts.append(part);
    };
    using Kind = CalendarTexts::StatusLine::Kind;
    switch (line.kind) {
    case Kind::Views:
        add(new ShrinkingLabel(line.text, lineFont(), Foreground::Secondary, m_lineBox));
        break;
    case Kind::Outcome: {
        add(new LiftLabel(line.lift, 11, m_lineBox), Qt::AlignVCenter);
        if (line.percent) {
            ThemedLabel *percent = oneLine(QStringLiteral("· ") + *line.percent + u'%', lineFont(),
                                           Foreground::Secondary, m_lineBox);
            percent->setToolTip(
                plainToolTip(*line.percent + QStringLiteral("% of each clip watched on average")));
            add(percent, Qt::AlignVCenter);
        }
        add(oneLine(QStringLiteral("· ") + line.age, lineFont(), Foreground::Tertiary, m_lineBox),
            Qt::AlignVCenter);
        row->addStretch(1);
        break;
    }
    case Kind::Uploading:
        // How far the upload is matters more than the word: the percentage always shows.
        add(new ShrinkingLabel(line.text, lineFont(), Foreground(Palette::wait), m_lineBox,
                               line.text.section(u' ', -1)));
        break;
    case Kind::Failed:
        add(oneLine(line.text, Font::system(10.5, QFont::Medium), Foreground(Palette::stop), m_lineBox));
        break;
    case Kind::Scheduled: {
        auto *time = new ShrinkingLabel(line.text, lineFont(), Foreground::Secondary, m_lineBox);
        time->setToolTip(QStringLiteral("Scheduled"));
        add(time);
        break;
    }
    case Kind::Time:
        add(new ShrinkingLabel(line.text, lineFont(), Foreground::Secondary, m_lineBox));
        break;
    }
}

void EntryCard::fillMenu(QMenu &menu)
{
    const std::optional<Publication> publication = m_entry.publication;
    if (const std::optional<QUrl> address =
            publication ? CalendarTexts::webAddress(publication->url) : std::nullopt) {
        const QUrl url = *address;
        menu.addAction(QStringLiteral("Open on YouTube"), this, [this, url] { m_store.openInBrowser(url); });
        menu.addAction(QStringLiteral("Copy Link"), this, [this, url] {
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(url.toString());
            m_store.show(QStringLiteral("Link copied"));
        });
    }
    if (draggable()) {
        const QString clipId = m_entry.clipId;
        menu.addAction(QStringLiteral("Remove from This Week"), this,
                       [this, clipId] { m_store.removeFromPlan(clipId); });
    }
    if (publication && publication->status == u"scheduled") {
        const Publication held = *publication;
        menu.addAction(QStringLiteral("Cancel Post"), this, [this, held] { m_store.cancel(held); });
    }
    if (publication && publication->status == u"failed") {
        const Publication held = *publication;
        menu.addAction(QStringLiteral("Try Again"), this, [this, held] { m_store.retry(held); });
    }
}

QStringList EntryCard::menuItems()
{
    QMenu menu;
    fillMenu(menu);
    QStringList items;
    for (const QAction *action : menu.actions())
        items.append(action->text());
    return items;
}

void EntryCard::contextMenuEvent(QContextMenuEvent *event)
{
    // Not a nested event loop: a snapshot that arrives while the menu is open updates the card in place.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu);
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    m_menu = menu;
    menu->popup(event->globalPos());
}

void EntryCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    RoundedBox::paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, palette().color(QPalette::Base),
                      Palette::hairline.resolved(this), 1);
}

void EntryCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && draggable()) {
        m_pressed = true;
        m_pressAt = event->position().toPoint();
        return;
    }
    QWidget::mousePressEvent(event);
}

void EntryCard::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !draggable() || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return QWidget::mouseMoveEvent(event);
    m_pressed = false;
    if (!m_drag)
        return;
    QPointer<EntryCard> self(this);
    m_dragging = true;
    m_drag->drag(this, m_entry.clipId);
    if (self)
        m_dragging = false;
}

// ---- SlotCell

SlotCell::SlotCell(AppModel &store, CalendarDrag *drag, QWidget *parent)
    : QWidget(parent), m_store(store), m_drag(drag)
{
    setObjectName(QStringLiteral("slotCell"));
    setAcceptDrops(true);
    setMinimumHeight(72);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(4);
    m_layout->addStretch(1);
}

void SlotCell::setState(const Channel &channel, int day, const QString &slot, bool past,
                        const QList<CalendarEntry> &entries, bool editable)
{
    const bool repaint = past != m_past || entries.isEmpty() != m_order.isEmpty();
    m_channel = channel;
    m_day = day;
    m_slot = slot;
    m_past = past;
    m_editable = editable;
    if (!editable)
        setTargeted(false);

    QSet<QString> kept;
    for (const CalendarEntry &entry : entries)
        kept.insert(entry.id);
    // The cards of entries gone from the cell take the new ones' (a week change replaces them all), unless
    // their menu or drag still acts on their own entry.
    QList<EntryCard *> spare;
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        if (it.value()->inUse())
            KeyedRemoval::remove(it.value());
        else
            spare.append(it.value());
        it = m_cards.erase(it);
    }
    m_order.clear();
    int index = 0;
    for (const CalendarEntry &entry : entries) {
        if (m_order.contains(entry.id))
            continue; // one card per entry
        m_order.append(entry.id);
        EntryCard *card = m_cards.value(entry.id);
        if (!card) {
            card = spare.isEmpty() ? new EntryCard(m_store, m_drag, this) : spare.takeFirst();
            m_cards.insert(entry.id, card);
        }
        card->setEntry(entry, channel, editable);
        if (m_layout->indexOf(card) != index) {
            m_layout->removeWidget(card);
            m_layout->insertWidget(index, card);
        }
        card->show();
        ++index;
    }
    for (EntryCard *card : std::as_const(spare))
        KeyedRemoval::remove(card);
    if (repaint)
        update();
}

QList<EntryCard *> SlotCell::cards() const
{
    QList<EntryCard *> out;
    for (const QString &id : m_order)
        out.append(m_cards.value(id));
    return out;
}

void SlotCell::setTargeted(bool targeted)
{
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    update();
}

void SlotCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal inset = m_targeted ? 0.75 : 0.5;
    QColor fill = Palette::card.resolved(this);
    if (m_past && m_order.isEmpty())
        fill = Palette::withOpacity(fill, 0.5);
    RoundedBox::paint(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), 10, fill,
                      m_targeted ? Palette::mark.resolved(this) : Palette::hairline.resolved(this),
                      m_targeted ? 1.5 : 1);
}

void SlotCell::dragEnterEvent(QDragEnterEvent *event)
{
    // A cell of a week that cannot change never lights up.
    if (m_editable && event->mimeData()->hasText()) {
        event->acceptProposedAction();
        setTargeted(true);
        return;
    }
    event->ignore();
}

void SlotCell::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_editable && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void SlotCell::dragLeaveEvent(QDragLeaveEvent *event)
{
    setTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void SlotCell::dropEvent(QDropEvent *event)
{
    setTargeted(false);
    const std::optional<QString> clipId = m_editable && event->mimeData()->hasText()
                                              ? CalendarDrag::firstClipId(event->mimeData()->text())
                                              : std::nullopt;
    if (!clipId) {
        event->ignore();
        return;
    }
    m_store.place(*clipId, m_channel, m_day, m_slot);
    event->acceptProposedAction();
}

} // namespace tavo
