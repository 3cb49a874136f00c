/*
 * Lets the user choose whom the framing follows by clicking tiles, and keeps the choice in the
 * shared brand kit rather than in the widget. A click goes through pick() into the holder, whose
 * changed signal runs refresh(). That derives the choice again from the stored fields and updates
 * selection, titles and notes, so a change made elsewhere through the same holder shows too.
 */
#include "OnScreenPicker.h"

#include "Common/LocaleFormat.h"
#include "Views/Kit/FieldLabel.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/SettingsKit.h"

#include <QVBoxLayout>

namespace tavo {

namespace {

// pick() stores these words in keepOn and choice() recognises them there. They must stay lower
// case, because choice() lower-cases the stored names before comparing.
const QString kGuest = QStringLiteral("the guest");
const QString kHost = QStringLiteral("the host");

} // namespace

OnScreenPicker::Choice OnScreenPicker::choice(const BrandKit &brand)
{
    QStringList keep;
    for (const QString &name : brand.keepOn.value_or(QList<QString>{}))
        keep << name.toLower();
    // The whole list has to match: "The Guest" alone is the guest tile, while the guest together
    // with the host counts as named.
    if (keep == QStringList{kGuest})
        return Choice::guest;
    if (keep == QStringList{kHost})
        return Choice::host;
    if (!keep.isEmpty())
        return Choice::named;
    // The speakers field matters only once the keep list is empty. Anything but "main" reads as
    // automatic.
    return brand.speakers == QStringLiteral("main") ? Choice::main : Choice::automatic;
}

QString OnScreenPicker::namedTitle(const BrandKit &brand)
{
    return LocaleFormat::andList(brand.keepOn.value_or(QList<QString>{}));
}

OnScreenPicker::OnScreenPicker(BrandKitHolder &brand, bool referencesHoldOnePerson, QWidget *parent)
    : QWidget(parent), m_brand(brand), m_holdsOnePerson(referencesHoldOnePerson)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new FieldLabel(QStringLiteral("Who stays on screen"), this));
    m_row = new TileRow(this);
    // refresh() finds these tiles by position, so its own list must follow the same order.
    const QList<std::pair<Choice, QString>> fixed{{Choice::automatic, QStringLiteral("tavo decides")},
                                                  {Choice::main, QStringLiteral("Host and guest")},
                                                  {Choice::guest, QStringLiteral("The guest")},
                                                  {Choice::host, QStringLiteral("The host")}};
    for (const auto &[which, title] : fixed) {
        auto *text = new TileText({title, {}, {}, {}, false});
        if (which == Choice::automatic)
            m_autoText = text;
        auto *tile = new ChoiceTile(text, 10);
        tile->setAccessibleName(title);
        // The choice is copied into the handler, since the list it comes from is gone by the time
        // of a click.
        connect(tile, &QAbstractButton::clicked, this, [this, which = which] { pick(which); });
        m_fixed.append(tile);
        m_row->addTile(tile);
    }
    m_namedText = new TileText({QString(), {}, QStringLiteral("As a brief or an edit asked"), {}, true});
    // This tile reports names set elsewhere and gets no click handler.
    m_named = new ChoiceTile(m_namedText, 10);
    m_row->addTile(m_named);
    layout->addWidget(m_row);
    m_note = new ThemedLabel(QStringLiteral("Anyone else is shown only while they hold the floor, never for a "
                                            "quick \u201Cyeah\u201D."),
                             Font::detail(), Foreground::Secondary, this);
    m_note->setWordWrap(true);
    layout->addWidget(m_note);
    connect(&m_brand, &RecordHolderSignals::changed, this, &OnScreenPicker::refresh);
    // Sets the first state. It touches every tile and the note, so it has to come after they are
    // all built.
    refresh();
}

void OnScreenPicker::setReferencesHoldOnePerson(bool holds)
{
    m_holdsOnePerson = holds;
    refresh();
}

QList<ChoiceTile *> OnScreenPicker::tiles() const
{
    QList<ChoiceTile *> list = m_fixed;
    // isHidden() asks about the tile's own flag; isVisible() would also be false while the window
    // is not yet shown.
    if (!m_named->isHidden())
        list.append(m_named);
    return list;
}

void OnScreenPicker::pick(Choice which)
{
    // Two writes, one field each: who is followed, then the list of whom to keep.
    switch (which) {
    case Choice::automatic:
    case Choice::main: {
        const QString speakers = which == Choice::main ? QStringLiteral("main") : QStringLiteral("auto");
        m_brand.edit([&](BrandKit &b) { b.speakers = speakers; });
        // The list must be emptied as well, because a name left in it would outweigh speakers in
        // choice().
        m_brand.edit([](BrandKit &b) { b.keepOn = QList<QString>{}; });
        break;
    }
    case Choice::guest:
    case Choice::host: {
        const QString keep = which == Choice::guest ? kGuest : kHost;
        // Resetting speakers keeps an earlier "main" from coming back once the list is emptied.
        m_brand.edit([](BrandKit &b) { b.speakers = QStringLiteral("auto"); });
        m_brand.edit([&](BrandKit &b) { b.keepOn = QList<QString>{keep}; });
        break;
    }
    case Choice::named:
        break;
    }
}

void OnScreenPicker::refresh()
{
    const BrandKit &b = m_brand.value();
    const Choice current = choice(b);
    const QList<Choice> order{Choice::automatic, Choice::main, Choice::guest, Choice::host};
    for (int i = 0; i < m_fixed.size(); ++i) {
        const bool on = order.at(i) == current;
        m_fixed.at(i)->setSelected(on);
        static_cast<TileText *>(m_fixed.at(i)->label())->setSelected(on);
    }
    TileText::Content autoContent = m_autoText->content();
    autoContent.note = m_holdsOnePerson ? QStringLiteral("The guest, like the references")
                                        : QStringLiteral("Whoever is talking");
    m_autoText->setContent(autoContent);
    const bool named = current == Choice::named;
    m_named->setVisible(named);
    m_named->setSelected(named);
    // The title is renewed only while the tile shows; hidden, it keeps its last names.
    if (named) {
        TileText::Content content = m_namedText->content();
        content.title = namedTitle(b);
        m_namedText->setContent(content);
        m_named->setAccessibleName(content.title);
    }
    m_note->setVisible(current != Choice::automatic);
}

} // namespace tavo
