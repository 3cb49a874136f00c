/*
 * Shows one channel's record as a card and turns edits on it into partial updates handed to the
 * store. Typed text goes through the static parsers, which return nothing when there is nothing to
 * send; a result is wrapped in a ChannelPatch for AppModel::update. The card never alters its own
 * record on an edit: a new one arrives through setChannel(), which replaces m_channel and runs
 * refresh() over the labels, tiles and stepper. The two text fields stay outside that path:
 * showEvent() fills them, and their modified flag tells unsent typing from text that may be
 * overwritten.
 */
#include "ChannelCard.h"

#include "AppModel.h"
#include "Common/LocaleFormat.h"
#include "Confirmation.h"
#include "Views/BrandButtonStyle.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/FieldLabel.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/Tag.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/FieldSurface.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavo {

namespace {

struct ChannelRole {
    const char *id;
    const char *title;
    const char *detail;
};

// The ids do double duty: a clicked tile sends its id as the patch's role, and refresh() compares
// the same id with the record's role to mark the chosen tile. A record whose role is not listed
// here leaves each tile unmarked.
const ChannelRole kRoles[] = {
    {"main", "Main", "The client's own channel"},
    {"clips", "Clips", "A channel just for clips"},
    {"test", "Test", "Try things before the main one"},
};

// The platform's symbol on the accent at 12 % in a 30-pixel rounded square.
class PlatformBadge : public QWidget {
public:
    // The symbol may come without a parent; the badge adopts it here, so it is deleted with the
    // badge.
    PlatformBadge(SymbolView *symbol, QWidget *parent) : QWidget(parent)
    {
        setFixedSize(30, 30);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        symbol->setParent(this);
        layout->addWidget(symbol, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, Palette::withOpacity(Palette::mark.resolved(this), 0.12));
    }
};

// Pieces between commas, trimmed of spaces and tabs only, the empty ones dropped.
QStringList pieces(const QString &typed)
{
    QStringList out;
    // The split drops a piece only when nothing at all stands between two commas. A piece of
    // blanks survives it and is trimmed to an empty string, so "a, ,b" gives "a", "" and "b".
    // Callers have to cope with the empty one: the time pattern rejects it, slotsProblem() skips
    // it and languagesToSend() removes it.
    for (const QString &raw : typed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        qsizetype from = 0;
        qsizetype to = raw.size();
        const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
        while (from < to && blank(raw.at(from)))
            ++from;
        while (to > from && blank(raw.at(to - 1)))
            --to;
        out.append(raw.mid(from, to - from));
    }
    return out;
}

QVBoxLayout *section(QWidget *parent, QVBoxLayout *into, const QString &label, int spacing)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(spacing);
    column->addWidget(new FieldLabel(label, parent));
    into->addLayout(column);
    return column;
}

} // namespace

