/*
 * Shows a client's reference clips in a form: an entry row takes a link or file path with a label,
 * and below it stand a row for each reference and sentences on how the references shape the clips.
 * Adding and removing go to the store as requests; the store's signals then bring refresh() or
 * refreshEntry(), which draw from its present state. live() chooses which copy of the workspace is
 * drawn. The wording comes from functions that take their data as arguments and touch no widget,
 * so the widget code places, styles and hides what they return.
 */
#include "ReferenceFields.h"

#include "AppModel.h"
#include "Common/LocaleFormat.h"
#include "Common/WebLink.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Root/Requests.h"
#include "Views/Root/Spinner.h"
#include "Views/Settings/FieldSurface.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace tavo {

namespace {

// Pairs the shape ids found in a reading with the words shared() puts before "moments". An id
// without an entry here is left out of the sentence, so a new shape stays unmentioned until it is
// added.
const QList<std::pair<QString, QString>> &shapeNames()
{
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("question_answer"), QStringLiteral("question-and-answer")},
        {QStringLiteral("story"), QStringLiteral("story")},
        {QStringLiteral("setup_punchline"), QStringLiteral("setup-and-punchline")},
        {QStringLiteral("hot_take"), QStringLiteral("hot-take")},
        {QStringLiteral("explainer"), QStringLiteral("explainer")},
        {QStringLiteral("exchange"), QStringLiteral("back-and-forth")},
    };
    return table;
}

const QList<std::pair<QString, QString>> &payoffNames()
{
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("host"), QStringLiteral("the host")},
        {QStringLiteral("guest"), QStringLiteral("the guest")},
        {QStringLiteral("speaker"), QStringLiteral("the speaker")},
        {QStringLiteral("both"), QStringLiteral("both people")},
    };
    return table;
}

// Goes through the table in order and returns the words of the first matching id. An unknown id
// gives nothing, which lets the caller drop the phrase instead of showing a raw id such as
// "hot_take".
std::optional<QString> lookUp(const QList<std::pair<QString, QString>> &table, const QString &key)
{
    for (const auto &[id, shown] : table) {
        if (id == key)
            return shown;
    }
    return std::nullopt;
}

// A measure the engine could not give as a number reads as a dash rather than "nan" or "inf".
QString figure(double value, int decimals)
{
    return std::isfinite(value) ? cFixed(value, decimals) : QStringLiteral("–");
}

// Qt guesses whether a tooltip is rich text, so a rule holding something like markup could be
// drawn as such. Converting it first escapes those characters, keeps the line breaks and lets long
// lines wrap. Empty text is passed as an empty string, because converting it would give an empty
// paragraph and so a blank tooltip.
void setPlainToolTip(QWidget *widget, const QString &plain)
{
    widget->setToolTip(plain.isEmpty() ? QString() : Qt::convertFromPlainText(plain, Qt::WhiteSpaceNormal));
}

} // namespace

QString ReferenceFields::measureLine(const ClipReference &reference)
{
    // Rounded before it is formatted, so that a half goes away from zero: 22.5 cuts read "23
    // changes a minute". A value that isn't finite passes through the rounding unchanged and still
    // ends as a dash.
    return figure(std::round(reference.cutsPerMinute), 0) + QStringLiteral(" changes a minute · ") +
           figure(reference.medianShotS, 1) + QStringLiteral("s shots");
}

// Picks the line under a measured reference, in order of precedence: what was taken from it, then
// the state of the reading. A reference not yet measured, or one with any other status, gets no
// line.
std::optional<ReferenceFields::Took> ReferenceFields::took(const ClipReference &reference)
{
    if (!reference.isMeasured())
        return std::nullopt;
    // A finished text wins over the status, so a reference being read again keeps showing what it
    // gave before. A reading with an empty text falls through to the status.
    if (reference.read && !reference.read->took.isEmpty())
        return Took{TookKind::took, QStringLiteral("What tavo took from it: ") + reference.read->took};
    if (reference.readStatus == u"reading")
        return Took{TookKind::reading, QStringLiteral("Watching it in full…")};
    if (reference.readStatus == u"failed")
        return Took{TookKind::failed,
                    QStringLiteral("tavo couldn't watch this one closely. It still counts for pacing.")};
    return std::nullopt;
}

