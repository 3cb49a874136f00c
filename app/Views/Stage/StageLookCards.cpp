/*
 * Shows the caption look the clip was given in a header and, below it, a scrolling row of cards
 * for choosing another. Two sources meet in refresh(): the clip decides the header and which card
 * comes first, while the unsaved edit decides which card is on. Store, draft and clip changes all
 * lead back to refresh(), which reuses the cards it has. A click runs through pick() into the
 * draft and marks no card itself. Until the catalogue arrives, a busy line stands in for the row.
 */
#include "StageLookCards.h"

#include "StageDraftBinding.h"
#include "StageStyle.h"
#include "Store/AppModel.h"
#include "Views/Client/CaptionStyleSample.h"
#include "Views/Client/Colors.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/PosterCache.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace tavo {

namespace {

// The picked look's poster in the header: 54 by 96, rounded 10.
class HeaderPoster : public QWidget {
public:
    explicit HeaderPoster(QWidget *parent) : QWidget(parent) { setFixedSize(54, 96); }
    void setPreview(StagePosterChoice::Preview preview)
    {
        m_preview = std::move(preview);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Empty until refresh() first finds a picked look; nothing is painted before that.
        if (!m_preview)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        p.setClipPath(shape);
        m_preview(p, QRectF(rect()), this);
    }

private:
    StagePosterChoice::Preview m_preview;
};

// A sample drawn once into a picture for the size and pixel ratio it is asked at.
struct SampleImage {
    CaptionStyleInfo style;
    QColor highlight;
    std::optional<QString> lit;
    QImage image;
    qreal width = -1;
    qreal dpr = 0;