std::optional<QStringList> ChannelCard::slotsToSend(const QString &typed, const QStringList &stored)
{
    // A time of day as typed: Qt's "$" would also match before a final line break, so the match is anchored
    // whole; "\d" stays ASCII.
    static const QRegularExpression time(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{1,2}:\\d{2}")));
    QStringList kept;
    for (const QString &piece : pieces(typed)) {
        if (time.match(piece).hasMatch())
            kept.append(piece);
    }
    // A field without one usable time sends nothing, so clearing it cannot wipe the stored times.
    // The comparison is by order and spelling: with "08:30", "19:00" stored, typing "19:00, 08:30"
    // counts as a change and is sent.
    if (kept.isEmpty() || kept == stored)
        return std::nullopt;
    return kept;
}

std::optional<QString> ChannelCard::slotsProblem(const QString &typed)
{
    static const QRegularExpression time(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\d{1,2}):(\\d{2})")));
    QStringList wrong;
    for (const QString &piece : pieces(typed)) {
        // Blanks after a trailing comma, as in "08:30, ", are no mistake to quote back.
        if (piece.isEmpty())
            continue;
        const QRegularExpressionMatch match = time.match(piece);
        // The pattern lets through at most two digits on each side, so toInt() can't fail or
        // overflow here. "23:59" passes, "24:00" and "12:60" match but are out of range, and "8:3"
        // fails the pattern for want of a second minute digit.
        if (!match.hasMatch() || match.captured(1).toInt() > 23 || match.captured(2).toInt() > 59)
            wrong.append(u'\u201C' + piece + u'\u201D');
    }
    if (wrong.isEmpty())
        return std::nullopt;
    // Commas join all but the last piece and "and" brings in the last: three wrong pieces read
    // “a”, “b” and “c”. A single one is taken as it is, since the joined form would start with a
    // bare "and".
    const QString list = wrong.size() == 1 ? wrong.first()
                                           : wrong.mid(0, wrong.size() - 1).join(QStringLiteral(", ")) +
                                                 QStringLiteral(" and ") + wrong.last();
    return list +
           (wrong.size() == 1 ? QStringLiteral(" isn't a time of day.")
                              : QStringLiteral(" aren't times of day.")) +
           QStringLiteral(" Type times like 08:30, 19:00.");
}

std::optional<QStringList> ChannelCard::languagesToSend(const QString &typed, const QStringList &stored)
{
    QStringList list = pieces(typed);
    // Clearing the field is a real change here, unlike for the times: the list comes out empty,
    // differs from a stored "English" and is returned as an empty list, not as nothing.
    list.removeAll(QString());
    if (list == stored)
        return std::nullopt;
    return list;
}

QString ChannelCard::countries(const QList<Channel::Share> &shares)
{
    // Sorting works on a copy, and being stable it keeps equal shares in the record's order, so
    // the line doesn't reshuffle between refreshes.
    QList<Channel::Share> sorted = shares;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Channel::Share &a, const Channel::Share &b) { return a.share > b.share; });
    QStringList parts;
    // The cut to three comes before the check for a region, so a share without one uses up a
    // place: 0.5 with no region, 0.3, 0.1 and 0.05 give two entries, 30 % and 10 %.
    for (const Channel::Share &share : sorted.mid(0, 3)) {
        if (!share.country)
            continue;
        // Halves round away from zero: 0.125 reads 13 %, 0.005 reads 1 %.
        const double percent = std::round(share.share * 100);
        parts.append(LocaleFormat::regionName(*share.country) + u' ' + QString::number(percent, 'f', 0) +
                     u'%');
    }
    return parts.join(QStringLiteral(" · "));
}

QString ChannelCard::platformName(const QString &platform)
{
    if (platform == u"instagram")
        return QStringLiteral("Instagram");
    if (platform == u"tiktok")
        return QStringLiteral("TikTok");
    // Any other id lands here, an empty or unknown one included; platformSymbol() falls through in
    // the same way, so a new platform needs a branch in both.
    return QStringLiteral("YouTube");
}

QString ChannelCard::platformSymbol(const QString &platform)
{
    if (platform == u"instagram")
        return QStringLiteral("camera");
    if (platform == u"tiktok")
        return QStringLiteral("music.note");
    return QStringLiteral("play.rectangle");
}

QString ChannelCard::detailLine(const Channel &channel)
{
    QStringList parts;
    if (channel.handle)
        parts.append(*channel.handle);
    parts.append(platformName(channel.platform));
    // A count of zero is left out rather than shown as "0 posted". With a handle "@a" on YouTube
    // and 12 posts the line reads "@a · YouTube · 12 posted".
    if (channel.published >= 1)
        parts.append(QString::number(channel.published) + QStringLiteral(" posted"));
    return parts.join(QStringLiteral(" · "));
}

