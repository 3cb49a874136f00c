#include "BrandPane.h"

#include "AppModel.h"
#include "BrandLogo.h"
#include "BrandPreview.h"
#include "DecidedCard.h"
#include "LookReading.h"
#include "ReferenceFields.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/FieldLabel.h"
#include "Views/Kit/VideoThumb.h"
#include "Views/Root/Requests.h"
#include "Views/Settings/CaptionStylePicker.h"
#include "Views/Settings/FramingPicker.h"
#include "Views/Settings/MoreOptions.h"
#include "Views/Settings/SettingsKit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavo {

namespace {

constexpr qreal kPreviewWidth = 210;
// The least the preview shrinks to in a small window: its caption and headline can still be read.
constexpr qreal kPreviewLeast = 120;
// The room the scrolling column keeps before the preview gives way: its blocks' least width, their margins
// and the scroll bar.
constexpr int kColumnLeast = 400;
// The columns' gap and the preview column's margins: above it, after it, and between preview and note.
constexpr int kColumnGap = 32;
constexpr int kSideTop = 24;
constexpr int kSideTrailing = 28;
constexpr int kSideSpacing = 12;

} // namespace

const QList<std::pair<QString, QString>> &BrandPane::corners()
{
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("top_left"), QStringLiteral("Top left")},
        {QStringLiteral("top_right"), QStringLiteral("Top right")},
        {QStringLiteral("bottom_left"), QStringLiteral("Bottom left")},
        {QStringLiteral("bottom_right"), QStringLiteral("Bottom right")},
    };
    return list;
}

QString BrandPane::previewNote(const BrandKit &brand)
{
    const QString applies =
        QStringLiteral("Applies to the next video you cut. Clips you already have keep their "
                       "look until you re-render them.");
    if (brand.captions.look() != CaptionOptions::Look::PerClip)
        return applies;
    return QStringLiteral("The captions here step through a few looks: each clip gets the one tavo picks for "
                          "it. ") +
           applies;
}

std::optional<QUrl> BrandPane::stillFrame(const QList<Video> &videos)
{
    for (const Video &video : videos) {
        if (!video.thumbnailUrl || video.thumbnailUrl->isEmpty())
            continue;
        // The first video with a thumbnail decides; a bad address there means no still frame.
        return VideoThumb::remoteAddress(video);
    }
    return std::nullopt;
}