// Builds one sentence from up to three parts, each left out when its data is missing or unknown.
// With 3 references read, the shape "story", the payoff "guest" and one rule it reads: "From the 3
// references read, tavo looks for story moments, ending on the guest landing the payoff, and
// follows 1 rule taken from them."
std::optional<QString> ReferenceFields::shared(const std::optional<ReferenceSynthesis> &read)
{
    if (!read || read->references < 1)
        return std::nullopt;
    QStringList names;
    // The first two shapes are taken before the lookup, so an unknown id among them isn't replaced
    // by the third.
    for (const QString &shape : read->shapes.mid(0, 2)) {
        if (const std::optional<QString> name = lookUp(shapeNames(), shape))
            names << *name;
    }
    QStringList parts;
    if (!names.isEmpty())
        parts << QStringLiteral("tavo looks for ") + LocaleFormat::andList(names) +
                     QStringLiteral(" moments");
    if (read->payoffBy) {
        if (const std::optional<QString> who = lookUp(payoffNames(), *read->payoffBy))
            parts << QStringLiteral("ending on ") + *who + QStringLiteral(" landing the payoff");
    }
    if (!read->rules.isEmpty())
        parts << QStringLiteral("and follows %1 rule%2 taken from them")
                     .arg(read->rules.size())
                     .arg(read->rules.size() == 1 ? QString() : QStringLiteral("s"));
    if (parts.isEmpty())
        return std::nullopt;
    const QString from = read->references == 1
                             ? QStringLiteral("the one reference read")
                             : QStringLiteral("the %1 references read").arg(read->references);
    return QStringLiteral("From ") + from + QStringLiteral(", ") + parts.join(QStringLiteral(", ")) + u'.';
}

QString ReferenceFields::summary(const Workspace &live)
{
    const qsizetype measured = live.measuredReferenceCount();
    // The references count once three are measured and the brand has a gap. With one measured this
    // asks for 2 more; with three or more but no gap it asks for 1, so the number never falls to
    // zero or below.
    if (!live.brand.referenceGap || measured < 3)
        return QStringLiteral("%1 more and your clips will be cut to these instead of the usual pacing.")
            .arg(measured < 3 ? 3 - measured : 1);
    if (const auto range = live.brand.referenceRange())
        return QStringLiteral("Your clips are cut to these: something changes every ") +
               cFixed(range->first, 1) + QStringLiteral(" to ") + cFixed(range->second, 1) +
               QStringLiteral(" seconds, on the ends of lines, rather than on a beat.");
    // Reached when there is a single gap but no range. The dereference relies on the first check,
    // which has already returned when the gap is missing.
    return QStringLiteral("Your clips are cut to these: something changes about every ") +
           cFixed(*live.brand.referenceGap, 1) + QStringLiteral(" seconds.");
}

// An empty list gives an empty string, which setPlainToolTip() turns into no tooltip.
QString ReferenceFields::rulesTip(const QList<QString> &rules)
{
    QStringList lines;
    for (const QString &rule : rules)
        lines << QStringLiteral("• ") + rule;
    return lines.join(u'\n');
}

std::optional<QString> ReferenceFields::linkProblem(const QString &link)
{
    // A clip on this computer is a source as good as a web link: the engine reads it from the disk.
    if (WebLink::isFilePath(link))
        return std::nullopt;
    return WebLink::problem(
        link, QStringLiteral("Paste a link to a clip, or the path of a clip on this computer."));
}

