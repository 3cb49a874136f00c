/*
 * Edits the caption part of a client's brand kit: a style chosen per clip, one look for all clips
 * or no captions, and the highlight colour. Clicks write through m_brand.edit and leave the
 * widgets to refresh(), which runs on the holder's changed signal and on the store's signals,
 * derives the mode again and fills the sections that mode shows. The static functions work out
 * mode, wording, order and looks from the values passed in. The two tile grids remember what they
 * were built from and are rebuilt when that differs.
 */
#include "CaptionStylePicker.h"

#include "SettingsKit.h"
#include "Store/AppModel.h"
#include "Views/Client/CaptionStyleSample.h"
#include "Views/Client/Colors.h"
#include "Views/Kit/AdaptiveGrid.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/FieldLabel.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/Spinner.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavo {

namespace {
// The catalogue list at its highest; it scrolls past that.
constexpr int kCatalogueHeight = 300;
// Style tiles: four to a row where there is room, fewer in a narrow column, never narrower than this.
constexpr int kTileLeast = 96;
constexpr int kTilesPerRow = 4;

AdaptiveGridLayout *tileGrid(QWidget *parent)
{
    auto *grid = new AdaptiveGridLayout(kTileLeast, QWIDGETSIZE_MAX, 8, parent);
    grid->setMaximumColumns(kTilesPerRow);
    return grid;
}
} // namespace

namespace {

// A round swatch of a colour, ringed while it is the current one.
class SwatchButton : public QPushButton {
public:
    explicit SwatchButton(QWidget *parent) : QPushButton(parent)
    {
        setFlat(true);
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        // Push buttons inside a dialog are auto-default unless told otherwise, so Return could
        // press a swatch and rewrite the colour.
        setAutoDefault(false);
    }
    void setColour(const QColor &colour)
    {
        m_colour = colour;
        update();
    }
    void setCurrent(bool current)
    {
        m_current = current;
        update();
    }
    bool isCurrent() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The disc takes 20 of the button's 30 pixels; the 5 left on each side are room for the
        // ring.
        const QRectF face(5, 5, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(face);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Palette::hairline.resolved(this), 1));
        // Half a pixel inwards puts the whole 1-pixel line inside the disc's edge.
        p.drawEllipse(face.adjusted(0.5, 0.5, -0.5, -0.5));
        if (m_current) {
            p.setPen(QPen(Palette::primary(this), 2));
            // Three pixels out from the disc, the ring's centre line runs from 2 to 28. Its
            // 2-pixel stroke then covers 1 to 29, which stays inside the button and leaves a
            // 2-pixel gap to the disc.
            p.drawEllipse(face.adjusted(-4 + 1, -4 + 1, 4 - 1, 4 - 1));
        }
    }

private:
    QColor m_colour;
    bool m_current = false;
};

// Plain string order by code points (not UTF-16 units, not the locale's collation).
bool codePointLess(const QString &a, const QString &b)
{
    // The two orders differ beyond the basic plane: U+1F600 is stored as surrogates starting with
    // D83D, so by UTF-16 units it would sort before U+FF21, while by code points it sorts after.
    const QList<uint> x = a.toUcs4(), y = b.toUcs4();
    return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
}

// A missing id, an empty id and an id not in the list all give nullopt, so callers need one test.
// The style is returned as a copy and does not depend on the list staying alive.
std::optional<CaptionStyleInfo> findStyle(const QList<CaptionStyleInfo> &styles, const std::optional<QString> &id)
{
    if (!id || id->isEmpty())
        return std::nullopt;
    for (const CaptionStyleInfo &style : styles) {
        if (style.id == *id)
            return style;
    }
    return std::nullopt;
}

// A value that is not in the table is shown as it stands, so the explanation text is never left
// with a gap.
QString olderLabel(const QString &style)
{
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("mix"), QStringLiteral("A mix")},          {QStringLiteral("word_level"), QStringLiteral("Pop")},
        {QStringLiteral("karaoke_sentence"), QStringLiteral("Line")}, {QStringLiteral("boxed"), QStringLiteral("Boxed")},
        {QStringLiteral("clean"), QStringLiteral("Clean")},        {QStringLiteral("minimal"), QStringLiteral("Minimal")},
        {QStringLiteral("plain"), QStringLiteral("Plain")}};
    for (const auto &[value, label] : table) {
        if (value == style)
            return label;
    }
    return style;
}

