/*
 * Draws one clip as a portrait card: a picture and, over it, a layer with the gradient, the
 * outline and the texts. `refresh` fills both from the clip and the store; `setClip` and the
 * store's client signals lead there, while a publication change refills just its own line. `place`
 * gives picture and layer the same rectangle, computed from the card's size and the growth scale,
 * so they grow together under the pointer. The layer lets mouse events through, and the card turns
 * them into a click that emits `opened`, a drag of the clip's file, or a menu.
 */
#include "ClipCard.h"

#include "AppModel.h"
#include "ClipMenu.h"
#include "ClipPicture.h"
#include "ClipTexts.h"
#include "NoticeLine.h"
#include "Views/Icons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/Dimming.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/RankBadge.h"
#include "Views/Kit/Surface.h"
#include "Views/Publishing/PublicationLine.h"
#include "Views/Stage/StageCapability.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace tavo {

namespace {

constexpr qreal kClipCardRadius = 12;
// The scale of a playable card under the pointer, and also the divisor in `tileRect`. The widget's
// full size is the grown size, and a card at rest takes 1/1.015 of it, about 98.5%.
constexpr qreal kGrowth = 1.015;
constexpr ThemeColor kWhite = ThemeColor::rgb(255, 255, 255);

QFont small(QFont::Weight weight = QFont::Normal)
{
    return Font::system(10.5, weight);
}

// The subject on one line in a dark capsule.
class SubjectChip : public QWidget {
public:
    explicit SubjectChip(QWidget *parent) : QWidget(parent) {}
    // `refresh` calls this on each store change it follows, so an unchanged text returns before it
    // costs a new layout and a repaint.
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        // Measured in fractions and rounded up, so the text is never elided at its own width.
        const QFontMetricsF metrics(small(QFont::DemiBold));
        // The 15 is the 7 pixels that painting leaves free on either side, plus one to spare. A
        // text 60.2 wide gives 61 + 15 = 76, which leaves 62 for the text. A change to the insets
        // in `paintEvent` has to be made here too.
        return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 15, int(std::ceil(metrics.height())) + 6};
    }
    // A minimum width of 0 lets a narrow card squeeze the chip below its text; painting then
    // elides the text.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(255 * 0.55)));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(Qt::white);
        painter.setFont(small(QFont::DemiBold));
        const QRect inside = rect().adjusted(7, 0, -7, 0);
        painter.drawText(inside, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(m_text, Qt::ElideRight, inside.width()));
    }

private:
    QString m_text;
};

// The badge at the top trailing corner: the client's answer as a capsule, or the editor's decision as a
// filled circle.
class ReviewMarkView : public QWidget {
public:
    // Hidden from the start, because `setMark` returns early on a mark equal to the one held and
    // would leave the badge showing if the first mark equals the default.
    explicit ReviewMarkView(QWidget *parent) : QWidget(parent) { hide(); }
    void setMark(const ClipTexts::ReviewMark &mark)
    {
        if (mark == m_mark)
            return;
        m_mark = mark;
        setVisible(mark.kind != ClipTexts::ReviewMark::Kind::None);
        // A mark without a text is announced by the name of its symbol.
        setAccessibleName(mark.text.isEmpty() ? mark.symbol : mark.text);
        updateGeometry();
        update();
    }
    const ClipTexts::ReviewMark &mark() const { return m_mark; }
    // The size depends on whether there is a text, while the drawing depends on the kind, so a
    // kind drawn as a capsule needs a text to get the room. The width must also cover what
    // `paintEvent` puts before the text: with a font height of 14 the icon is 11.2 wide, the text
    // starts at 20.2, and the 30 pixels added to its width leave 9.8 behind it.
    QSize sizeHint() const override
    {
        if (m_mark.text.isEmpty())
            return {18, 18};
        const QFontMetrics metrics(small(QFont::Bold));
        return {metrics.horizontalAdvance(m_mark.text) + metrics.height() + 4 + 12, metrics.height() + 6};
    }

protected:
    // The client's two kinds are drawn as a capsule with icon and text. Of the rest, Approved gets
    // the check mark and other kinds the cross; None does not come this far because `setMark`
    // hides the badge.
    void paintEvent(QPaintEvent *) override
    {
        using Kind = ClipTexts::ReviewMark::Kind;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        if (m_mark.kind == Kind::Client || m_mark.kind == Kind::Changes) {
            const bool client = m_mark.kind == Kind::Client;
            painter.setBrush((client ? Palette::go : Palette::mark).resolved(this));
            painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            const QColor ink = client ? QColor(Qt::white) : QColor(Qt::black);
            const QFontMetrics metrics(small(QFont::Bold));
            const qreal side = metrics.height() * 0.8;
            Icons::paint(painter, QRectF(6, (height() - side) / 2, side, side), m_mark.symbol, ink,
                         QFont::Bold);
            painter.setPen(ink);
            painter.setFont(small(QFont::Bold));
            painter.drawText(QRectF(6 + side + 3, 0, width() - side - 9, height()), Qt::AlignVCenter,
                             m_mark.text);
            return;
        }
        const bool approved = m_mark.kind == Kind::Approved;
        painter.setBrush(approved ? Palette::go.resolved(this) : QColor(0, 0, 0, int(255 * 0.6)));
        // Half a pixel of inset keeps the antialiased rim inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        Icons::paint(painter, QRectF(rect()).adjusted(5, 5, -5, -5), approved ? u"checkmark" : u"xmark",
                     Qt::white, QFont::Bold);
    }