// `store` is held by reference and must outlive this widget. `edited` is called anew at each use,
// so it must stay callable and return the workspace as it stands then. The two refresh calls come
// last because they need all the widgets in place.
ReferenceFields::ReferenceFields(AppModel &store, std::function<Workspace()> edited, QWidget *parent)
    : QWidget(parent), m_store(store), m_edited(std::move(edited))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *entry = new QHBoxLayout;
    entry->setSpacing(8);
    m_link = fieldSurface(new QLineEdit(this));
    m_link->setPlaceholderText(QStringLiteral("Paste a link to a clip"));
    m_label = fieldSurface(new QLineEdit(this));
    m_label->setPlaceholderText(QStringLiteral("What for?"));
    // The link's prompt stays whole; the label's field gives up room first, down to its own prompt.
    m_link->setMinimumWidth(widthShowingPrompt(m_link));
    m_label->setMinimumWidth(widthShowingPrompt(m_label));
    m_label->setMaximumWidth(130);
    m_read = quietButton(new QPushButton(QStringLiteral("Read It"), this));
    m_read->setAutoDefault(false);
    setControlSize(m_read, ControlSize::Small);
    m_progress = new Spinner(16, this);
    entry->addWidget(m_link, 1);
    entry->addWidget(m_label);
    entry->addWidget(m_progress);
    entry->addWidget(m_read);
    column->addLayout(entry);
    m_linkError = new ThemedLabel({}, Font::detail(), Palette::stop, this);
    m_linkError->setObjectName(QStringLiteral("referenceLinkError"));
    m_linkError->setWordWrap(true);
    // Starts hidden, which refreshLinkError() reads as "no problem shown so far".
    m_linkError->hide();
    column->addWidget(m_linkError);

    m_list = new QWidget(this);
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    // The rows have a box and layout of their own, so a row's index in m_rows equals its place in
    // the order, whatever stands below.
    auto *rowsBox = new QWidget(m_list);
    m_rows = new QVBoxLayout(rowsBox);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    list->addWidget(rowsBox);
    m_shared = new ThemedLabel({}, Font::detail(), Foreground::Secondary, m_list);
    m_shared->setWordWrap(true);
    m_summary = new ThemedLabel({}, Font::detail(), Foreground::Secondary, m_list);
    m_summary->setWordWrap(true);
    list->addWidget(m_shared);
    list->addWidget(m_summary);
    column->addWidget(m_list);

    connect(m_link, &QLineEdit::returnPressed, this, &ReferenceFields::add);
    connect(m_label, &QLineEdit::returnPressed, this, &ReferenceFields::add);
    connect(m_read, &QPushButton::clicked, this, &ReferenceFields::add);
    // textChanged also fires when add() clears the field, so the button follows that too;
    // textEdited below fires for the user's edits alone.
    connect(m_link, &QLineEdit::textChanged, this, &ReferenceFields::refreshEntry);
    connect(m_link, &QLineEdit::textEdited, this, [this] { refreshLinkError(true); });
    connect(m_link, &QLineEdit::editingFinished, this, [this] { refreshLinkError(false); });
    connect(&m_store, &AppModel::measuringReferenceChanged, this, &ReferenceFields::refreshEntry);
    connect(&m_store, &AppModel::workspacesChanged, this, &ReferenceFields::refresh);
    connect(&m_store, &AppModel::workspaceIdChanged, this, &ReferenceFields::refresh);
    refreshEntry();
    refresh();
}

// Null for an unknown id. The pointer leads into m_byId, so don't keep it across a refresh(),
// which may add or erase entries.
const ReferenceFields::Row *ReferenceFields::row(const QString &id) const
{
    const auto it = m_byId.constFind(id);
    return it == m_byId.cend() ? nullptr : &*it;
}

// Prefers the store's copy when it is the same workspace as the edited one, so that results
// arriving there show up. When the store has none or another one selected, the edited copy is
// used.
Workspace ReferenceFields::live() const
{
    const Workspace edited = m_edited();
    if (const std::optional<Workspace> current = m_store.workspace(); current && current->id == edited.id)
        return *current;
    return edited;
}

// Enter in either field comes here as well as the button. Hiding or disabling the button doesn't
// stop Enter, so both conditions are checked again here.
void ReferenceFields::add()
{
    if (m_store.measuringReference())
        return; // one reference is measured at a time
    // Junk never reaches the engine; it stays where it was typed, so it can be mended.
    refreshLinkError(false);
    if (linkProblem(m_link->text()))
        return;
    // Both texts are read before the fields are cleared. The early returns above leave what was
    // typed in place.
    m_store.addReference(m_edited(), m_link->text(), m_label->text());
    m_link->clear();
    m_label->clear();
}

// While typing, a problem isn't raised for the first time, since a half-typed link is nearly
// always wrong; one already shown is updated and disappears once the link is mended. Leaving the
// field, pressing Enter or adding shows it at once.
void ReferenceFields::refreshLinkError(bool typing)
{
    const std::optional<QString> problem = linkProblem(m_link->text());
    // isHidden() tells the label's own state, where isVisible() would also be false whenever the
    // form around it is off screen.
    if (problem && typing && m_linkError->isHidden())
        return;
    m_linkError->setText(problem.value_or(QString()));
    m_linkError->setVisible(problem.has_value());
}

void ReferenceFields::refreshEntry()
{
    const bool measuring = m_store.measuringReference();
    m_progress->setVisible(measuring);
    m_read->setVisible(!measuring);
    m_read->setEnabled(Requests::hasLinkText(m_link->text()));
}