qint64 roundHalfAway(double value)
{
    return qint64(std::round(value)); // std::round rounds halves away from zero
}

// takeAt hands the layout item over, so it is deleted here, while its widget is hidden at once and
// deleted later. Pinning from the catalogue changes the tile order, so this can run while the
// clicked tile is still handling its own click; deleting that tile directly would pull it from
// under the signal.
void clearGrid(QLayout *grid)
{
    while (QLayoutItem *item = grid->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

// The values of captions.style that count as no choice of look. mode() reads them as perClip when
// no style id is set, and leaveToTavo() writes one of them; taking that one out would make its
// result read as an older look.
const QStringList &CaptionStylePicker::unsetStyles()
{
    static const QStringList list{QStringLiteral("word_level"), QStringLiteral("mix")};
    return list;
}

// The constructor builds the swatch buttons in this order, and refreshHighlight() pairs button and
// colour by index.
const QStringList &CaptionStylePicker::swatches()
{
    static const QStringList list{QStringLiteral("#F4C21B"), QStringLiteral("#30D158"), QStringLiteral("#40C8E0"),
                                  QStringLiteral("#FF6B61"), QStringLiteral("#FF9F0A"), QStringLiteral("#BF5AF2"),
                                  QStringLiteral("#FFFFFF")};
    return list;
}

// The order of the tests decides. Captions switched off win over everything, then a non-empty
// style id, and the older style field counts last. With captions on and no id, "mix" gives perClip
// and "boxed" gives olderLook; with an id set, both give pinned.
CaptionStylePicker::Mode CaptionStylePicker::mode(const BrandKit &brand)
{
    const CaptionOptions &captions = brand.captions;
    if (!captions.enabled)
        return Mode::noCaptions;
    if (captions.styleId && !captions.styleId->isEmpty())
        return Mode::pinned;
    if (unsetStyles().contains(captions.style))
        return Mode::perClip;
    return Mode::olderLook;
}

// A pinned id that the list does not hold, as while the list is still empty, shows the plain word
// "Pinned". In the per-clip and no-captions modes the note invites the user to choose.
QString CaptionStylePicker::pinnedNote(const BrandKit &brand, const QList<CaptionStyleInfo> &styles)
{
    switch (mode(brand)) {
    case Mode::olderLook:
        return QStringLiteral("An older look");
    case Mode::pinned: {
        const std::optional<CaptionStyleInfo> style = findStyle(styles, brand.captions.styleId);
        return style ? style->name : QStringLiteral("Pinned");
    }
    default:
        return QStringLiteral("Pin one of the styles");
    }
}

// Returns a sorted copy: the pinned style first, the others by name. With Pop pinned, Bold, Lime
// and Pop come out as Pop, Bold, Lime. An id that matches nothing leaves plain name order, and
// equal names keep their order from the list.
QList<CaptionStyleInfo> CaptionStylePicker::pinnedFirst(const QList<CaptionStyleInfo> &styles, const BrandKit &brand)
{
    const QString pinned = brand.captions.styleId.value_or(QString());
    QList<CaptionStyleInfo> sorted = styles;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const CaptionStyleInfo &a, const CaptionStyleInfo &b) {
        const bool pa = a.id == pinned, pb = b.id == pinned;
        if (pa != pb)
            return pa;
        return codePointLess(a.name, b.name);
    });
    return sorted;
}

// Has a text for an older look and for a pinned style found in the list. For a pinned id not
// found, and in the other modes, it is nullopt, and refreshCatalogue() hides the label.
std::optional<QString> CaptionStylePicker::catalogueExplanation(const BrandKit &brand,
                                                                const QList<CaptionStyleInfo> &styles)
{
    const Mode m = mode(brand);
    if (m == Mode::olderLook)
        return QStringLiteral("This client is on one of the older looks (") + olderLabel(brand.captions.style) +
               QStringLiteral("). Pick a style below to replace it, or let tavo pick per clip.");
    if (m == Mode::pinned) {
        if (const std::optional<CaptionStyleInfo> style = findStyle(styles, brand.captions.styleId))
            return style->name + QStringLiteral(" on every clip. ") + style->description;
    }
    return std::nullopt;
}

