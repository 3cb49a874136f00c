/*
 * Lets the user pick how the current client's channel is watched, and set the limits that go with
 * it. A click on a tile or a new number in a stepper is written to `Watch` under the id of the
 * client that is current at that moment; the block keeps no copy of the settings. What it shows
 * comes back through `refresh`, which reads mode, numbers and channels anew when `Watch` or the
 * store reports a change. The click handler therefore just writes the mode, and marking the chosen
 * tile is left to `refresh`.
 */
#include "WatchBlock.h"

#include "AppModel.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavo {

namespace {

struct WatchChoice {
    Watch::Autopilot mode;
    const char *title;
    const char *note;
    const char *symbol;
};

// The tiles are added in this order.
const WatchChoice kChoices[] = {
    {Watch::Autopilot::Off, "Off", "Nothing happens on its own.", "pause.circle"},
    {Watch::Autopilot::Watch, "Tell me", "A new episode shows up here to start.", "bell"},
    {Watch::Autopilot::Full, "Cut it", "A new episode is cut, then waits for your review.", "wand.and.stars"},
};

// The limits passed in here appear again as clamps in `refresh`; a changed range has to be changed
// in both places.
QSpinBox *stepper(int min, int max, int step, const QString &prefix, const QString &suffix, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setRange(min, max);
    spin->setSingleStep(step);
    spin->setPrefix(prefix);
    spin->setSuffix(suffix);
    // A typed number arrives once, on Return or when the field is left.
    spin->setKeyboardTracking(false);
    spin->setFont(Font::withTabularDigits(Font::bodyText()));
    spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return spin;
}

} // namespace

// The first match in list order wins. With a clips channel first, an inactive main channel second
// and an active main channel third, the third is named. An empty list, or one without a match,
// gives the request to connect a channel.
QString WatchBlock::lastLooked(const QList<Channel> &channels)
{
    for (const Channel &channel : channels) {
        if (channel.status == u"active" && channel.role != u"clips")
            return QStringLiteral("Watching ") + channel.title +
                   QStringLiteral(". tavo looks while the app is open.");
    }
    return QStringLiteral("Connect the client's main channel to watch it.");
}

WatchBlock::WatchBlock(AppModel &store, Watch &watch, QWidget *parent)
    : QWidget(parent), m_store(store), m_watch(watch)
{
    setObjectName(QStringLiteral("watchBlock"));
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_tiles = new TileRow(content);
    for (const WatchChoice &choice : kChoices) {
        auto *tile = new ChoiceTile(
            new TileText({QString::fromUtf8(choice.title), std::nullopt, QString::fromUtf8(choice.note),
                          QString::fromUtf8(choice.symbol), false}),
            10);
        // The object name is the tile's key: `refresh` compares it with the stored mode to find
        // the tile to mark.
        tile->setObjectName(Watch::rawValue(choice.mode));
        const Watch::Autopilot mode = choice.mode;
        // The client is looked up at the click, not when the tile is built, because another client
        // can become current while the block lives. Without a client the click writes nothing.
        connect(tile, &ChoiceTile::clicked, this, [this, mode] {
            if (const auto id = clientId())
                m_watch.setAutopilot(mode, *id);
        });
        m_tiles->addTile(tile);
    }
    column->addWidget(m_tiles);

    // Both steppers and the line share this box, so one call hides them together when the mode is
    // Off.
    m_details = new QWidget(content);
    auto *row = new QHBoxLayout(m_details);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    m_minutes =
        stepper(5, 180, 5, QStringLiteral("Skip anything under "), QStringLiteral(" minutes"), m_details);
    m_minutes->setObjectName(QStringLiteral("minutes"));
    m_hours = stepper(1, 24, 1, QStringLiteral("Look every "), QStringLiteral(" hours"), m_details);
    m_hours->setObjectName(QStringLiteral("hours"));
    m_line = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, m_details);
    m_line->setWordWrap(true);
    row->addWidget(m_minutes);
    row->addWidget(m_hours);
    row->addWidget(m_line, 1);
    column->addWidget(m_details);
    // Filling the steppers is done with signals blocked: only a step or a typed number writes.
    connect(m_minutes, &QSpinBox::valueChanged, this, [this](int minutes) {
        if (const auto id = clientId())
            m_watch.setMinimumMinutes(minutes, *id);
    });
    connect(m_hours, &QSpinBox::valueChanged, this, [this](int hours) {
        if (const auto id = clientId())
            m_watch.setEveryHours(hours, *id);
    });

    m_block =
        new SettingsBlock(QStringLiteral("Watch this channel for new episodes?"),
                          QStringLiteral("tavo looks at the client's main channel and can start the cut "
                                         "itself. Nothing is ever posted without you."),
                          content, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addWidget(m_block);

    connect(&m_watch, &Watch::changed, this, &WatchBlock::refresh);
    // The braced list works because the three signals have the same signature; one with other
    // parameters needs its own `connect`.
    for (auto signal :
         {&AppModel::workspacesChanged, &AppModel::workspaceIdChanged, &AppModel::allChannelsChanged})
        connect(&m_store, signal, this, &WatchBlock::refresh);
    refresh();
}

std::optional<QString> WatchBlock::clientId() const
{
    const std::optional<Workspace> client = m_store.workspace();
    return client ? std::optional(client->id) : std::nullopt;
}

QList<ChoiceTile *> WatchBlock::tiles() const
{
    return m_tiles->tiles();
}

// Without a client the block hides and the old values stay in the hidden widgets. They are filled
// anew by the first refresh that finds a client.
void WatchBlock::refresh()
{
    const std::optional<QString> id = clientId();
    setVisible(id.has_value());
    if (!id)
        return;
    const Watch::Autopilot mode = m_watch.autopilot(*id);
    for (ChoiceTile *tile : m_tiles->tiles()) {
        const bool selected = tile->objectName() == Watch::rawValue(mode);
        tile->setSelected(selected);
        // The cast relies on the constructor, which gives the tiles a `TileText` as their label.
        static_cast<TileText *>(tile->label())->setSelected(selected);
    }
    m_details->setVisible(mode != Watch::Autopilot::Off);
    {
        // The blockers last until the closing brace. Without them `setValue` would emit
        // `valueChanged` and store the clamped number: 240 stored minutes show as 180 here, but
        // remain 240 in `Watch` until the user changes the stepper.
        const QSignalBlocker quietMinutes(m_minutes);
        const QSignalBlocker quietHours(m_hours);
        // The clamp runs on 64 bits before the cast to `int`, so a very large stored number ends
        // at the upper limit instead of wrapping.
        m_minutes->setValue(int(std::clamp<qint64>(m_watch.minimumMinutes(*id), 5, 180)));
        m_hours->setValue(int(std::clamp<qint64>(m_watch.everyHours(*id), 1, 24)));
    }
    m_line->setText(lastLooked(m_store.channels()));
}

// Paints the rounded card behind the block; the 16-pixel margins of the outer layout keep the
// content clear of its edge.
void WatchBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), 12, Palette::card, this);
}

} // namespace tavo
