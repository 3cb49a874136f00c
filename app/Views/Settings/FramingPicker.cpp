/*
 * Two rows of tiles edit a BrandKit: one sets its layout, the other the length and presence of the
 * headline. Clicks only edit the holder, and refresh reads the record back to set the selection,
 * the notes and the visibility of the on-screen picker. It runs on the holder's changed signal and
 * on the store's settingsChanged, since the layout note also depends on the engine settings.
 * refresh addresses tiles by position, so the order in which the constructor adds them matters.
 */
#include "FramingPicker.h"

#include "SettingsKit.h"
#include "Store/AppModel.h"
#include "Views/Client/OnScreenPicker.h"
#include "Views/Icons.h"
#include "Views/Kit/FieldLabel.h"
#include "Views/Kit/ThemedLabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace tavo {

// A small drawing of a vertical video for the layout tiles: one large figure filling the frame, or
// two small ones in a band across the middle. The fixed size must agree with the 34 by 60
// rectangle that paintEvent draws in.
FramingSketch::FramingSketch(bool fill, QWidget *parent) : QWidget(parent), m_fill(fill)
{
    setFixedSize(34, 60);
}

void FramingSketch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, 34, 60);
    QPainterPath shape;
    shape.addRoundedRect(r, 6, 6);
    p.setClipPath(shape);
    const QColor light(58, 66, 84), dark(35, 39, 47);
    const QColor figure(255, 255, 255, int(0.55 * 255));
    if (m_fill) {
        p.fillRect(r, light);
        // The 22 pixel figure starts at x 6, which leaves 6 pixels on either side of the 34, and
        // at y 22.
        Icons::paint(p, QRectF(6, 19 + 6 - 3, 22, 22), u"person.fill", figure);
    } else {
        p.fillRect(r, dark);
        // The 22 pixel band is centred in the 60: it runs from y 19 to 41. The icon is centred on
        // the band's middle, (17, 30), so its corner is at (11, 25).
        const QRectF band(0, (60 - 22) / 2.0, 34, 22);
        p.fillRect(band, light);
        Icons::paint(p, QRectF(band.center() - QPointF(6, 5), QSizeF(12, 10)), u"person.2.fill", figure);
    }
    // Clipping ends before the outline is drawn so the rounded clip does not cut into it. The
    // half-pixel inset keeps the one-pixel stroke inside the widget, and the radius shrinks by the
    // same half.
    p.setClipping(false);
    p.setPen(QPen(QColor(255, 255, 255, int(0.25 * 255)), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
}

// The "fit" case is tested first because it does not depend on vision. Settings that are not there
// yet are not taken as a lack of vision, so the text about following the speaker is shown until
// they report it as false.
QString FramingPicker::layoutNote(const QString &layout, const std::optional<EngineSettings> &settings)
{
    if (layout == u"fit")
        return QStringLiteral("The full picture sits in the middle of the vertical video, over a blurred copy of "
                              "itself.");
    if (settings && settings->vision == false)
        return QStringLiteral("Following the speaker needs tavo's vision helper, which is missing from this "
                              "build, so clips show the whole frame.");
    return QStringLiteral("tavo works out who the host and the guest are in each video and keeps the crop on a "
                          "face. A scoreboard or a name bar the show leaves on screen is kept underneath, larger "
                          "than it was; a slide or a screen recording is shown whole.");
}

QString FramingPicker::startDetail(const HookOptions &hook)
{
    // A length that is not finite or beyond whole numbers reads as the default, as any other odd value.
    const double seconds = hook.seconds;
    // Written as !(seconds > 0) so that NaN is caught along with zero and negatives. The upper
    // bound protects the cast below, as converting a double beyond the range of qint64 is
    // undefined. A length of 0 reads "First 4 seconds", which is what a click on "At the start"
    // would then store; 6.8 reads "First 6 seconds".
    if (!(seconds > 0) || !std::isfinite(seconds) || seconds >= double(std::numeric_limits<qint64>::max()))
        return QStringLiteral("First 4 seconds");
    return QStringLiteral("First %1 seconds").arg(qint64(std::trunc(seconds)));
}

FramingPicker::FramingPicker(AppModel &store, BrandKitHolder &brand, bool referencesHoldOnePerson, QWidget *parent)
    : QWidget(parent), m_store(store), m_brand(brand)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_layoutRow = new TileRow(this);
    // The order is fixed by refresh, which takes tile 0 as "fill" and tile 1 as "fit".
    const QList<std::tuple<bool, QString, QString, QString>> layouts{
        {true, QStringLiteral("Follow the speaker"), QStringLiteral("Fills the screen"), QStringLiteral("fill")},
        {false, QStringLiteral("Whole frame"), QStringLiteral("Nothing cropped"), QStringLiteral("fit")}};
    for (const auto &[fill, title, detail, value] : layouts) {
        auto *label = new QWidget;
        auto *column = new QVBoxLayout(label);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->setAlignment(Qt::AlignCenter);
        column->addWidget(new FramingSketch(fill, label), 0, Qt::AlignHCenter);
        column->addWidget(new TileText({title, detail, {}, {}, false}, label));
        auto *tile = new ChoiceTile(label, 10);
        tile->setAccessibleName(title);
        // The handler copies the value because this list is gone once the constructor returns,
        // while clicks come later.
        connect(tile, &QAbstractButton::clicked, this,
                [this, value = value] { m_brand.edit([&](BrandKit &b) { b.layout = value; }); });
        m_layoutRow->addTile(tile);
    }
    layout->addWidget(m_layoutRow);
    m_layoutNote = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, this);
    m_layoutNote->setWordWrap(true);
    layout->addWidget(m_layoutNote);
    m_onScreen = new OnScreenPicker(m_brand, referencesHoldOnePerson, this);
    layout->addWidget(m_onScreen);

    auto *headline = new QVBoxLayout;
    headline->setSpacing(8);
    headline->addWidget(new FieldLabel(QStringLiteral("Headline on the video"), this));
    m_headlineRow = new TileRow(this);
    m_startText = new TileText({QStringLiteral("At the start"), QString(), {}, {}, false});
    auto *start = new ChoiceTile(m_startText, 10);
    start->setAccessibleName(QStringLiteral("At the start"));
    connect(start, &QAbstractButton::clicked, this, [this] {
        // Turning the headline on keeps a positive length, so one of 6 seconds survives Off and
        // back. Only a length of 0 or less is replaced by 4, as after "Whole clip", which stores
        // 0.
        m_brand.edit([](BrandKit &b) { b.hook.enabled = true; });
        if (m_brand.value().hook.seconds <= 0)
            m_brand.edit([](BrandKit &b) { b.hook.seconds = 4; });
    });
    auto *whole = new ChoiceTile(new TileText({QStringLiteral("Whole clip"), QStringLiteral("Always on screen"), {}, {}, false}), 10);
    whole->setAccessibleName(QStringLiteral("Whole clip"));
    connect(whole, &QAbstractButton::clicked, this, [this] {
        m_brand.edit([](BrandKit &b) { b.hook.enabled = true; });
        // A length of 0 with the headline enabled is how the record says "whole clip"; refresh and
        // the start tile test for the same thing.
        m_brand.edit([](BrandKit &b) { b.hook.seconds = 0; });
    });
    auto *off = new ChoiceTile(new TileText({QStringLiteral("Off"), QStringLiteral("No headline"), {}, {}, false}), 10);
    off->setAccessibleName(QStringLiteral("Off"));
    // The length is left alone, so switching back to the start can use it again.
    connect(off, &QAbstractButton::clicked, this, [this] { m_brand.edit([](BrandKit &b) { b.hook.enabled = false; }); });
    m_headlineRow->addTile(start);
    m_headlineRow->addTile(whole);
    m_headlineRow->addTile(off);
    headline->addWidget(m_headlineRow);
    m_headlineNote = new ThemedLabel(
        QStringLiteral("tavo writes a few headlines for each clip and puts the strongest on it. Once the channel has "
                       "some results, a small share of clips test showing it longer or not at all, to learn what "
                       "gets more views."),
        Font::detail(), Foreground::Secondary, this);
    m_headlineNote->setWordWrap(true);
    headline->addWidget(m_headlineNote);
    layout->addLayout(headline);

    connect(&m_brand, &RecordHolderSignals::changed, this, &FramingPicker::refresh);
    connect(&m_store, &AppModel::settingsChanged, this, &FramingPicker::refresh);
    // Needs every tile and label above to exist, so it stays at the end of the constructor.
    refresh();
}