// Groups the clips by style and lit colour, counts them, and returns up to eight looks, the most
// used first. Clips whose style cannot be found in the list are left out, so an empty list of
// styles gives no looks.
QList<CaptionStylePicker::MadeLook> CaptionStylePicker::madeLooks(const QList<Clip> &clips,
                                                                  const std::optional<LearningReport> &report,
                                                                  const QString &clientId,
                                                                  const QList<CaptionStyleInfo> &styles)
{
    // A report made for another client is set aside, or its view figures would appear under this
    // client's looks. The looks themselves are still counted.
    const QList<Posterior> posteriors =
        report && report->workspaceId == clientId ? report->posteriors : QList<Posterior>{};
    QList<Clip> newest = clips;
    // Newest first, so looks are added in the order of their latest clip. The stable sort by count
    // at the end keeps that order between looks with equal counts.
    std::stable_sort(newest.begin(), newest.end(),
                     [](const Clip &a, const Clip &b) { return b.createdAt < a.createdAt; });
    QList<MadeLook> looks;
    QHash<QString, qsizetype> index;
    for (const Clip &clip : std::as_const(newest)) {
        const std::optional<ClipCaptions> own = clip.overrides ? clip.overrides->captions : std::nullopt;
        std::optional<QString> id;
        if (own) {
            // A clip with its own captions switched off shows no look, whatever style it names.
            if (own->enabled == false)
                continue;
            // The first of these that is present decides: the style the clip's own captions
            // extend, then the style they name, then the one recorded on the clip.
            id = own->extends ? own->extends : own->styleId ? own->styleId : clip.captionStyle;
        } else {
            id = clip.captionStyle;
        }
        const std::optional<CaptionStyleInfo> style = findStyle(styles, id);
        if (!style)
            continue;
        const std::optional<QString> lit = own ? own->lit : std::nullopt;
        // The same style in two lit colours makes two looks, and one without a lit colour has a
        // key ending in the bar. The id is certainly set here, since findStyle() has returned a
        // style for it.
        const QString key = *id + u'|' + lit.value_or(QString());
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            MadeLook look{key, *style, lit, 0, std::nullopt};
            for (const Posterior &p : posteriors) {
                // Takes the result with the most samples among those with at least three; at a tie
                // the earlier one stays. The match is by style id and not by lit colour, so two
                // colour variants of one style carry the same result.
                if (p.factor == u"caption_style" && p.value == *id && p.scope == u"workspace" && p.n >= 3 &&
                    (!look.result || p.n > look.result->n))
                    look.result = p;
            }
            // The index holds positions in the list, which stay right because looks are only
            // appended during the loop. The sort must come after it, as it moves the looks away
            // from those positions.
            found = index.insert(key, looks.size());
            looks.append(look);
        }
        ++looks[*found].clips;
    }
    // Eight looks fill two rows at the grid's full four columns; a shorter list is returned whole.
    std::stable_sort(looks.begin(), looks.end(), [](const MadeLook &a, const MadeLook &b) { return a.clips > b.clips; });
    return looks.mid(0, 8);
}

QString CaptionStylePicker::madeDetail(const MadeLook &look)
{
    const QString count = QStringLiteral("%1 clip%2").arg(look.clips).arg(look.clips == 1 ? QString() : QStringLiteral("s"));
    if (!look.result)
        return count;
    // Lift is a ratio with 1 as the average. 1.124 becomes 12 and reads "+12% views"; 0.9 becomes
    // -10, whose minus sign comes from the number itself; 1.02 becomes 2, which falls in the band
    // from -2 to 2 called "about average".
    const qint64 n = roundHalfAway((look.result->lift - 1) * 100);
    if (std::abs(n) > 2)
        return count + QStringLiteral(" · ") + (n > 0 ? QStringLiteral("+") : QString()) + QString::number(n) +
               QStringLiteral("% views");
    return count + QStringLiteral(" · about average");
}