ChannelCard::ChannelCard(AppModel &store, const Channel &channel, QWidget *parent)
    : QWidget(parent), m_store(store), m_channel(channel)
{
    setObjectName(QStringLiteral("channelCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    // Made without a parent because PlatformBadge takes it over; the member pointer stays valid as
    // long as the badge, which is this card's child.
    m_symbol = new SymbolView(platformSymbol(channel.platform), 15, Palette::markText);
    m_symbol->setWeight(QFont::Medium);
    header->addWidget(new PlatformBadge(m_symbol, this), 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_title = new ThemedLabel(QString(), Font::rowTitle(), Foreground::Primary, this);
    m_detail = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, this);
    names->addWidget(m_title);
    names->addWidget(m_detail);
    header->addLayout(names, 1);
    m_signedOut = new Tag(QStringLiteral("Signed out"), Palette::stop, this);
    header->addWidget(m_signedOut, 0, Qt::AlignVCenter);
    m_signInAgain = prominentButton(new QPushButton(QStringLiteral("Sign In Again"), this));
    m_signInAgain->setAutoDefault(false);
    setControlSize(m_signInAgain, ControlSize::Small);
    // The handlers read m_channel when they run, not when they are connected, so they act on the
    // newest record given to setChannel().
    connect(m_signInAgain, &QPushButton::clicked, this,
            [this] { m_store.connectChannel(m_channel.platform); });
    header->addWidget(m_signInAgain, 0, Qt::AlignVCenter);
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("more"));
    m_menuButton->setIcon(Icons::icon(u"ellipsis.circle", Foreground::Secondary));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setToolTip(QStringLiteral("More"));
    m_menuButton->setAccessibleName(QStringLiteral("More"));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_menu = new QMenu(m_menuButton);
    m_menuButton->setMenu(m_menu);
    header->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Role: a tile sends its role, also the one already chosen.
    QVBoxLayout *role = section(this, column, QStringLiteral("What it's for"), 8);
    m_roles = new TileRow(this);
    for (const ChannelRole &r : kRoles) {
        auto *tile = new ChoiceTile(new TileText({QString::fromUtf8(r.title), QString::fromUtf8(r.detail),
                                                  std::nullopt, std::nullopt, false}),
                                    10);
        const QString id = QString::fromUtf8(r.id);
        // refresh() finds the chosen tile by this name, so it must stay the bare role id.
        tile->setObjectName(id);
        // The handler leaves the tiles' marks alone; they are set in refresh() from the record's
        // role.
        connect(tile, &ChoiceTile::clicked, this, [this, id] {
            ChannelPatch patch;
            patch.role = id;
            m_store.update(m_channel, patch);
        });
        m_roles->addTile(tile);
    }
    role->addWidget(m_roles);

    // Posting times, the channel's zone and posts a day.
    QVBoxLayout *posting = section(this, column, QStringLiteral("Posts at"), 8);
    auto *postingRow = new QHBoxLayout;
    postingRow->setSpacing(8);
    m_slots = fieldSurface(new QLineEdit(this));
    m_slots->setObjectName(QStringLiteral("slots"));
    m_slots->setPlaceholderText(QStringLiteral("08:30, 19:00"));
    m_slots->setFont(Font::withTabularDigits(Font::bodyText()));
    m_slots->setMaximumWidth(200);
    // On Return the line edit emits returnPressed before editingFinished, so the usable times are
    // sent first and the error line is worked out after. "08:30, noon" sends 08:30 and then names
    // “noon”. Leaving by Tab or a click runs the check without sending.
    connect(m_slots, &QLineEdit::returnPressed, this, &ChannelCard::saveSlots);
    // Leaving the field, by Return, Tab or a click elsewhere, says what in it is no time; mending it puts
    // the line away at once.
    connect(m_slots, &QLineEdit::editingFinished, this, [this] { refreshSlotsError(false); });
    connect(m_slots, &QLineEdit::textEdited, this, [this] { refreshSlotsError(true); });
    postingRow->addWidget(m_slots, 1);
    m_timezone = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, this);
    postingRow->addWidget(m_timezone);
    m_perDay = new QSpinBox(this);
    m_perDay->setObjectName(QStringLiteral("perDay"));
    // A new spin box holds 0, so this moves it to 1 and emits valueChanged. It has to come before
    // the connection below, or building the card would send a count.
    m_perDay->setRange(1, 6);
    m_perDay->setSuffix(QStringLiteral(" a day"));
    // Without this each typed digit would emit valueChanged, and the handler would put the stored
    // count back in the middle of typing.
    m_perDay->setKeyboardTracking(false);
    m_perDay->setFont(Font::withTabularDigits(Font::bodyText()));
    // The stepper counts from the record: a step sends the record's count plus or minus one (a typed count
    // as typed), and the shown count stays the record's until the engine's answer replaces it.
    connect(m_perDay, &QSpinBox::valueChanged, this, [this](int value) {
        const int stored = int(m_channel.schedule.perDay);
        {
            // With 3 stored, a step up arrives as 4: the box goes back to 3 and 4 is sent. The
            // blocker keeps that step back from entering this handler again, and its scope ends
            // before the store is called.
            const QSignalBlocker quiet(m_perDay);
            m_perDay->setValue(stored);
        }
        if (value == stored)
            return;
        ChannelPatch patch;
        patch.schedule = ChannelPatch::Schedule{std::nullopt, std::nullopt, qint64(std::clamp(value, 1, 6))};
        m_store.update(m_channel, patch);
    });
    postingRow->addWidget(m_perDay);
    postingRow->addStretch(1);
    posting->addLayout(postingRow);
    m_slotsError = new ThemedLabel(QString(), Font::detail(), Foreground(Palette::stop), this);
    m_slotsError->setObjectName(QStringLiteral("slotsError"));
    // The line quotes what was typed, so markup in the field must show as characters and not be
    // rendered.
    m_slotsError->setTextFormat(Qt::PlainText);
    m_slotsError->setWordWrap(true);
    // Hidden explicitly because refreshSlotsError() asks isHidden(), which reports this flag and
    // not whether the card is on screen.
    m_slotsError->hide();
    posting->addWidget(m_slotsError);

    // Audience.
    QVBoxLayout *audience = section(this, column, QStringLiteral("Audience"), 8);
    m_languages = fieldSurface(new QLineEdit(this));
    m_languages->setObjectName(QStringLiteral("languages"));
    m_languages->setPlaceholderText(QStringLiteral("Languages, like English, Hindi"));
    m_languages->setMaximumWidth(260);
    connect(m_languages, &QLineEdit::returnPressed, this, &ChannelCard::saveLanguages);
    audience->addWidget(m_languages);
    m_countries = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, this);
    m_countries->setWordWrap(true);
    audience->addWidget(m_countries);

    refresh();
}