QList<ChoiceTile *> FramingPicker::layoutTiles() const
{
    return m_layoutRow->tiles();
}

QList<ChoiceTile *> FramingPicker::headlineTiles() const
{
    return m_headlineRow->tiles();
}

// Handed straight on to the on-screen picker; no copy is kept here and refresh does not use it.
void FramingPicker::setReferencesHoldOnePerson(bool holds)
{
    m_onScreen->setReferencesHoldOnePerson(holds);
}

void FramingPicker::refresh()
{
    const BrandKit &b = m_brand.value();
    const QList<ChoiceTile *> layouts = m_layoutRow->tiles();
    // A layout that is neither "fill" nor "fit" selects no tile and hides the on-screen picker.
    layouts.at(0)->setSelected(b.layout == u"fill");
    layouts.at(1)->setSelected(b.layout == u"fit");
    m_layoutNote->setText(layoutNote(b.layout, m_store.settings()));
    m_onScreen->setVisible(b.layout == u"fill");

    // The content is read, changed and set again so that the title stays and only the detail
    // follows the stored length.
    TileText::Content start = m_startText->content();
    start.detail = startDetail(b.hook);
    m_startText->setContent(start);
    const QList<ChoiceTile *> headline = m_headlineRow->tiles();
    // The sign of the length splits the enabled state between the first two tiles: 4 selects "At
    // the start" and 0 selects "Whole clip". When disabled, only "Off" is selected, whatever
    // length is stored.
    headline.at(0)->setSelected(b.hook.enabled && b.hook.seconds > 0);
    headline.at(1)->setSelected(b.hook.enabled && b.hook.seconds <= 0);
    headline.at(2)->setSelected(!b.hook.enabled);
    m_headlineNote->setVisible(b.hook.enabled);
}

} // namespace tavo