// Collects candidates from the strongest ground to the weakest: the style with the best measured
// result, the look made most often, then a default. The first one found in the list of styles is
// returned.
QString CaptionStylePicker::pinChoice(const QList<Clip> &clips, const std::optional<LearningReport> &report,
                                      const std::optional<QString> &clientId, const QList<CaptionStyleInfo> &styles)
{
    QList<QString> candidates;
    if (report && clientId) {
        const Posterior *best = nullptr;
        // Here the highest mean wins, not the largest sample as in madeLooks(), though three
        // samples are still the least. A style with mean 1.6 from two samples loses to one with
        // mean 1.3 from five. The pointer refers into the report, which outlives its use.
        for (const Posterior &p : report->posteriors) {
            if (p.factor == u"caption_style" && p.scope == u"workspace" && p.scopeId == *clientId && p.n >= 3 &&
                (!best || p.mean > best->mean))
                best = &p;
        }
        if (best)
            candidates.append(best->value);
    }
    const QList<MadeLook> looks = madeLooks(clips, report, clientId.value_or(QString()), styles);
    if (!looks.isEmpty())
        candidates.append(looks.first().style.id);
    if (const std::optional<CaptionStyleInfo> lime = findStyle(styles, QStringLiteral("simple_lime")))
        candidates.append(lime->id);
    else if (!styles.isEmpty())
        candidates.append(styles.first().id);
    // A measured result may name a style the list does not hold, so candidates are checked here
    // and the next one gets its turn. With an empty list none passes, and the fixed id below is
    // returned.
    for (const QString &candidate : std::as_const(candidates)) {
        if (!candidate.isEmpty() && findStyle(styles, candidate))
            return candidate;
    }
    return QStringLiteral("simple_lime");
}