ReferenceFields::Row ReferenceFields::makeRow(const ClipReference &reference)
{
    Row row;
    // Has no parent yet: refresh() inserts it into m_rows, and the layout then makes it a child of
    // the rows' box.
    row.widget = new QWidget;
    auto *box = new QVBoxLayout(row.widget);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    row.title = new ThemedLabel({}, Font::rowTitle(), Foreground::Primary, row.widget);
    row.measure = new ClampedLabel({}, Font::detail(), Foreground::Secondary, 1, row.widget);
    row.remove = new QPushButton(row.widget);
    row.remove->setFlat(true);
    row.remove->setAutoDefault(false);
    row.remove->setIcon(Icons::icon(QStringLiteral("xmark"), Foreground::Tertiary));
    row.remove->setIconSize(QSize(9, 9));
    row.remove->setFixedSize(16, 16);
    row.remove->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    row.remove->setToolTip(QStringLiteral("Stop counting this one"));
    header->addWidget(row.title);
    header->addWidget(row.measure, 1);
    header->addWidget(row.remove);
    box->addLayout(header);
    row.took = new ClampedLabel({}, Font::detail(), Foreground::Secondary, 2, row.widget);
    box->addWidget(row.took);
    const QString id = reference.id;
    // Captures the id and not the reference, which may have changed since the row was made. The
    // click looks up the present record and does nothing if it is gone.
    connect(row.remove, &QPushButton::clicked, this, [this, id] {
        for (const ClipReference &r : live().references.value_or(QList<ClipReference>{})) {
            if (r.id == id) {
                m_store.removeReference(m_edited(), r);
                return;
            }
        }
    });
    return row;
}

// Rows are reused as a reference moves from one state to another, so each branch sets font, colour
// and text in full; anything left out would linger from the state before.
void ReferenceFields::fillRow(Row &row, const ClipReference &reference)
{
    row.title->setText(reference.displayLabel());
    row.remove->setAccessibleName(QStringLiteral("Remove ") + (reference.label.isEmpty()
                                                                   ? QStringLiteral("reference")
                                                                   : reference.label));
    if (reference.isMeasured()) {
        row.measure->setFont(Font::withTabularDigits(Font::detail()));
        row.measure->setForeground(Foreground::Secondary);
        row.measure->setText(measureLine(reference));
    } else {
        row.measure->setFont(Font::detail());
        row.measure->setForeground(Palette::stop);
        row.measure->setText(reference.note);
    }
    // The class name is needed: the variable being declared already hides the function of the same
    // name in its own initializer.
    const std::optional<Took> took = ReferenceFields::took(reference);
    row.took->setVisible(took.has_value());
    if (took) {
        const bool read = took->kind == TookKind::took;
        row.took->setFont(read ? Font::detail() : Font::meta());
        row.took->setForeground(read ? Foreground::Secondary : Foreground::Tertiary);
        row.took->setText(took->text);
        // The rules are read just for the kind that took() returns when a reading exists. The
        // other kinds pass an empty text, which clears a tooltip left from before.
        setPlainToolTip(row.took, read ? rulesTip(reference.read->rules) : QString());
    }
}

void ReferenceFields::refresh()
{
    const Workspace client = live();
    const QList<ClipReference> references = client.references.value_or(QList<ClipReference>{});

    // Rows are kept by id, so a snapshot that changes one reference leaves the others as they are.
    QStringList order;
    for (const ClipReference &reference : references) {
        // An id that comes twice gets one row, filled from its first occurrence.
        if (order.contains(reference.id))
            continue;
        order << reference.id;
        auto it = m_byId.find(reference.id);
        if (it == m_byId.end())
            it = m_byId.insert(reference.id, makeRow(reference));
        fillRow(*it, reference);
    }
    for (auto it = m_byId.begin(); it != m_byId.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        // The widget is handed over before the entry is erased, as the entry holds the pointer to
        // it; erase() then gives the next iterator to go on from.
        KeyedRemoval::remove(it->widget);
        it = m_byId.erase(it);
    }
    // A new row always changes the order, so this is also where it enters the layout. Going from
    // the front, the places before i are already right: from a, b, c to c, a, b, the first step
    // moves c to the top and the rest settle behind it. An unchanged order leaves the layout
    // alone.
    if (order != m_order) {
        for (int i = 0; i < order.size(); ++i) {
            QWidget *widget = m_byId.value(order.at(i)).widget;
            m_rows->removeWidget(widget);
            m_rows->insertWidget(i, widget);
        }
        m_order = order;
    }

    m_list->setVisible(!references.isEmpty());
    const std::optional<QString> line = shared(client.strategy.referencesRead);
    m_shared->setVisible(line.has_value());
    m_shared->setText(line.value_or(QString()));
    // A line exists only if shared() found a reading, so referencesRead holds a value whenever it
    // is dereferenced here.
    setPlainToolTip(m_shared, line ? rulesTip(client.strategy.referencesRead->rules) : QString());
    m_summary->setText(summary(client));
}

} // namespace tavo