    const QImage &at(qreal frameWidth, qreal devicePixelRatio)
    {
        // The starting width of -1 matches no real width, so the first call draws. One picture is
        // held, and asking at another width or ratio replaces it.
        if (frameWidth == width && devicePixelRatio == dpr)
            return image;
        width = frameWidth;
        dpr = devicePixelRatio;
        CaptionStyleSample sample(style, highlight, lit, frameWidth, StageLookCards::sampleWords());
        sample.resize(sample.sizeHint());
        // The picture is sized in device pixels: a sample of 40 by 20 at ratio 2 becomes 80 by 40.
        // Setting the ratio before rendering lets the widget still paint in its own points.
        image = QImage((QSizeF(sample.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        // A new QImage holds undefined pixels, so it is cleared before the sample is drawn over
        // it.
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, which would otherwise cover the
        // poster behind the words.
        sample.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

bool lessByCodePoint(const QString &a, const QString &b)
{
    // QString's own comparison goes by UTF-16 units, which puts an emoji before a character such
    // as U+FF21; comparing UCS-4 puts it after. The order does not depend on the locale, and
    // capitals come before small letters.
    return a.toUcs4() < b.toUcs4();
}

} // namespace

std::optional<StageLookCards::Picked> StageLookCards::picked(const Clip &clip,
                                                             const QList<CaptionStyleInfo> &catalogue)
{
    const std::optional<ClipCaptions> captions = clip.overrides ? clip.overrides->captions : std::nullopt;
    if (captions && captions->enabled == false)
        return std::nullopt;
    // Unlike the edit's starting style, the style a clip's own look extends comes before its style id.
    std::optional<QString> id = clip.captionStyle;
    // With extends "a", style id "b" and clip style "c" the result is "a"; without extends it is
    // "b", and "c" is used when both are unset. An extends that is set but empty still wins, and
    // then no look is found.
    if (captions)
        id = captions->extends   ? captions->extends
             : captions->styleId ? captions->styleId
                                 : clip.captionStyle;
    if (!id || id->isEmpty())
        return std::nullopt;
    const auto style = std::find_if(catalogue.begin(), catalogue.end(),
                                    [&](const CaptionStyleInfo &s) { return s.id == *id; });
    // An id the catalogue lacks gives no look, and so does an empty catalogue, which is why the
    // header stays hidden while the styles are being read.
    if (style == catalogue.end())
        return std::nullopt;
    std::optional<QString> lit;
    // The lit colour counts when the look extends a style or names no style id. A look with just a
    // style id shows that style as it is, and its `lit` is ignored.
    if (captions && (!captions->styleId || captions->extends))
        lit = captions->lit;
    return Picked{*style, lit};
}

bool StageLookCards::byPerson(const Clip &clip)
{
    if (!clip.decisions)
        return false;
    // One matching decision is enough, wherever it stands in the list. A clip without decisions
    // counts as not chosen by a person.
    return std::any_of(clip.decisions->begin(), clip.decisions->end(), [](const ClipDecision &d) {
        return d.factor == u"caption_style" && d.source == u"person";
    });
}

QList<CaptionStyleInfo> StageLookCards::ordered(QList<CaptionStyleInfo> catalogue,
                                                const std::optional<QString> &pickedId)
{
    // Sorts the by-value copy, so the store's catalogue keeps its order. With "Plain" picked among
    // Bold, Neat and Plain the row reads Plain, Bold, Neat; equal names stay in catalogue order.
    std::stable_sort(catalogue.begin(), catalogue.end(),
                     [&](const CaptionStyleInfo &a, const CaptionStyleInfo &b) {
                         if (pickedId) {
                             const bool aPicked = a.id == *pickedId;
                             const bool bPicked = b.id == *pickedId;
                             if (aPicked != bPicked)
                                 return aPicked;
                         }
                         return lessByCodePoint(a.name, b.name);
                     });
    return catalogue;
}

QString StageLookCards::title(const Picked &picked, bool byPerson)
{
    return (byPerson ? QStringLiteral("You chose ") : QStringLiteral("tavo picked ")) + picked.style.name;
}

QString StageLookCards::note(const Picked &picked)
{
    return picked.style.description +
           (picked.lit ? QStringLiteral(" Lit in a colour made for this footage.") : QString());
}

const QStringList &StageLookCards::sampleWords()
{
    static const QStringList words{QStringLiteral("that's"), QStringLiteral("when"), QStringLiteral("it"),
                                   QStringLiteral("clicked")};
    return words;
}

StageLookCards::StageLookCards(AppModel &store, const Clip &clip, StageDraftBinding *draft, QWidget *parent)
    : QWidget(parent), m_store(store), m_clip(clip), m_draft(draft)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_header = new QWidget(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    m_headerPoster = new HeaderPoster(m_header);
    header->addWidget(m_headerPoster, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new ThemedLabel(QString(), StageType::rowTitle(), StageStyle::text, m_header);
    m_note = new ThemedLabel(QString(), StageType::caption(), StageStyle::quiet, m_header);
    m_note->setWordWrap(true);
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_note);
    texts->addStretch(1);
    header->addLayout(texts, 1);
    layout->addWidget(m_header);

    m_progress = new QWidget(this);
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    auto *busy = new QProgressBar(m_progress);
    busy->setRange(0, 0); // busy, with no measure of how far
    busy->setTextVisible(false);
    busy->setFixedSize(16, 6);
    busy->setAccessibleName(QStringLiteral("Reading the styles"));
    progress->addWidget(busy, 0, Qt::AlignVCenter);
    progress->addWidget(new ThemedLabel(QStringLiteral("Reading the styles…"), StageType::caption(),
                                        StageStyle::faint, m_progress));
    progress->addStretch(1);
    layout->addWidget(m_progress);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The bar is permanently on because refresh() adds its height to the fixed height of the area;
    // the row's bottom margin of 6 keeps the cards clear of it.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent: setWidget() below hands it to the scroll area, which then owns it.
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(12);
    // This card lives as long as the row and stays at layout index 0, outside m_styleCards. Its id
    // "none" is the value pick() writes to the draft and refresh() compares with, so the three
    // must agree.
    m_none = new StagePosterChoice(Choice{QStringLiteral("none"),
                                          QStringLiteral("None"),
                                          QStringLiteral("No captions on this clip"),
                                          true,
                                          {}},
                                   false, {}, m_row);
    connect(m_none, &StagePosterChoice::chosen, this, [this] { pick(QStringLiteral("none")); });
    row->addWidget(m_none, 0, Qt::AlignTop);
    row->addStretch(1);
    m_scroll->setWidget(m_row);
    layout->addWidget(m_scroll);

    connect(&store, &AppModel::captionStylesChanged, this, &StageLookCards::refresh);
    // The workspace matters because its brand supplies the highlight colour drawn into the
    // samples.
    connect(&store, &AppModel::workspacesChanged, this, &StageLookCards::refresh);
    connect(&store, &AppModel::workspaceIdChanged, this, &StageLookCards::refresh);
    // Without a draft the cards still show, but none is on and pick() does nothing.
    if (m_draft)
        connect(m_draft, &StageDraftBinding::changed, this, &StageLookCards::refresh);
    refresh();
}

void StageLookCards::setClip(const Clip &clip)
{
    if (clip == m_clip)
        return;
    m_clip = clip;
    refresh();
}

bool StageLookCards::loading() const
{
    return m_store.captionStyles().isEmpty();
}

QList<StagePosterChoice *> StageLookCards::cards() const
{
    // Same order as on screen: the None card, then the styles as refresh() last sorted them.
    QList<StagePosterChoice *> all{m_none};
    all.append(m_styleCards);
    return all;
}

void StageLookCards::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_store.loadCaptionStyles(); // the store asks the engine only while it has no catalogue
}

QColor StageLookCards::highlight() const
{
    const std::optional<Workspace> client = m_store.workspace();
    // With no workspace there is no brand colour to take, so the palette's mark colour stands in.
    return client ? ASSColor::color(client->brand.captions.highlightColor) : Palette::mark.resolved(false);
}

StagePosterChoice::Preview StageLookCards::backdrop() const
{
    // The image is fetched here and captured by value, so painting does no lookup. A preview
    // therefore keeps the poster it was built with, and refresh() must build a new one for another
    // clip.
    const std::optional<QImage> poster =
        PosterCache::image(m_clip.posterPath, PosterCache::pixels(this, StagePosterChoice::kPoster));
    return [poster](QPainter &p, const QRectF &box, const QWidget *) {
        StagePosterChoice::paintFrame(p, box, poster);
        p.fillRect(box, QColor(0, 0, 0, 38)); // black at 15 %
    };
}

StagePosterChoice::Preview StageLookCards::poster(const CaptionStyleInfo &style,
                                                  const std::optional<QString> &lit) const
{
    // Shared so that the const lambda can fill the sample on first paint and copies of the preview
    // use the same picture. Style, colour and lit word are fixed here; a change to them takes
    // effect through the new preview that refresh() builds.
    auto sample = std::make_shared<SampleImage>();
    sample->style = style;
    sample->highlight = highlight();
    sample->lit = lit;
    StagePosterChoice::Preview back = backdrop();
    return [back, sample](QPainter &p, const QRectF &box, const QWidget *context) {
        back(p, box, context);
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
        // Leaves 4 points free at either side: the header's 54 point poster asks for a sample at
        // 46.
        const QImage &image = sample->at(box.width() - 8, dpr);
        const QSizeF size = QSizeF(image.size()) / dpr;
        // The style's `y` is measured on a height of 1920 and places the sample's centre: 1440 in
        // a box 96 high lands 72 from its top.
        const QPointF centre(box.left() + box.width() * 0.5,
                             box.top() + box.height() * sample->style.y / 1920.0);
        p.drawImage(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), image);
    };
}

void StageLookCards::refresh()
{
    const QList<CaptionStyleInfo> &catalogue = m_store.captionStyles();
    const std::optional<QString> chosen = m_draft ? m_draft->draft().captionStyle : std::nullopt;
    m_picked = picked(m_clip, catalogue);

    m_header->setVisible(m_picked.has_value());
    if (m_picked) {
        m_title->setText(title(*m_picked, byPerson(m_clip)));
        m_note->setText(note(*m_picked));
        static_cast<HeaderPoster *>(m_headerPoster)->setPreview(poster(m_picked->style, m_picked->lit));
    }
    const bool waiting = catalogue.isEmpty();
    m_progress->setVisible(waiting);
    m_scroll->setVisible(!waiting);
    // Cards from an earlier catalogue are left as they are while the row is hidden.
    if (waiting)
        return;

    // An unset style in the draft equals no id, so neither this card nor a style card is on then.
    m_none->setOn(chosen == QStringLiteral("none"));
    m_none->setPreview(backdrop());

    // Cards are kept by style id, so a card that stays keeps its focus.
    const QList<CaptionStyleInfo> order =
        ordered(catalogue, m_picked ? std::optional(m_picked->style.id) : std::nullopt);
    // The pool starts with the present cards and loses those that are reused; what remains has no
    // style any more. With cards a, b, c and a new order c, a, d, the cards c and a are kept, d is
    // made and b is removed.
    QList<StagePosterChoice *> pool = m_styleCards;
    QList<StagePosterChoice *> cards;
    for (const CaptionStyleInfo &style : order) {
        const Choice choice{style.id, style.name, style.description, true, {}};
        auto same = std::find_if(pool.begin(), pool.end(),
                                 [&](StagePosterChoice *card) { return card->choice().id == style.id; });
        StagePosterChoice *card = nullptr;
        if (same != pool.end()) {
            card = *same;
            // Taken out at once, so a second style with the same id cannot claim the same card.
            pool.erase(same);
            card->setChoice(choice);
        } else {
            card = new StagePosterChoice(choice, false, {}, m_row);
            // Reads the id from the card at the click, so it follows whatever setChoice() last
            // gave the card.
            connect(card, &StagePosterChoice::chosen, this, [this, card] { pick(card->choice().id); });
        }
        const bool on = chosen && *chosen == style.id;
        card->setOn(on);
        // The clip's own lit colour belongs to the look it was given, so its card shows it just
        // while the draft has that style on; otherwise the card shows the plain style.
        const bool pickedHere = m_picked && m_picked->style.id == style.id && on;
        card->setPreview(poster(style, pickedHere ? m_picked->lit : std::nullopt));
        cards.append(card);
    }
    auto *row = static_cast<QHBoxLayout *>(m_row->layout());
    for (StagePosterChoice *gone : pool) {
        KeyedRemoval::remove(gone);
    }
    // After step i, layout places 1 to i + 1 hold the first i + 1 cards in order, and the stretch
    // is pushed to the end. A card already in place is not touched; a new one has index -1 and is
    // inserted.
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (row->indexOf(cards[i]) != i + 1) {
            row->removeWidget(cards[i]);
            row->insertWidget(int(i) + 1, cards[i], 0, Qt::AlignTop);
        }
    }
    m_styleCards = cards;
    // The area cannot scroll vertically, so it must be as tall as the row plus the bar or the
    // cards would be cut off. This comes last, once the new cards count in the size hint.
    m_scroll->setFixedHeight(m_row->sizeHint().height() +
                             m_scroll->horizontalScrollBar()->sizeHint().height());
}

void StageLookCards::pick(const QString &id)
{
    // Choosing the style the draft already has changes nothing, so no edit is made for it.
    if (!m_draft || m_draft->draft().captionStyle == id)
        return;
    m_draft->change([&](StageDraft &draft) { draft.captionStyle = id; });
}

} // namespace tavo