QList<ChoiceTile *> ChannelCard::roleTiles() const
{
    return m_roles->tiles();
}

void ChannelCard::setChannel(const Channel &channel)
{
    // An unchanged record stops here, which spares relabelling and rebuilding the menu on
    // snapshots that don't concern this channel.
    if (channel == m_channel)
        return;
    m_channel = channel;
    refresh();
}

void ChannelCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // the card was not newly shown by the program, so the fields stay as they are.
    if (event->spontaneous())
        return;
    // The fields are filled as the card comes on screen, and only then: a later record leaves typed text be.
    // Text typed and not sent yet stays too, when the card shows again (its page back after an engine
    // restart).
    if (!m_slots->isModified())
        m_slots->setText(m_channel.schedule.slots.join(QStringLiteral(", ")));
    if (!m_languages->isModified())
        m_languages->setText(m_channel.audience.languages.join(QStringLiteral(", ")));
}

void ChannelCard::refresh()
{
    const Channel &c = m_channel;
    m_symbol->setSymbol(platformSymbol(c.platform));
    m_title->setText(c.title);
    m_detail->setText(detailLine(c));
    // A lost sign-in swaps the menu for the tag and the sign-in button, so the menu's actions
    // can't be reached until a record with another status arrives.
    const bool reconnect = c.status == u"reconnect";
    m_signedOut->setVisible(reconnect);
    m_signInAgain->setVisible(reconnect);
    m_menuButton->setVisible(!reconnect);
    rebuildMenu();
    for (ChoiceTile *tile : m_roles->tiles())
        tile->setSelected(tile->objectName() == c.role);
    // Zone ids use underscores for spaces: "America/New_York" is shown as "America/New York". The
    // change is made on a copy, so the record keeps the real id.
    m_timezone->setText(QString(c.schedule.timezone).replace(u'_', u' '));
    {
        // A record outside the stepper's range makes the blocker necessary: 9 is shown as 6, and
        // an unblocked valueChanged(6) would differ from the stored 9 and be sent as if the user
        // had chosen it. Clamping in 64 bits before the cast keeps a large count from being cut to
        // a wrong int.
        const QSignalBlocker quiet(m_perDay);
        m_perDay->setValue(int(std::clamp<qint64>(c.schedule.perDay, 1, 6)));
    }
    if (!c.audience.countries.isEmpty())
        m_countries->setText(countries(c.audience.countries));
    else if (c.analytics)
        m_countries->setText(QStringLiteral("Where the viewers are shows up after the first posts."));
    else
        m_countries->setText(QStringLiteral("This sign-in can't read the channel's statistics."));
}