BrandPane::BrandPane(AppModel &store, const Workspace &client, StrategyHolder &strategy,
                     BrandKitHolder &brand, QWidget *parent)
    : QWidget(parent), m_store(store), m_client(client), m_strategy(strategy), m_brand(brand)
{
    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(kColumnGap);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("brandPaneScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar here takes room of its own: the column is widened by it and by a gap, so that the blocks
    // keep their width and the controls at their trailing end ("Read It") stand clear of the bar.
    constexpr int kTrailingGap = 12;
    const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    scroll->setMaximumWidth(548 + kTrailingGap + bar);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget;
    column->setAutoFillBackground(false);
    column->setMaximumWidth(548 + kTrailingGap);
    auto *blocks = new QVBoxLayout(column);
    blocks->setContentsMargins(28, 24, kTrailingGap, 24);
    blocks->setSpacing(32);

    m_card = new DecidedCard(m_store, edited(), column);
    blocks->addWidget(m_card);

    m_references = new ReferenceFields(
        m_store, [this] { return edited(); }, column);
    blocks->addWidget(new SettingsBlock(
        QStringLiteral("Any clips these should feel like?"),
        QStringLiteral(
            "Send clips that look right for this client. tavo watches each one once, in full: its "
            "shape, who lands the payoff, the captions, who stays on screen and how fast it moves. "
            "Every new clip leans towards them. The videos themselves are not kept."),
        m_references, column));

    m_captions = new CaptionStylePicker(m_store, m_brand, column);
    blocks->addWidget(
        new SettingsBlock(QStringLiteral("How should captions look?"), std::nullopt, m_captions, column));

    auto *framing = new QWidget(column);
    auto *framingBox = new QVBoxLayout(framing);
    framingBox->setContentsMargins(0, 0, 0, 0);
    framingBox->setSpacing(12);
    m_framing = new FramingPicker(m_store, m_brand, holdsOnePerson(), framing);
    framingBox->addWidget(m_framing);
    framingBox->addWidget(buildLogoRow());
    blocks->addWidget(
        new SettingsBlock(QStringLiteral("How should the video be framed?"), std::nullopt, framing, column));

    m_more = new MoreOptions(m_strategy, m_brand, MoreOptions::Showing::brand, column);
    blocks->addWidget(m_more);
    blocks->addStretch(1);
    for (int i = 0; i < blocks->count(); ++i) {
        if (QWidget *w = blocks->itemAt(i)->widget())
            w->setMaximumWidth(520);
    }
    scroll->setWidget(column);
    // The two columns sit together in the middle of a wide pane: the scrolling column takes up to its
    // width first, what is left goes to both sides.
    columns->addStretch(1);
    columns->addWidget(scroll, 1000);

    auto *side = new QVBoxLayout;
    side->setContentsMargins(0, kSideTop, kSideTrailing, 0);
    side->setSpacing(kSideSpacing);
    m_preview = new BrandPreview(m_store, kPreviewWidth, this);
    side->addWidget(m_preview, 0, Qt::AlignHCenter);
    m_note = new ThemedLabel({}, Font::meta(), Foreground::Secondary, this);
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_note->setFixedWidth(int(kPreviewWidth));
    side->addWidget(m_note, 0, Qt::AlignHCenter);
    side->addStretch(1);
    columns->addLayout(side);
    columns->setAlignment(side, Qt::AlignTop);
    columns->addStretch(1);

    connect(&m_brand, &RecordHolderSignals::changed, this, &BrandPane::refresh);
    connect(&m_strategy, &RecordHolderSignals::changed, this, &BrandPane::refresh);
    connect(&m_store, &AppModel::workspacesChanged, this, &BrandPane::refresh);
    connect(&m_store, &AppModel::workspaceIdChanged, this, &BrandPane::refresh);
    connect(&m_store, &AppModel::allVideosChanged, this, &BrandPane::refresh);
    refresh();
}

void BrandPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitPreview();
}

void BrandPane::fitPreview()
{
    // What the preview takes around its picture: room for its shadow.
    const QSize frame =
        m_preview->sizeHint() - QSizeF(m_preview->previewWidth(), m_preview->previewHeight()).toSize();
    const qreal byWidth = width() - kColumnLeast - kColumnGap - kSideTrailing - frame.width();
    qreal shown = std::clamp(byWidth, kPreviewLeast, kPreviewWidth);
    // Whole, with its note under it, in the pane's height: the note wraps to more lines as the preview
    // narrows, so the height is measured again at the narrower width.
    for (int pass = 0; pass < 2; ++pass) {
        const int note = m_note->heightForWidth(int(shown));
        const qreal byHeight = (height() - kSideTop - frame.height() - kSideSpacing - note) * 9.0 / 16.0;
        shown = std::clamp(std::min(shown, byHeight), kPreviewLeast, kPreviewWidth);
    }
    shown = std::floor(shown);
    m_preview->setPreviewWidth(shown);
    m_note->setFixedWidth(int(shown));
}

Workspace BrandPane::edited() const
{
    Workspace client = m_client;
    client.strategy = m_strategy.value();
    client.brand = m_brand.value();
    return client;
}

bool BrandPane::holdsOnePerson() const
{
    const Workspace client = edited();
    std::optional<ReferenceSynthesis> read;
    if (const std::optional<Workspace> current = m_store.workspace(); current && current->id == client.id)
        read = current->strategy.referencesRead;
    if (!read)
        read = client.strategy.referencesRead;
    LookReading reading;
    reading.brand = client.brand;
    reading.read = read;
    reading.workspaceId = client.id;
    return reading.referencesHoldOnePerson();
}