private:
    ClipTexts::ReviewMark m_mark;
};

} // namespace

// The layer over the picture: the gradient, the outline and the texts. It takes no mouse events.
class CardOverlay : public QWidget {
public:
    explicit CardOverlay(ClipCard *card) : QWidget(card), m_card(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Its texts sit on the picture under the gradient, a dark surface in light windows too: the accent
        // text takes its bright dark-appearance value there, not the dark gold meant for a light page.
        drawOnDarkSurface(this);
    }

protected:
    // The gradient and the outline of a card at rest depend on its size, its selection and the outline's
    // colour alone: drawn once into a picture and copied after. Antialiased rounded fills and strokes take
    // about a millisecond a card, and a page paints a dozen or more at once. A growing card changes size
    // every frame and draws directly.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool selected = m_card->isSelected();
        const QColor color = (selected ? Palette::mark : Palette::hairline).resolved(this);
        // This covers a card that has finished growing as well: its scale stays at 1.015 while the
        // pointer is on it, so it does not use the cache either.
        if (m_card->scale() != 1) {
            draw(painter, size(), selected, color);
            return;
        }
        const qreal ratio = devicePixelRatioF();
        // The pixmap cache is shared by the whole application, so cards of equal size and state
        // use one picture, and the prefix sets these entries apart from others. Whatever `draw`
        // depends on must be in the key; an input left out would bring up a picture drawn for
        // another state.
        const QString key = QStringLiteral("tavo.cardOverlay/%1x%2@%3/%4/%5")
                                .arg(width())
                                .arg(height())
                                .arg(ratio)
                                .arg(int(selected))
                                .arg(color.rgba(), 8, 16, QLatin1Char('0'));
        QPixmap picture;
        if (!QPixmapCache::find(key, &picture)) {
            // The picture is made in device pixels: a layer of 200 by 356 at ratio 2 becomes 400
            // by 712. With the ratio set on it, the painter still works in the layer's own
            // coordinates, so `draw` takes the same size on both paths.
            picture = QPixmap((QSizeF(size()) * ratio).toSize());
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter drawing(&picture);
            draw(drawing, size(), selected, color);
            // The painter is ended first so that the cache receives a finished picture. Should the
            // cache refuse it, the local picture is still drawn below.
            drawing.end();
            QPixmapCache::insert(key, picture);
        }
        painter.drawPixmap(0, 0, picture);
    }

private:
    // Static, so it cannot reach state of the card that the cache key does not carry.
    static void draw(QPainter &painter, QSize size, bool selected, const QColor &color)
    {
        const QRectF area(QPointF(0, 0), QSizeF(size));
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(area, kClipCardRadius, kClipCardRadius);
        // The gradient starts at half the height. Above that Qt repeats its first colour, which is
        // fully transparent, so the upper half of the picture stays clear.
        QLinearGradient fade(0, size.height() / 2.0, 0, size.height());
        fade.setColorAt(0, QColor(0, 0, 0, 0));
        fade.setColorAt(1, QColor(0, 0, 0, int(255 * 0.75)));
        painter.fillPath(shape, fade);
        // The outline is drawn inside the tile's shape.
        const qreal width = selected ? 2 : 1;
        painter.setPen(QPen(color, width));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path moves in by half the pen's width, and the
        // radius shrinks with it to stay parallel to the tile's edge. Selected, the width of 2
        // gives an inset of 1 and a radius of 11; otherwise they are 0.5 and 11.5.
        const qreal inset = width / 2;
        painter.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), kClipCardRadius - inset,
                                kClipCardRadius - inset);
    }

    ClipCard *m_card;
};