void ChannelCard::rebuildMenu()
{
    // refresh() runs this for each changed record; without the clear the actions would pile up.
    m_menu->clear();
    if (m_channel.platform == u"youtube") {
        m_menu->addAction(QStringLiteral("Read What It Has Posted"), this,
                          [this] { m_store.importHistory(m_channel); });
        m_menu->addSeparator();
    }
    m_menu->addAction(QStringLiteral("Disconnect…"), this, &ChannelCard::confirmForget);
}

void ChannelCard::confirmForget()
{
    // The answer can come after the card is gone, since the pane removes cards whose channel has
    // left the list. The guarded pointer is then null and the answer does nothing.
    const QPointer<ChannelCard> self(this);
    askToConfirm(
        this, QStringLiteral("Disconnect ") + m_channel.title + u'?',
        QStringLiteral("tavo forgets the sign-in and takes anything scheduled on it off the calendar."),
        QStringLiteral("Disconnect"), [self] {
            if (self)
                self->m_store.forget(self->m_channel);
        });
}

void ChannelCard::saveSlots()
{
    // When nothing is to be sent, the text and its modified flag stay, so the typing also survives
    // the next show.
    if (const auto list = slotsToSend(m_slots->text(), m_channel.schedule.slots)) {
        ChannelPatch patch;
        patch.schedule = ChannelPatch::Schedule{*list, std::nullopt, std::nullopt};
        m_store.update(m_channel, patch);
        m_slots->setModified(false); // sent: the card shows the engine's times when it comes again
    }
}

void ChannelCard::refreshSlotsError(bool typing)
{
    const std::optional<QString> problem = slotsProblem(m_slots->text());
    if (!problem) {
        m_slotsError->hide();
        return;
    }
    // Typing never brings the line up, but a line already up follows the text: changing “25:99” to
    // “25:9” rewrites the quote, and reaching "15:59" hides it.
    if (typing && m_slotsError->isHidden())
        return;
    m_slotsError->setText(*problem);
    m_slotsError->show();
}

void ChannelCard::saveLanguages()
{
    // Return on an emptied field gets through here and sends an empty list, which clears the
    // stored languages.
    if (const auto list = languagesToSend(m_languages->text(), m_channel.audience.languages)) {
        ChannelPatch patch;
        patch.audience = ChannelPatch::Audience{*list};
        m_store.update(m_channel, patch);
        m_languages->setModified(false);
    }
}

void ChannelCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Children paint after their parent, so the surface lies beneath the labels and fields.
    paintSurface(painter, QRectF(rect()), 12, Palette::card, this);
}

} // namespace tavo
