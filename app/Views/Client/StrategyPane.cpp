/*
 * Builds the strategy page as one scrolling column of titled blocks, and the audience form that
 * sits in it. The pane keeps no values of its own: it hands the client copy, or the strategy and
 * brand parts of it, to the child editors and lays them out. The audience form works on that copy
 * in two directions: an edit in a field is written through `ClientCopy::edit`, and the copy's
 * `changed` signal leads to `refresh`, which fills the fields again. The form holds the copy by
 * reference, so the copy must outlive it.
 */
#include "StrategyPane.h"

#include "BriefEditor.h"
#include "ClientCopy.h"
#include "PaneColumn.h"
#include "Views/Kit/FieldLabel.h"
#include "Views/Settings/ChipInput.h"
#include "Views/Settings/ClipAmountPicker.h"
#include "Views/Settings/FieldSurface.h"
#include "Views/Settings/MoreOptions.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Settings/TopicFields.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tavo {

namespace {

// Reading an audience the client does not have gives the empty one.
WorkspaceAudience audienceOf(const Workspace &client)
{
    return client.audience.value_or(WorkspaceAudience{});
}

} // namespace

// Builds the form, wires the fields to the copy and fills them. The line edits are connected
// through `textEdited`, which Qt emits for typing but not for `setText`, so filling them in
// `refresh` does not write back into the copy.
AudienceFields::AudienceFields(ClientCopy &copy, QWidget *parent) : QWidget(parent), m_copy(copy)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);

    m_niche = fieldSurface(new QLineEdit(this));
    m_niche->setPlaceholderText(QStringLiteral("Personal finance, founders, fitness"));
    m_who = fieldSurface(new QLineEdit(this));
    m_who->setPlaceholderText(QStringLiteral("Men 25–34 in Indian cities"));
    m_places = new ChipInput(QStringLiteral("India, United States, then Return"), this);
    m_languages = new ChipInput(QStringLiteral("English, Hindi, then Return"), this);
    // The position in this array is the grid row: Niche lands in row 0 and Languages in row 3. A
    // further field needs an entry here, a connection below and a line in `refresh`.
    const std::pair<const char *, QWidget *> rows[] = {
        {"Niche", m_niche}, {"Who", m_who}, {"Places", m_places}, {"Languages", m_languages}};
    int at = 0;
    for (const auto &[label, field] : rows) {
        grid->addWidget(new FieldLabel(QString::fromUtf8(label), this), at, 0,
                        Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(field, at, 1);
        ++at;
    }

    // Texts are kept as typed; every keystroke writes the whole audience.
    const auto write = [this](const std::function<void(WorkspaceAudience &)> &change) {
        // The audience is read from the client inside the edit, changed in one field and put back
        // whole. Typing a niche therefore carries the stored who, places and languages along
        // unchanged.
        m_copy.edit([&](Workspace &client) {
            WorkspaceAudience audience = audienceOf(client);
            change(audience);
            client.audience = audience;
        });
    };
    // The slots capture `write` by value because the local one ends with the constructor.
    connect(m_niche, &QLineEdit::textEdited, this,
            [write](const QString &text) { write([&](WorkspaceAudience &a) { a.niche = text; }); });
    connect(m_who, &QLineEdit::textEdited, this,
            [write](const QString &text) { write([&](WorkspaceAudience &a) { a.demo = text; }); });
    connect(m_places, &ChipInput::tokensEdited, this,
            [write](const QStringList &list) { write([&](WorkspaceAudience &a) { a.geos = list; }); });
    connect(m_languages, &ChipInput::tokensEdited, this,
            [write](const QStringList &list) { write([&](WorkspaceAudience &a) { a.languages = list; }); });
    connect(&m_copy, &ClientCopy::changed, this, &AudienceFields::refresh);
    // The signal covers later changes; this call shows what the copy holds already.
    refresh();
}

// A client without an audience reads as an empty one here, so moving to such a client clears the
// fields instead of leaving the former texts in them.
void AudienceFields::refresh()
{
    const WorkspaceAudience audience = audienceOf(m_copy.value());
    // Set only where it differs, so the text being typed keeps its cursor.
    if (m_niche->text() != audience.niche)
        m_niche->setText(audience.niche);
    if (m_who->text() != audience.demo)
        m_who->setText(audience.demo);
    m_places->setTokens(audience.geos);
    m_languages->setTokens(audience.languages);
}

StrategyPane::StrategyPane(AppModel &store, ClientCopy &copy, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("strategyPane"));
    const PaneColumn page = paneColumn(this, 32);
    QWidget *columnBox = page.box;
    QVBoxLayout *column = page.layout;

    // The brief and the topics share one box because a settings block takes a single content
    // widget.
    auto *about = new QWidget(columnBox);
    auto *aboutColumn = new QVBoxLayout(about);
    aboutColumn->setContentsMargins(0, 0, 0, 0);
    aboutColumn->setSpacing(12);
    m_brief = new BriefEditor(store, copy, about);
    aboutColumn->addWidget(m_brief);
    aboutColumn->addWidget(new TopicFields(copy.strategy(), about));
    column->addWidget(new SettingsBlock(
        QStringLiteral("What should the clips be about?"),
        QStringLiteral(
            "tavo picks the moments that fit this. Leave it empty to get the strongest moments on any "
            "topic."),
        about, columnBox));
    column->addWidget(new SettingsBlock(QStringLiteral("How many, and how long?"), std::nullopt,
                                        new ClipAmountPicker(copy.strategy()), columnBox));
    m_audience = new AudienceFields(copy);
    column->addWidget(
        new SettingsBlock(QStringLiteral("Who are they for?"),
                          QStringLiteral("tavo reads this when it picks moments and writes headlines, "
                                         "and compares results with similar audiences."),
                          m_audience, columnBox));
    // The options get both parts of the copy, and `Showing::strategy` picks the half that belongs
    // on this page.
    m_more = new MoreOptions(copy.strategy(), copy.brand(), MoreOptions::Showing::strategy, columnBox);
    column->addWidget(m_more);
    // The stretch takes the spare height, so the blocks stay together at the top when the window
    // is taller than the column.
    column->addStretch(1);
    // The canvas goes in once its column is filled; the scroll area owns it from here on.
    setWidget(page.canvas);
}

} // namespace tavo