CaptionStylePicker::CaptionStylePicker(AppModel &store, BrandKitHolder &brand, QWidget *parent)
    : QWidget(parent), m_store(store), m_brand(brand)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *row = new TileRow(this);
    // The order is relied on below and in refresh(): 0 is per clip, 1 is one look, 2 is none. The
    // middle note starts empty because refresh() fills it from pinnedNote().
    const QList<std::tuple<QString, QString, QString>> modes{
        {QStringLiteral("tavo picks per clip"), QStringLiteral("A style judged for each clip"), QStringLiteral("wand.and.stars")},
        {QStringLiteral("One look for every clip"), QString(), QStringLiteral("pin")},
        {QStringLiteral("No captions"), QStringLiteral("Nothing burned in"), QStringLiteral("captions.bubble")}};
    for (int i = 0; i < modes.size(); ++i) {
        const auto &[title, note, symbol] = modes.at(i);
        auto *text = new TileText({title, {}, note, symbol, false});
        auto *tile = new ChoiceTile(text, 10);
        tile->setAccessibleName(title);
        m_modeTexts.append(text);
        m_modeTiles.append(tile);
        row->addTile(tile);
    }
    connect(m_modeTiles.at(0), &QAbstractButton::clicked, this, &CaptionStylePicker::leaveToTavo);
    connect(m_modeTiles.at(1), &QAbstractButton::clicked, this, &CaptionStylePicker::pinSomething);
    // Writes the one flag. The style id, older style and colour stay in the brand kit.
    connect(m_modeTiles.at(2), &QAbstractButton::clicked, this,
            [this] { m_brand.edit([](BrandKit &b) { b.captions.enabled = false; }); });
    layout->addWidget(row);

    // The per-clip section.
    m_made = new QWidget(this);
    auto *made = new QVBoxLayout(m_made);
    made->setContentsMargins(0, 0, 0, 0);
    made->setSpacing(8);
    m_madeIntro = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, m_made);
    m_madeIntro->setWordWrap(true);
    made->addWidget(m_madeIntro);
    made->addWidget(new FieldLabel(QStringLiteral("Looks tavo has made for this client"), m_made));
    m_madeGrid = new QWidget(m_made);
    m_madeLayout = tileGrid(m_madeGrid);
    made->addWidget(m_madeGrid);
    m_emptyLooks = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, m_made);
    m_emptyLooks->setWordWrap(true);
    made->addWidget(m_emptyLooks);
    layout->addWidget(m_made);

    // The catalogue section.
    m_catalogue = new QWidget(this);
    auto *catalogue = new QVBoxLayout(m_catalogue);
    catalogue->setContentsMargins(0, 0, 0, 0);
    catalogue->setSpacing(8);
    m_explanation = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, m_catalogue);
    m_explanation->setWordWrap(true);
    catalogue->addWidget(m_explanation);
    m_reading = new QWidget(m_catalogue);
    auto *reading = new QHBoxLayout(m_reading);
    reading->setContentsMargins(0, 0, 0, 0);
    reading->setSpacing(8);
    reading->addWidget(new Spinner(14, m_reading));
    reading->addWidget(new ThemedLabel(QStringLiteral("Reading the styles…"), Font::detail(), Foreground::Secondary, m_reading));
    reading->addStretch(1);
    catalogue->addWidget(m_reading);
    auto *scroll = new QScrollArea(m_catalogue);
    scroll->setFixedHeight(kCatalogueHeight);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the width for the tiles constant. If it came and went, the
    // number of columns and so the height needed would depend on whether it was showing, and
    // fitCatalogueHeight() could not subtract it up front.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // It scrolls down only: a narrow column takes fewer tiles to a row.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *grid = new QWidget;
    m_catalogueLayout = tileGrid(grid);
    m_catalogueLayout->setContentsMargins(2, 2, 2, 2);
    // The scroll area takes ownership of the grid, which is why it was created without a parent.
    // setWidget() also turns on the grid's background filling, so the call that turns it off has
    // to come afterwards.
    scroll->setWidget(grid);
    scroll->viewport()->setAutoFillBackground(false);
    grid->setAutoFillBackground(false);
    m_scroll = scroll;
    catalogue->addWidget(scroll);
    layout->addWidget(m_catalogue);

    // The highlight row.
    m_highlight = new QWidget(this);
    auto *highlight = new QVBoxLayout(m_highlight);
    highlight->setContentsMargins(0, 0, 0, 0);
    highlight->setSpacing(4);
    // The label heads its swatches, as the pane's other choices are headed: beside them, the row would hold
    // a narrow column wider than its window.
    highlight->addWidget(new FieldLabel(QStringLiteral("Highlight"), m_highlight));
    auto *swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(10);
    for (const QString &text : swatches()) {
        auto *swatch = new SwatchButton(m_highlight);
        swatch->setColour(colorFromCss(text));
        swatch->setAccessibleName(QStringLiteral("Highlight ") + text);
        connect(swatch, &QPushButton::clicked, this, [this, text] {
            // The brand kit holds the colour in the ASSColor text form, so the CSS text is
            // converted before it is written.
            const QString value = ASSColor::string(colorFromCss(text));
            m_brand.edit([&](BrandKit &b) { b.captions.highlightColor = value; });
        });
        m_swatches.append(swatch);
        swatchRow->addWidget(swatch);
    }
    // This button shows the current colour, whichever it is. It is kept out of m_swatches, so
    // refreshHighlight() fills it but does not ring it.
    auto *well = new SwatchButton(m_highlight);
    well->setAccessibleName(QStringLiteral("Other colour"));
    well->setToolTip(QStringLiteral("Any other colour"));
    connect(well, &QPushButton::clicked, this, &CaptionStylePicker::chooseColour);
    m_well = well;
    swatchRow->addWidget(well);
    swatchRow->addStretch(1);
    highlight->addLayout(swatchRow);
    m_highlightNote = new ThemedLabel(QString(), Font::meta(), Foreground::Tertiary, m_highlight);
    m_highlightNote->setWordWrap(true);
    highlight->addWidget(m_highlightNote);
    layout->addWidget(m_highlight);

    connect(&m_brand, &RecordHolderSignals::changed, this, &CaptionStylePicker::refresh);
    connect(&m_store, &AppModel::captionStylesChanged, this, &CaptionStylePicker::refresh);
    connect(&m_store, &AppModel::allClipsChanged, this, &CaptionStylePicker::refresh);
    connect(&m_store, &AppModel::allVideosChanged, this, &CaptionStylePicker::refresh);
    connect(&m_store, &AppModel::workspacesChanged, this, &CaptionStylePicker::refresh);
    connect(&m_store, &AppModel::workspaceIdChanged, this, &CaptionStylePicker::refresh);
    connect(&m_store, &AppModel::learningReportChanged, this, &CaptionStylePicker::refresh);
    // Must come last: it reaches into the tiles, sections and labels created above.
    refresh();
}