// Builds the picture and the layer, lays out the texts on the layer and fills them through
// `refresh`. Qt stacks a later sibling above an earlier one, so the layer has to be created after
// the picture to lie over it.
ClipCard::ClipCard(AppModel &store, const Clip &clip, QWidget *parent)
    : QWidget(parent), m_store(store), m_clip(clip), m_growth(new QVariantAnimation(this)),
      m_picture(new ClipPicture(clip, true, kClipCardRadius, this)), m_overlay(new CardOverlay(this))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::setCornerRadius(this, kClipCardRadius);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // `exec` returns when the drag is over. The drag object takes over the data it is given, and
    // with copying as the one action on offer the clip's file is meant to stay where it is.
    m_runDrag = [this](QMimeData *data) {
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    };
    // A quick ease without overshoot stands in for the spring; it runs on the hover change alone.
    m_growth->setDuration(350);
    m_growth->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_growth, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toReal();
        place();
    });

    auto *stack = new QVBoxLayout(m_overlay);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(3);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    m_rank = new RankBadge(clip.rank, m_overlay);
    m_subject = new SubjectChip(m_overlay);
    m_mark = new ReviewMarkView(m_overlay);
    top->addWidget(m_rank, 0, Qt::AlignVCenter);
    top->addWidget(m_subject, 0, Qt::AlignVCenter);
    top->addStretch(1);
    top->addWidget(m_mark, 0, Qt::AlignVCenter);
    stack->addLayout(top);
    stack->addStretch(1); // the rest of the texts sit at the bottom, over the gradient
    stack->addSpacing(3);
    m_title =
        new ClampedLabel(QString(), Font::system(12.5, QFont::DemiBold), Foreground(kWhite), 2, m_overlay);
    m_facts = new ThemedLabel(QString(), Font::withTabularDigits(Font::meta()),
                              Foreground(ThemeColor::dynamic({1, 1, 1, 0.75f}, {1, 1, 1, 0.75f})), m_overlay);
    // The notice lines start empty; `refresh` sets their texts and decides which of them show.
    m_format = new NoticeLine(QStringLiteral("exclamationmark.circle.fill"), QString(), small(QFont::Medium),
                              Foreground(Palette::markText), 2, m_overlay);
    m_quality = new NoticeLine(QStringLiteral("exclamationmark.circle.fill"), QString(), small(QFont::Medium),
                               Foreground(Palette::markText), 2, m_overlay);
    m_change = new NoticeLine(QStringLiteral("wand.and.sparkles"), QString(), small(), Foreground(kWhite), 1,
                              m_overlay);
    // Publication line: filled by the publishing views from AppModel::publication(for:).
    m_publicationSlot = new QWidget(m_overlay);
    m_publicationSlot->setObjectName(QStringLiteral("publicationSlot"));
    auto *slotLayout = new QVBoxLayout(m_publicationSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_publicationSlot->hide();
    for (QWidget *row :
         std::initializer_list<QWidget *>{m_title, m_facts, m_format, m_quality, m_change, m_publicationSlot})
        stack->addWidget(row);

    // The client matters to the card because the format notice is judged against the client's
    // brand.
    connect(&store, &AppModel::workspacesChanged, this, &ClipCard::refresh);
    connect(&store, &AppModel::workspaceIdChanged, this, &ClipCard::refresh);
    connect(&store, &AppModel::allPublicationsChanged, this,
            [this] { PublicationLine::fill(m_publicationSlot, m_store.publication(m_clip)); });
    refresh();
}

void ClipCard::setClip(const Clip &clip)
{
    if (clip == m_clip)
        return;
    m_clip = clip;
    refresh();
}

// Selection shows in the outline alone, so repainting the layer is enough.
void ClipCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_overlay->update();
}

// Centres the tile in the widget. With a width of 203 and a scale of 1 the tile is 203 / 1.015 =
// 200 wide and starts at 1.5; at 1.015 it fills the full 203. Growing thus stays within the card's
// own area and moves no neighbour in the layout.
QRectF ClipCard::tileRect(const QSizeF &size, qreal scale)
{
    const qreal factor = scale / kGrowth;
    const QSizeF tile = size * factor;
    return {QPointF((size.width() - tile.width()) / 2, (size.height() - tile.height()) / 2), tile};
}

