/*
 * Shows a draft's inserts as a scrolling list of rows, each with a thumbnail, a title, a detail
 * line and buttons. Data flows one way: `refresh` reads the draft from the binding and hands each
 * insert to the row at the same position. Rows never edit anything; they emit signals, which the
 * panel turns into a seek or a change on the binding, and the binding's `changed` signal leads
 * back to `refresh`. The row's position is the only link between a row and its insert, so handlers
 * check it against the current draft before using it.
 */
#include "StageVisualsPanel.h"

#include "StageControls.h"
#include "StageDraftBinding.h"
#include "StageStyle.h"
#include "Views/Format.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/PosterCache.h"
#include "Views/Stage/StagePosterChoice.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavo {

namespace {

constexpr qreal kThumb = 56;

// The insert's picture, or its graphic's text when there is no readable picture; a click plays from it.
class InsertThumbnail : public QAbstractButton {
public:
    explicit InsertThumbnail(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(int(kThumb), int(kThumb));
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Play from here"));
        setAccessibleName(QStringLiteral("Play from here"));
    }

    void setInsert(const ClipInsert &insert)
    {
        // Stays empty when the insert has no image or the cache returns none; painting then falls
        // back to the graphic's text.
        std::optional<QImage> image =
            insert.image ? PosterCache::image(insert.image, PosterCache::pixels(this, QSizeF(kThumb, kThumb)))
                         : std::nullopt;
        const QString text = insert.graphic ? insert.graphic->text : QString();
        // `refresh` calls this for each row on every draft change, so an unchanged picture and
        // text must not cause a repaint.
        if (image == m_image && text == m_text)
            return;
        m_image = std::move(image);
        m_text = text;
        update();
    }
    bool showsPicture() const { return m_image.has_value(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF box(0, 0, kThumb, kThumb);
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        p.save();
        // The clip rounds the corners of whatever is painted inside. It is lifted by `restore`
        // before the outline is drawn, so that the border is not cut by it.
        p.setClipPath(shape);
        p.fillRect(box, Palette::strip.resolved(this));
        if (m_image) {
            StagePosterChoice::paintFrame(p, box, m_image);
        } else if (!m_text.isEmpty()) {
            // 13 points, shrinking to no less than half that to fit.
            const QRectF room = box.adjusted(4, 4, -4, -4);
            QFont font = Font::system(13, QFont::Black);
            for (qreal size = 13; size >= 6.5; size -= 0.5) {
                font = Font::system(size, QFont::Black);
                const QRectF needed =
                    QFontMetricsF(font).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, m_text);
                // The width is checked as well as the height because word wrap cannot break a
                // single long word. The room is 48 by 48; sizes go 13, 12.5 and so on to 6.5, and
                // if none fits the text is drawn at 6.5.
                if (needed.width() <= room.width() && needed.height() <= room.height())
                    break;
            }
            p.setFont(font);
            p.setPen(Palette::markText.resolved(this));
            p.drawText(room, Qt::AlignCenter | Qt::TextWordWrap, m_text);
        }
        p.restore();
        p.setPen(QPen(StageStyle::hairline.resolved(this), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel in, so the 1-wide pen lies wholly within the widget; the radius shrinks
        // with it, from 8 to 7.5.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    }

private:
    std::optional<QImage> m_image;
    QString m_text;
};

} // namespace

// ---- StageVisualsRow

StageVisualsRow::StageVisualsRow(QWidget *parent) : Surface(12, Palette::fill, parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 12, 8);
    layout->setSpacing(12);
    m_thumbnail = new InsertThumbnail(this);
    connect(m_thumbnail, &QAbstractButton::clicked, this, &StageVisualsRow::playFromHere);
    layout->addWidget(m_thumbnail, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new ClampedLabel(QString(), StageType::rowTitle(), StageStyle::text, 1, this);
    m_detail = new ClampedLabel(QString(), Font::withTabularDigits(StageType::caption()), StageStyle::faint,
                                1, this);
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    texts->addStretch(1);
    layout->addLayout(texts, 1);

    m_menu = new QToolButton(this);
    m_menu->setAutoRaise(true);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_menu->setFont(StageType::caption());
    auto *menu = new QMenu(m_menu);
    for (const auto &[value, label] : StageVisualsPanel::layouts()) {
        // A named copy, because C++17 does not let a lambda capture a structured binding portably.
        const QString display = value;
        menu->addAction(label, this, [this, display] { Q_EMIT layoutChosen(display); });
    }
    m_menu->setMenu(menu);
    layout->addWidget(m_menu, 0, Qt::AlignVCenter);

    m_remove = new StageIconButton(QStringLiteral("trash"), QStringLiteral("Take this out"), this);
    connect(m_remove, &QAbstractButton::clicked, this, &StageVisualsRow::takeOut);
    layout->addWidget(m_remove, 0, Qt::AlignVCenter);
}

void StageVisualsRow::setInsert(const ClipInsert &insert, double start)
{
    // The cast holds because the constructor only ever stores an `InsertThumbnail` here.
    static_cast<InsertThumbnail *>(m_thumbnail)->setInsert(insert);
    m_title->setText(StageVisualsPanel::title(insert));
    m_detail->setText(StageVisualsPanel::detail(insert, start));
    // The layout choice is offered only for inserts with an image; a graphic alone hides the
    // button.
    m_menu->setVisible(insert.image.has_value());
    m_menu->setText(StageVisualsPanel::name(insert.display));
    QPalette palette = m_menu->palette();
    palette.setColor(QPalette::ButtonText, StageStyle::text.resolved(this));
    m_menu->setPalette(palette);
}

bool StageVisualsRow::showsPicture() const
{
    return static_cast<InsertThumbnail *>(m_thumbnail)->showsPicture();
}

// ---- StageVisualsPanel

const QList<std::pair<QString, QString>> &StageVisualsPanel::layouts()
{
    // The order matters: the first entry is also the label `name` falls back to. The list is
    // static, so the returned reference stays valid.
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("split"), QStringLiteral("Split, speaker below")},
        {QStringLiteral("card"), QStringLiteral("Card over speaker")},
        {QStringLiteral("full"), QStringLiteral("Full screen")}};
    return list;
}

QString StageVisualsPanel::name(const std::optional<QString> &display)
{
    for (const auto &[value, label] : layouts()) {
        // An unset `display` equals no value, so it falls through like an unknown one: "card"
        // gives "Card over speaker", unset gives "Split, speaker below".
        if (display == value)
            return label;
    }
    return layouts().first().second;
}

QString StageVisualsPanel::title(const ClipInsert &insert)
{
    // The first field that is set wins, even if its string is empty.
    if (insert.anchor)
        return *insert.anchor;
    if (insert.query)
        return *insert.query;
    return insert.graphic ? insert.graphic->text : QString();
}

QString StageVisualsPanel::kind(const ClipInsert &insert)
{
    // An image takes precedence over a graphic when an insert has both.
    if (insert.image)
        return QStringLiteral("Picture");
    if (insert.graphic && insert.graphic->type == u"name")
        return QStringLiteral("Name tag");
    return QStringLiteral("Big number");
}

QString StageVisualsPanel::detail(const ClipInsert &insert, double start)
{
    // The time is relative to the clip's start and never negative: an insert at 75 in a clip
    // starting at 60 shows 15 seconds, one at 58 shows 0.
    QString text = Format::timecode(std::max(insert.s - start, 0.0)) + QStringLiteral(" · ") + kind(insert);
    if (insert.credit)
        text += QStringLiteral(" · ") + *insert.credit;
    return text;
}

StageVisualsPanel::StageVisualsPanel(StageDraftBinding *draft, std::function<void(double)> seek,
                                     QWidget *parent)
    : QWidget(parent), m_draft(draft), m_seek(std::move(seek))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_empty = new EmptyState(
        QStringLiteral("photo.on.rectangle"), QStringLiteral("No pictures or graphics on this clip"),
        QStringLiteral("Pictures come in on words that name something."), std::nullopt, this);
    layout->addWidget(m_empty);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    // The trailing stretch keeps the rows at the top; `refresh` inserts rows by index, so they
    // land before it.
    column->addStretch(1);
    m_scroll->setWidget(m_column);
    layout->addWidget(m_scroll);