QWidget *BrandPane::buildLogoRow()
{
    auto *row = new QWidget;
    setControlSize(row, ControlSize::Small);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *label = new FieldLabel(QStringLiteral("Logo"), row);
    label->setContentsMargins(0, 0, 2, 0);
    line->addWidget(label);

    m_logoImage = new QLabel(row);
    m_logoImage->setAccessibleName(QStringLiteral("Logo"));
    m_corner = new QComboBox(row);
    m_corner->setAccessibleName(QStringLiteral("Corner"));
    for (const auto &[id, name] : corners())
        m_corner->addItem(name, id);
    m_corner->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_replace = quietButton(new QPushButton(QStringLiteral("Replace…"), row));
    m_remove = quietButton(new QPushButton(QStringLiteral("Remove"), row));
    m_addLogo =
        quietButton(new QPushButton(Icons::icon(QStringLiteral("photo")), QStringLiteral("Add Logo…"), row));
    m_logoHint = new ThemedLabel(QStringLiteral("A PNG with a transparent background works best."),
                                 Font::detail(), Foreground::Secondary, row);
    // A sentence reads whole: beside the buttons it goes on to more lines where the row is narrow.
    m_logoHint->setWordWrap(true);
    m_logoHint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (QPushButton *button : {m_replace, m_remove, m_addLogo})
        button->setAutoDefault(false);
    line->addWidget(m_logoImage);
    line->addWidget(m_corner);
    line->addWidget(m_replace);
    line->addWidget(m_remove);
    line->addWidget(m_addLogo);
    line->addWidget(m_logoHint, 1);
    line->addStretch(0); // the room the hint leaves, when it does not show

    // Only the user's choice writes the corner: filling the picker from the copy is no edit.
    connect(m_corner, &QComboBox::activated, this, [this](int index) {
        const QString id = m_corner->itemData(index).toString();
        m_brand.edit([&](BrandKit &b) { b.logo.position = id; });
    });
    connect(m_addLogo, &QPushButton::clicked, this, &BrandPane::chooseLogo);
    connect(m_replace, &QPushButton::clicked, this, &BrandPane::chooseLogo);
    connect(m_remove, &QPushButton::clicked, this, [this] { m_store.setLogo(edited(), std::nullopt); });
    return row;
}

void BrandPane::chooseLogo()
{
    if (m_choosingLogo)
        return;
    m_choosingLogo = true;
    const QPointer<BrandPane> self(this);
    Requests::chooseImageFile(
        this,
        [self](const QString &path) {
            if (self)
                self->m_store.setLogo(self->edited(), QUrl::fromLocalFile(path));
        },
        [self] {
            if (self)
                self->m_choosingLogo = false;
        });
}

void BrandPane::refreshLogo()
{
    const LogoOptions &logo = m_brand.value().logo;
    const QImage image = BrandLogo::image(logo.path);
    const bool shown = !image.isNull();
    if (shown) {
        const qreal ratio = devicePixelRatioF();
        QPixmap picture = QPixmap::fromImage(
            image.scaledToHeight(std::max(1, int(std::lround(26 * ratio))), Qt::SmoothTransformation));
        picture.setDevicePixelRatio(ratio);
        m_logoImage->setPixmap(picture);
    } else {
        m_logoImage->clear();
    }
    m_logoImage->setVisible(shown);
    m_corner->setVisible(shown);
    m_replace->setVisible(shown);
    m_remove->setVisible(shown);
    m_addLogo->setVisible(!shown);
    m_logoHint->setVisible(!shown);
    const QSignalBlocker quiet(m_corner);
    m_corner->setCurrentIndex(m_corner->findData(logo.position));
}

void BrandPane::refresh()
{
    const Workspace client = edited();
    m_card->setWorkspace(client);
    m_framing->setReferencesHoldOnePerson(holdsOnePerson());
    m_preview->setBrand(client.brand);
    m_preview->setFrame(stillFrame(m_store.videos()));
    m_note->setText(previewNote(client.brand));
    refreshLogo();
}

} // namespace tavo