// Keeps the card at 9 to 16: a width of 200 gives 355.56, rounded to 356.
int ClipCard::heightForWidth(int width) const
{
    return qRound(width * 16.0 / 9.0);
}

QSize ClipCard::sizeHint() const
{
    return {200, heightForWidth(200)};
}

QString ClipCard::factsText() const
{
    return m_facts->text();
}

QString ClipCard::titleText() const
{
    return m_title->text();
}

// Collects the texts from top to bottom. It asks `isHidden` and not `isVisible`, so the answer is
// also right before the card's window is on screen. The publication line is not part of the list.
QStringList ClipCard::shownTexts() const
{
    QStringList texts;
    const auto *subject = static_cast<const SubjectChip *>(m_subject);
    if (!m_subject->isHidden())
        texts.append(subject->text());
    const auto *mark = static_cast<const ReviewMarkView *>(m_mark);
    if (!m_mark->isHidden() && !mark->mark().text.isEmpty())
        texts.append(mark->mark().text);
    texts.append(m_title->text());
    texts.append(m_facts->text());
    for (const NoticeLine *line : {m_format, m_quality, m_change}) {
        if (!line->isHidden())
            texts.append(line->text());
    }
    const QString detail = m_picture->placeholderDetail();
    // The detail is put in front first and the placeholder after it, so the placeholder ends up at
    // the head of the list with its detail second.
    if (!detail.isEmpty())
        texts.prepend(detail);
    const QString placeholder = m_picture->placeholderText();
    if (!placeholder.isEmpty())
        texts.prepend(placeholder);
    return texts;
}

ClipTexts::ReviewMark ClipCard::shownReviewMark() const
{
    if (m_mark->isHidden())
        return {};
    return static_cast<const ReviewMarkView *>(m_mark)->mark();
}

// Brings all parts of the card in line with the clip and the current client. It can run at any
// moment, also while the card is growing or under the pointer, so its steps must give the same
// result when repeated.
void ClipCard::refresh()
{
    const Clip &clip = m_clip;
    m_rank->setRank(clip.rank);
    // A missing subject and an empty one both hide the chip.
    const bool subject = clip.subject && !clip.subject->isEmpty();
    static_cast<SubjectChip *>(m_subject)->setText(subject ? *clip.subject : QString());
    m_subject->setVisible(subject);
    static_cast<ReviewMarkView *>(m_mark)->setMark(ClipTexts::reviewMark(clip));
    if (m_title->text() != clip.title)
        m_title->setText(clip.title);
    m_facts->setText(ClipTexts::cardFacts(clip));

    const std::optional<Workspace> client = m_store.workspace();
    // Without a current client the check gets no brand.
    const std::optional<QString> lapsed =
        Capability::lapsed(clip, client ? std::optional(client->brand) : std::nullopt);
    m_format->setText(lapsed.value_or(QString()));
    m_format->setToolTip(lapsed ? ClipTexts::tooltip(*lapsed) : QString());
    m_format->setVisible(lapsed.has_value());
    // Just the first problem is shown, so the order of the list decides which one the user sees.
    const QList<QString> problems = ClipTexts::problems(clip);
    m_quality->setText(problems.isEmpty() ? QString() : problems.first());
    m_quality->setToolTip(problems.isEmpty() ? QString() : ClipTexts::tooltip(problems.first()));
    m_quality->setVisible(!problems.isEmpty());
    if (const std::optional<ClipTexts::ChangeLine> change = ClipTexts::changeLine(clip)) {
        // A note from the client stands out in the marker colour with a heavier font and may take
        // two lines; other changes stay white on one line. Both cases set each property, since the
        // same line is reused when the clip changes.
        const bool note = change->kind == ClipTexts::ChangeLine::Kind::ClientNote;
        m_change->setSymbol(change->symbol, note ? Foreground(Palette::markText) : Foreground(kWhite));
        m_change->setTextForeground(
            note ? Foreground(Palette::markText)
                 : Foreground(ThemeColor::dynamic({1, 1, 1, 0.85f}, {1, 1, 1, 0.85f})));
        m_change->label()->setFont(small(note ? QFont::Medium : QFont::Normal));
        // The cast holds only while `NoticeLine` makes its label a `ClampedLabel`.
        static_cast<ClampedLabel *>(m_change->label())->setMaxLines(note ? 2 : 1);
        m_change->setText(change->text);
        m_change->show();
    } else {
        m_change->hide();
    }

    PublicationLine::fill(m_publicationSlot, m_store.publication(clip));
    m_picture->setClip(clip);
    const QString name = ClipTexts::accessibleName(clip);
    if (accessibleName() != name)
        setAccessibleName(name);
    // Dimming: an opacity effect on the whole card, only while the clip is rejected.
    drawAtOpacity(this, ClipTexts::cardOpacity(clip));
    // A clip that stops being playable under the pointer stops playing and shrinks back.
    setHovering(m_hovering);
    m_overlay->update();
}