    if (m_draft)
        connect(m_draft, &StageDraftBinding::changed, this, &StageVisualsPanel::refresh);
    // Fills the panel at once; without a binding this leaves the empty state showing.
    refresh();
}

bool StageVisualsPanel::showsEmptyState() const
{
    // `isVisible` would be false until the panel itself is on screen; `isHidden` reflects what
    // `refresh` set.
    return !m_empty->isHidden();
}

void StageVisualsPanel::refresh()
{
    // A local copy, which keeps the `inserts` reference valid for the whole method.
    const StageDraft draft = m_draft ? m_draft->draft() : StageDraft();
    const QList<ClipInsert> &inserts = draft.inserts;
    m_empty->setVisible(inserts.isEmpty());
    m_scroll->setVisible(!inserts.isEmpty());
    // Rows are kept by position: the row at a place stays and shows whatever insert is there now.
    auto *column = static_cast<QVBoxLayout *>(m_column->layout());
    // A row may be the one whose button asked for this change: it goes once its click has finished.
    while (m_rows.size() > inserts.size()) {
        // Always the last row goes, whichever insert was removed. With three inserts, removing
        // index 1 drops the third row, and the second is then given the former third insert.
        StageVisualsRow *gone = m_rows.takeLast();
        KeyedRemoval::remove(gone);
    }
    while (m_rows.size() < inserts.size()) {
        // Captured by value. It stays correct for the row's lifetime because rows are added and
        // taken only at the end of `m_rows`.
        const qsizetype index = m_rows.size();
        auto *row = new StageVisualsRow(m_column);
        connect(row, &StageVisualsRow::playFromHere, this, [this, index] { play(index); });
        connect(row, &StageVisualsRow::layoutChosen, this,
                [this, index](const QString &display) { setDisplay(index, display); });
        connect(row, &StageVisualsRow::takeOut, this, [this, index] { remove(index); });
        column->insertWidget(int(index), row);
        m_rows.append(row);
    }
    // Existing rows are updated too, since their insert or the clip's start may have changed.
    for (qsizetype i = 0; i < inserts.size(); ++i)
        m_rows[i]->setInsert(inserts[i], draft.start);
}

void StageVisualsPanel::setDisplay(qsizetype index, const QString &display)
{
    if (!m_draft || index >= m_draft->draft().inserts.size())
        return; // the row's insert is gone
    // Written even when the layout is already this one, as a choice from the menu always is.
    m_draft->change([&](StageDraft &draft) { draft.inserts[index].display = display; });
}

void StageVisualsPanel::remove(qsizetype index)
{
    // A row on its way out can still hold an index past the end of the shortened list.
    if (!m_draft || index >= m_draft->draft().inserts.size())
        return;
    m_draft->change([&](StageDraft &draft) { draft.inserts.removeAt(index); });
}

void StageVisualsPanel::play(qsizetype index)
{
    // Calling an empty `std::function` would throw, so a panel without a seek callback ignores the
    // click.
    if (!m_draft || !m_seek)
        return;
    const QList<ClipInsert> inserts = m_draft->draft().inserts;
    // Passes the insert's own time, without subtracting the clip's start as `detail` does.
    if (index < inserts.size())
        m_seek(inserts[index].s);
}

} // namespace tavo