// Asks for the styles whenever the picker is shown. Until they are there, the catalogue shows its
// reading row; captionStylesChanged then leads to refresh().
void CaptionStylePicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_store.loadCaptionStyles();
}

// Another width can mean another number of columns and so of rows, which changes the height the
// list needs.
void CaptionStylePicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitCatalogueHeight();
}

void CaptionStylePicker::fitCatalogueHeight()
{
    auto *scroll = static_cast<QScrollArea *>(m_scroll);
    // The list's width less its scroll bar, which is always there: the room its rows are laid out in.
    const int room = width() - scroll->verticalScrollBar()->sizeHint().width() - 2 * scroll->frameWidth();
    // Before the first layout the width can be tiny or the room even negative; the floor of one
    // tile keeps the question to the layout meaningful.
    const int rows = m_catalogueLayout->heightForWidth(qMax(kTileLeast, room));
    // A catalogue of a row or two leaves no empty room under its tiles.
    const int height = std::min(kCatalogueHeight, rows + 2 * scroll->frameWidth());
    // Fixing the height sets off a new layout, which can lead back here through resizeEvent(), so
    // nothing is done once the value is right. The minimum is compared too, since a list that
    // merely happens to have this height is not yet fixed at it.
    if (scroll->height() != height || scroll->minimumHeight() != height)
        scroll->setFixedHeight(height);
}

// Puts the brand kit in the state mode() reads as perClip. The id has to be emptied because it is
// tested before the style, and the style has to be reset because a value such as "boxed" would
// otherwise turn up as an older look. Between those two edits such a value does read that way.
void CaptionStylePicker::leaveToTavo()
{
    m_brand.edit([](BrandKit &b) { b.captions.enabled = true; });
    m_brand.edit([](BrandKit &b) { b.captions.styleId = QString(); });
    m_brand.edit([](BrandKit &b) { b.captions.style = QStringLiteral("word_level"); });
    m_brand.edit([](BrandKit &b) { b.captions.uppercase = true; });
}

void CaptionStylePicker::pin(const QString &id)
{
    m_brand.edit([](BrandKit &b) { b.captions.enabled = true; });
    // The older style field is left alone: mode() looks at the id first, so the field has no say
    // while a style is pinned.
    m_brand.edit([&](BrandKit &b) { b.captions.styleId = id; });
}

void CaptionStylePicker::pinSomething()
{
    const Mode m = mode(m_brand.value());
    // The client already has one look, so clicking the tile again must not replace it. From the
    // other modes a style is chosen by pinChoice() and pinned.
    if (m == Mode::pinned || m == Mode::olderLook) {
        m_brand.edit([](BrandKit &b) { b.captions.enabled = true; });
        return;
    }
    const std::optional<Workspace> client = m_store.workspace();
    pin(pinChoice(m_store.clips(), m_store.learningReport(),
                  client ? std::optional<QString>(client->id) : std::nullopt, m_store.captionStyles()));
}