// Starts the growth or the way back; a clip that is not playable keeps its size. The scale the
// card is heading for is compared, not the present one. If `refresh` calls this at 1.007 on the
// way to 1.015, the target is unchanged and the animation runs on undisturbed; if the pointer
// leaves at 1.007, the animation starts anew from there to 1, without a jump.
void ClipCard::setHovering(bool hovering)
{
    m_hovering = hovering;
    m_picture->setHovering(hovering);
    const qreal target = hovering && ClipTexts::isPlayable(m_clip) ? kGrowth : 1.0;
    const qreal heading =
        m_growth->state() == QAbstractAnimation::Running ? m_growth->endValue().toReal() : m_scale;
    if (qFuzzyCompare(heading, target))
        return;
    m_growth->stop();
    m_growth->setStartValue(m_scale);
    m_growth->setEndValue(target);
    m_growth->start();
}

void ClipCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// No layout manages the picture and the layer, so they are placed here after a resize and on each
// step of the growth. Rounding goes outwards to whole pixels: a tile from 1.5 to 201.5 is placed
// from 1 to 202.
void ClipCard::place()
{
    const QRect tile = tileRect(QSizeF(size()), m_scale).toAlignedRect();
    m_picture->setGeometry(tile);
    m_overlay->setGeometry(tile);
}

void ClipCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void ClipCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

// The caller owns the result. A clip without a path gives data with nothing in it.
QMimeData *ClipCard::dragData(const Clip &clip)
{
    auto *data = new QMimeData;
    if (clip.path)
        data->setUrls({QUrl::fromLocalFile(*clip.path)});
    return data;
}

// A left press is only remembered here; the move or the release decides what it becomes. It is not
// passed to the base class, which would ignore it and let it travel on to the parent. Both flags
// are set anew, so nothing left from an earlier drag, whose release may have gone elsewhere,
// counts.
void ClipCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragged = false;
    m_pressAt = event->position().toPoint();
}

void ClipCard::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || m_dragged || !(event->buttons() & Qt::LeftButton))
        return;
    // The distance is the sum of both directions: with a threshold of 10, a move of 6 and 3 is
    // still a click and one of 6 and 4 starts the drag.
    if ((event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragged = true; // a drag is no click
    // The drag runs its own event loop on this card's stack; a snapshot meanwhile may drop the clip.
    const KeyedRemoval::Hold hold(this);
    m_runDrag(dragData(m_clip));
}

// A click needs a left press that began on this card, no drag since, and a release inside the
// card; sliding off before letting go cancels it. The flags are cleared before the signal, so a
// slot that runs its own event loop finds the card at rest.
void ClipCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && !m_dragged && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    m_dragged = false;
    if (click)
        Q_EMIT opened();
}

void ClipCard::keyPressEvent(QKeyEvent *event)
{
    if (ClipMenu::opensClip(event->key())) {
        Q_EMIT opened();
        return;
    }
    if (ClipMenu::opensMenu(event->key(), event->modifiers())) {
        // Where the platform puts a menu asked for from the keyboard: the middle of the focused widget.
        ClipMenu::popUp(this, m_store, m_clip, mapToGlobal(rect().center()));
        return;
    }
    // Other keys go to the base class, which leaves them for the parent to handle.
    QWidget::keyPressEvent(event);
}

void ClipCard::contextMenuEvent(QContextMenuEvent *event)
{
    ClipMenu::popUp(this, m_store, m_clip, event->globalPos());
}

void ClipCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The layer's colours are looked up while it paints, so a repaint is enough for a new palette.
    // The outline's colour is part of the cache key, so a picture in the old colour is not reused.
    if (event->type() == QEvent::PaletteChange)
        m_overlay->update();
}

} // namespace tavo