void CaptionStylePicker::chooseColour()
{
    auto *dialog = new QColorDialog(ASSColor::color(m_brand.value().captions.highlightColor), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    dialog->setWindowTitle(QStringLiteral("Other colour"));
    // open() returns at once, so the picker may be gone by the time a colour is chosen. The
    // guarded pointer is null in that case, and nothing is written.
    const QPointer<CaptionStylePicker> self(this);
    // One write, when the choice is accepted.
    connect(dialog, &QColorDialog::colorSelected, this, [self](const QColor &colour) {
        if (!self || !colour.isValid())
            return;
        const QString value = ASSColor::string(colour);
        self->m_brand.edit([&](BrandKit &b) { b.captions.highlightColor = value; });
    });
    dialog->open();
}

void CaptionStylePicker::refresh()
{
    const BrandKit &b = m_brand.value();
    const Mode m = mode(b);
    const QList<CaptionStyleInfo> &styles = m_store.captionStyles();
    // In the order of the tiles. A pinned style and an older look share the middle tile, as both
    // put one look on all clips.
    const QList<bool> selected{m == Mode::perClip, m == Mode::pinned || m == Mode::olderLook, m == Mode::noCaptions};
    for (int i = 0; i < 3; ++i) {
        m_modeTiles.at(i)->setSelected(selected.at(i));
        TileText::Content content = m_modeTexts.at(i)->content();
        content.selected = selected.at(i);
        if (i == 1)
            content.note = pinnedNote(b, styles);
        m_modeTexts.at(i)->setContent(content);
    }
    // Sections out of view are not refreshed. They cannot be shown stale, because a change of mode
    // passes through here and refreshes what it reveals.
    m_made->setVisible(m == Mode::perClip);
    m_catalogue->setVisible(m == Mode::pinned || m == Mode::olderLook);
    m_highlight->setVisible(m != Mode::noCaptions);
    if (m == Mode::perClip)
        refreshMade(b);
    if (m == Mode::pinned || m == Mode::olderLook)
        refreshCatalogue(b);
    if (m != Mode::noCaptions)
        refreshHighlight(b);
}

void CaptionStylePicker::refreshCatalogue(const BrandKit &b)
{
    const QList<CaptionStyleInfo> &styles = m_store.captionStyles();
    const std::optional<QString> explanation = catalogueExplanation(b, styles);
    m_explanation->setText(explanation.value_or(QString()));
    m_explanation->setVisible(explanation.has_value());
    m_reading->setVisible(styles.isEmpty());
    m_scroll->setVisible(!styles.isEmpty());

    const QList<CaptionStyleInfo> order = pinnedFirst(styles, b);
    QStringList ids;
    for (const CaptionStyleInfo &style : order)
        ids << style.id;
    // The ids are compared in order, so pinning another style usually rebuilds the grid to bring
    // it to the front. The highlight counts as well, since the tile faces are given that colour.
    // Other signals leave the existing tiles in place.
    if (ids != m_catalogueIds || m_catalogueHighlight != b.captions.highlightColor) {
        clearGrid(m_catalogueLayout);
        m_catalogueTiles.clear();
        m_catalogueIds = ids;
        m_catalogueHighlight = b.captions.highlightColor;
        const QColor highlight = ASSColor::color(b.captions.highlightColor);
        for (int i = 0; i < order.size(); ++i) {
            const CaptionStyleInfo &style = order.at(i);
            auto *label = new QWidget;
            auto *column = new QVBoxLayout(label);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(5);
            column->addWidget(new CaptionStyleTileFace(style, highlight, std::nullopt, 58, label));
            auto *name = new FittedLabel(style.name, Font::system(12, QFont::DemiBold), Foreground::Primary, label);
            column->addWidget(name);
            auto *tile = new ChoiceTile(label, 6);
            tile->setMinimumWidth(96);
            tile->setToolTip(style.description);
            tile->setAccessibleName(style.name);
            // The id is copied into the handler, because the sorted list it comes from ends with
            // this method.
            connect(tile, &QAbstractButton::clicked, this, [this, id = style.id] { pin(id); });
            m_catalogueLayout->addWidget(tile);
            m_catalogueTiles.insert(style.id, tile);
        }
    }
    // Selection is set outside the rebuild, so tiles that were kept are updated too. With an older
    // look no id is pinned, and no tile is selected.
    for (auto it = m_catalogueTiles.cbegin(); it != m_catalogueTiles.cend(); ++it)
        it.value()->setSelected(b.captions.styleId == it.key());
    // The number of tiles may have changed without any change of width, so resizeEvent() cannot be
    // relied on for this.
    fitCatalogueHeight();
}

void CaptionStylePicker::refreshMade(const BrandKit &b)
{
    const QList<CaptionStyleInfo> &styles = m_store.captionStyles();
    // The count is named once the styles are known, as in "from the 12 built styles"; before that
    // the sentence runs without a number.
    m_madeIntro->setText(QStringLiteral("tavo picks a style for each clip from the ") +
                         (styles.isEmpty() ? QStringLiteral("built") : QStringLiteral("%1 built").arg(styles.size())) +
                         QStringLiteral(" styles, judged on that clip's words and picture, and often makes a variant "
                                        "in a colour that stands out on that footage. It leans towards the captions "
                                        "in this client's references and, once clips are published, towards what "
                                        "got views."));
    const std::optional<Workspace> client = m_store.workspace();
    const QList<MadeLook> looks =
        madeLooks(m_store.clips(), m_store.learningReport(), client ? client->id : QString(), styles);
    m_madeGrid->setVisible(!looks.isEmpty());
    m_emptyLooks->setVisible(looks.isEmpty());
    m_emptyLooks->setText(styles.isEmpty()
                              ? QStringLiteral("Reading the styles…")
                              : QStringLiteral("None yet. Once clips are cut, the looks tavo made for them show here."));
    // The texts and visibility above are set before this return because they can change while the
    // looks do not: when the styles arrive for a client without clips, the looks stay empty but
    // the message must change.
    if (looks == m_shownLooks && m_madeHighlight == b.captions.highlightColor)
        return;
    m_shownLooks = looks;
    m_madeHighlight = b.captions.highlightColor;
    clearGrid(m_madeLayout);
    m_pinButtons.clear();
    m_madeKeys.clear();
    const QColor highlight = ASSColor::color(b.captions.highlightColor);
    for (int i = 0; i < looks.size(); ++i) {
        const MadeLook &look = looks.at(i);
        auto *tile = new QWidget(m_madeGrid);
        tile->setToolTip(look.style.description);
        tile->setMinimumWidth(96);
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(new CaptionStyleTileFace(look.style, highlight, look.lit, 58, tile));
        column->addWidget(new FittedLabel(look.style.name, Font::rowTitle(), Foreground::Primary, tile));
        column->addWidget(new FittedLabel(madeDetail(look), Font::withTabularDigits(Font::meta()),
                                          Foreground::Secondary, tile));
        auto *pinButton = linkButton(new QPushButton(QStringLiteral("Pin This Style"), tile));
        pinButton->setFont(Font::meta());
        pinButton->setAutoDefault(false);
        pinButton->setToolTip(QStringLiteral("Use ") + look.style.name + QStringLiteral(" on every clip from now on"));
        // The style is pinned, not the variant: the lit colour is not passed on, so two looks of
        // one style in different colours pin the same thing.
        connect(pinButton, &QPushButton::clicked, this, [this, id = look.style.id] { pin(id); });
        column->addWidget(pinButton, 0, Qt::AlignLeading);
        m_madeLayout->addWidget(tile);
        m_pinButtons.insert(look.key, pinButton);
        m_madeKeys.append(look.key);
    }
}

void CaptionStylePicker::refreshHighlight(const BrandKit &b)
{
    // The stored text is turned into a colour and back, so that it is compared in the same written
    // form as the swatches.
    const QString current = ASSColor::string(ASSColor::color(b.captions.highlightColor));
    for (int i = 0; i < m_swatches.size(); ++i) {
        auto *swatch = static_cast<SwatchButton *>(m_swatches.at(i));
        // A colour that matches no swatch leaves them all without a ring, and then the last button
        // alone shows it.
        swatch->setCurrent(ASSColor::string(colorFromCss(swatches().at(i))) == current);
    }
    static_cast<SwatchButton *>(m_well)->setColour(ASSColor::color(b.captions.highlightColor));
    m_highlightNote->setText(mode(b) == Mode::perClip
                                 ? QStringLiteral("The client's colour. Styles that light a word in the client's "
                                                  "colour use it; tavo may pick another that reads better on a "
                                                  "clip's footage.")
                                 : QStringLiteral("The client's colour, used wherever the style lights a word in the "
                                                  "client's colour."));
}

} // namespace tavo
