#include "VaultBrowser.h"

#include "AppModel.h"
#include "Common/NoteMarkdown.h"
#include "Engine/WorkPool.h"
#include "MarkdownBody.h"
#include "NoteLinks.h"
#include "SectionLabel.h"
#include "Views/Format.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/RelativeClock.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Kit/WrapRow.h"
#include "Views/Settings/FieldSurface.h"
#include "Views/Update/UpdateTexts.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace tavo {

namespace Vault {

namespace {

// The run of decimal digits from `from` with its leading zeros skipped but one kept: where its digits start,
// and `from` moved past it.
qsizetype digitRun(const QString &text, qsizetype &from)
{
    qsizetype start = from;
    while (from < text.size() && text.at(from).isDigit())
        ++from;
    while (from - start > 1 && text.at(start).digitValue() == 0)
        ++start;
    return start;
}

} // namespace

// The order of a file browser: digit runs by their value, the text between them by the collator, without
// case. The collator's own numeric mode is not used: it is lost where the locale is C.
int fileOrder(const QString &a, const QString &b, const QCollator &collator)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            // Compared where they are: a sort asks this thousands of times.
            const qsizetype x = digitRun(a, i);
            const qsizetype y = digitRun(b, j);
            if (i - x != j - y)
                return i - x < j - y ? -1 : 1;
            for (qsizetype k = 0; k < i - x; ++k) {
                const int dx = a.at(x + k).digitValue();
                const int dy = b.at(y + k).digitValue();
                if (dx != dy)
                    return dx < dy ? -1 : 1;
            }
            continue;
        }
        qsizetype ei = i;
        while (ei < a.size() && !a.at(ei).isDigit())
            ++ei;
        qsizetype ej = j;
        while (ej < b.size() && !b.at(ej).isDigit())
            ++ej;
        const int text = collator.compare(QStringView(a).mid(i, ei - i), QStringView(b).mid(j, ej - j));
        if (text != 0)
            return text;
        i = ei;
        j = ej;
    }
    const qsizetype left = (a.size() - i) - (b.size() - j);
    return left < 0 ? -1 : (left > 0 ? 1 : 0);
}

QList<Group> groups(const QList<KnowledgeIndex::Note> &notes, const QString &query)
{
    // Spaces and tabs only: line breaks are no white space a search field trims.
    qsizetype begin = 0;
    qsizetype end = query.size();
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (begin < end && blank(query.at(begin)))
        ++begin;
    while (end > begin && blank(query.at(end - 1)))
        --end;
    const QString wanted = query.mid(begin, end - begin);

    // Sorted as pointers, the notes copied once into their places: a vault is thousands of them.
    QList<std::pair<QString, std::vector<const KnowledgeIndex::Note *>>> found;
    for (const KnowledgeIndex::Note &note : notes) {
        if (!wanted.isEmpty() && !note.path.contains(wanted, Qt::CaseInsensitive) &&
            !note.summary.contains(wanted, Qt::CaseInsensitive))
            continue;
        const QString key =
            note.kind.isEmpty() ? QStringLiteral("notes") : QString(note.kind).replace(u'_', u' ');
        auto group = std::find_if(found.begin(), found.end(), [&](const auto &g) { return g.first == key; });
        if (group == found.end()) {
            found.append({key, {}});
            group = found.end() - 1;
        }
        group->second.push_back(&note);
    }
    // Keys by code point, not by UTF-16 unit: a key with a character beyond the BMP sorts after U+FFFF.
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return a.first.toUcs4() < b.first.toUcs4(); });
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<Group> out;
    out.reserve(found.size());
    for (auto &[key, group] : found) {
        std::stable_sort(group.begin(), group.end(), [&](const auto *a, const auto *b) {
            return fileOrder(a->path, b->path, collator) < 0;
        });
        Group sorted{key, {}};
        sorted.notes.reserve(qsizetype(group.size()));
        for (const KnowledgeIndex::Note *note : group)
            sorted.notes.append(*note);
        out.append(std::move(sorted));
    }
    return out;
}

QString locationLine(const std::optional<KnowledgeIndex> &index)
{
    if (!index)
        return QStringLiteral("Reading\u2026");
    if (!index->exists)
        return QStringLiteral("Not created yet");
    const QString home = QDir::homePath();
    if (index->path == home)
        return QStringLiteral("~");
    if (home != u"/" && index->path.startsWith(home + u'/'))
        return u'~' + index->path.mid(home.size());
    return index->path;
}

QString ageLine(std::optional<double> mtime, const QDateTime &now)
{
    // 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z: the time is judged as a double, before any conversion
    // to whole seconds, which would be undefined for a value beyond them.
    constexpr double kFirst = -62135596800.0;
    constexpr double kLast = 253402300799.0;
    if (!mtime || !std::isfinite(*mtime) || *mtime < kFirst || *mtime > kLast)
        return {};
    const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(std::floor(*mtime)), QTimeZone::utc());
    return Format::relative(at.toString(Qt::ISODate), now);
}

QString unreadLine(const NoteLinks::NoteFile &note)
{
    if (note.tooLarge)
        return QStringLiteral("This note is larger than tavo reads: it shows notes of up to %1.")
            .arg(UpdateTexts::fileSize(quint64(NoteLinks::kMostNoteBytes)));
    return QStringLiteral("This note can't be read right now.");
}

} // namespace Vault

namespace {

constexpr int kListWidth = 250;
constexpr int kListInset = 6;
constexpr int kReaderWidth = 720;

class Hairline : public QWidget {
public:
    Hairline(Qt::Orientation orientation, QWidget *parent) : QWidget(parent)
    {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Palette::hairline.resolved(this));
    }
};

enum Role { HeaderRole = Qt::UserRole + 1, PathRole, AuthorRole, SummaryRole };

} // namespace

// The list's rows: each group's header, then its notes.
class NoteListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setGroups(const QList<Vault::Group> &groups)
    {
        QList<Row> rows;
        qsizetype count = groups.size();
        for (const Vault::Group &group : groups)
            count += group.notes.size();
        rows.reserve(count);
        for (const Vault::Group &group : groups) {
            rows.append(Row{true, group.key, {}});
            for (const KnowledgeIndex::Note &note : group.notes)
                rows.append(Row{false, {}, note});
        }
        if (rows == m_rows)
            return;
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Row &row = m_rows.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return row.header ? Eyebrow::headingText(row.key) : NoteMarkdown::title(row.note.path);
        case Qt::ToolTipRole:
            return row.header ? QVariant()
                              : QVariant(Qt::convertFromPlainText(row.note.path, Qt::WhiteSpaceNormal));
        case HeaderRole:
            return row.header;
        case PathRole:
            return row.header ? QVariant() : QVariant(row.note.path);
        case AuthorRole:
            return row.note.author;
        case SummaryRole:
            return row.note.summary;
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (index.data(HeaderRole).toBool())
            return Qt::ItemIsEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

private:
    struct Row {
        bool header = false;
        QString key;
        KnowledgeIndex::Note note;
        bool operator==(const Row &) const = default;
    };
    QList<Row> m_rows;
};

namespace {

QFont headerFont()
{
    QFont font = Font::eyebrow();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    return font;
}

QFont tagFont()
{
    return Font::system(9.5, QFont::Bold);
}

// Up to two lines of `text` at `width`, the second ending in "…" when more would follow.
QStringList twoLines(const QString &text, const QFont &font, int width)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    const QList<QPair<int, int>> spans = ClampedLabel::wrapped(text, font, width, 2);
    if (!spans.isEmpty())
        lines << text.mid(spans[0].first, spans[0].second).trimmed();
    if (spans.size() > 1)
        lines << QFontMetrics(font).elidedText(text.mid(spans[1].first), Qt::ElideRight, width);
    return lines;
}

// How many lines (none, one or two) `text` takes at `width`, as twoLines lays it out.
int lineCount(const QString &text, const QFont &font, int width)
{
    if (text.isEmpty() || width <= 0)
        return 0;
    return int(ClampedLabel::wrapped(text, font, width, 2).size());
}

QFont summaryFont()
{
    return Font::system(11);
}

// The summaries' line counts at the list's text width. A vault's thousands of notes are laid out again
// whenever the shown note changes, and each count is a text shaped: they are worked out once, and for a
// new index on a worker thread, while the list shows the rows at its top counted and the others guessed.
// Once the worker's counts land, the list is laid out again with them. Kept for the next sheet, as long as
// the font and width stay.
class SummaryLines {
public:
    static SummaryLines &shared()
    {
        static SummaryLines lines;
        return lines;
    }

    // The texts the list is about to ask for: the first guess sends those not known to a worker, at the
    // width asked for. `done` runs on the GUI thread, with `context` still there, when its counts land and
    // a row was guessed.
    void expect(const QStringList &texts, QObject *context, std::function<void()> done)
    {
        // The counts of texts no longer listed go once they outnumber the listed ones: a long session's
        // rebuilt vaults do not pile up here.
        if (m_lines.size() > 2 * texts.size() + 256) {
            const QSet<QString> listed(texts.cbegin(), texts.cend());
            m_lines.removeIf([&](QHash<QString, int>::iterator it) { return !listed.contains(it.key()); });
        }
        m_expected = texts;
        m_context = context;
        m_done = std::move(done);
    }

    // The count, worked out here when it is not known and no worker is on it, or for a row near the top
    // (`exact`); else guessed.
    int lines(const QString &text, const QFont &font, int width, bool exact)
    {
        if (text.isEmpty() || width <= 0)
            return 0;
        reset(font, width);
        const auto found = m_lines.constFind(text);
        if (found != m_lines.cend())
            return *found;
        if (!exact && !m_working && !m_expected.isEmpty())
            send();
        if (exact || !m_working) {
            const int counted = lineCount(text, m_font, width);
            m_lines.insert(text, counted);
            return counted;
        }
        m_guessed = true;
        return QFontMetrics(m_font).averageCharWidth() * text.size() > width ? 2 : 1;
    }

private:
    void send()
    {
        QStringList missing;
        for (const QString &text : std::as_const(m_expected)) {
            if (!text.isEmpty() && !m_lines.contains(text))
                missing.append(text);
        }
        m_expected.clear();
        // The worker's font is made here for it alone, not shared with the GUI thread's: a font caches its
        // engine for the thread that uses it.
        const QFont font = summaryFont();
        if (missing.isEmpty() || font != m_font)
            return;
        m_working = true;
        const quint64 generation = ++m_generation;
        const int width = m_width;
        workPool().start([missing, font, width, generation] {
            QHash<QString, int> counted;
            counted.reserve(missing.size());
            for (const QString &text : missing)
                counted.insert(text, lineCount(text, font, width));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [counted = std::move(counted), generation] { shared().land(counted, generation); },
                Qt::QueuedConnection);
        });
    }

    void land(const QHash<QString, int> &counted, quint64 generation)
    {
        if (generation != m_generation)
            return;
        m_working = false;
        for (auto it = counted.cbegin(); it != counted.cend(); ++it)
            m_lines.insert(it.key(), it.value());
        if (std::exchange(m_guessed, false) && m_context && m_done)
            m_done();
    }

    void reset(const QFont &font, int width)
    {
        if (width == m_width && font == m_font)
            return;
        m_width = width;
        m_font = font;
        m_lines.clear();
        // Counts at another width or in another font would come too late to be of use.
        m_working = false;
        m_guessed = false;
        ++m_generation;
    }

    int m_width = -1;
    QFont m_font;
    QHash<QString, int> m_lines;
    QStringList m_expected;
    QPointer<QObject> m_context;
    std::function<void()> m_done;
    bool m_working = false;
    bool m_guessed = false;
    quint64 m_generation = 0;
};

// The rows from the top the list counts exactly while a worker counts the others: more than a screen
// shows.
constexpr int kCountedRows = 64;

class NoteDelegate : public QStyledItemDelegate {
public:
    NoteDelegate(AppModel &store, QObject *parent) : QStyledItemDelegate(parent), m_store(store) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Asked for every row at each layout: the fonts' measures are taken once.
        if (!m_measures) {
            m_measures =
                Measures{QFontMetrics(headerFont()).height(), QFontMetrics(titleFont(false)).height(),
                         QFontMetrics(titleFont(true)).height(), QFontMetrics(m_summaryFont).lineSpacing()};
        }
        if (index.data(HeaderRole).toBool())
            return {option.rect.width(), 12 + m_measures->header + 4 + 1};
        const int width = textWidth(option);
        const bool selected = isSelected(index);
        int height = 6 + (selected ? m_measures->selectedTitle : m_measures->title) + 6 + 1;
        const int lines = SummaryLines::shared().lines(index.data(SummaryRole).toString(), m_summaryFont,
                                                       width, index.row() < kCountedRows);
        if (lines > 0)
            height += 2 + lines * m_measures->summaryLine;
        return {option.rect.width(), height};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QWidget *view = option.widget;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect.adjusted(kListInset, 0, -kListInset, -1);
        if (index.data(HeaderRole).toBool()) {
            painter->setFont(headerFont());
            painter->setPen(Foreground(Foreground::Tertiary).resolved(view));
            painter->drawText(row.adjusted(8, 12, -8, -4), Qt::AlignLeft | Qt::AlignVCenter,
                              index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        const bool selected = isSelected(index);
        if (selected) {
            QPainterPath background;
            background.addRoundedRect(QRectF(row), 8, 8);
            painter->fillPath(background, Palette::mark.resolved(view));
        }
        const QColor ink = selected ? QColor(Qt::black) : Foreground(Foreground::Primary).resolved(view);
        const QRect content = row.adjusted(8, 6, -8, -6);
        const QFont title = titleFont(selected);
        const QFontMetrics titleMetrics(title);
        const bool yours = index.data(AuthorRole).toString() == u"owner";
        const QFontMetrics tagMetrics(tagFont());
        const int tagWidth = yours ? tagMetrics.horizontalAdvance(QStringLiteral("yours")) + 10 : 0;
        const int titleRoom = qMax(0, content.width() - (yours ? tagWidth + 6 : 0));
        const QString shownTitle =
            titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleRoom);
        painter->setFont(title);
        painter->setPen(ink);
        const QRect titleRect(content.left(), content.top(), titleRoom, titleMetrics.height());
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
        if (yours) {
            const int x = content.left() + titleMetrics.horizontalAdvance(shownTitle) + 6;
            const QRectF tag(x, titleRect.center().y() - (tagMetrics.height() + 3) / 2.0, tagWidth,
                             tagMetrics.height() + 3);
            QColor fill = selected ? QColor(0, 0, 0) : Palette::mark.resolved(view);
            fill.setAlphaF(selected ? 0.12f : 0.14f);
            QPainterPath capsule;
            capsule.addRoundedRect(tag, tag.height() / 2, tag.height() / 2);
            painter->fillPath(capsule, fill);
            painter->setFont(tagFont());
            painter->setPen(selected ? Palette::ink.resolved(view) : Palette::mark.resolved(view));
            painter->drawText(tag, Qt::AlignCenter, QStringLiteral("yours"));
        }
        const QStringList summary =
            twoLines(index.data(SummaryRole).toString(), Font::system(11), content.width());
        if (!summary.isEmpty()) {
            QColor color = selected ? QColor(0, 0, 0) : Foreground(Foreground::Secondary).resolved(view);
            if (selected)
                color.setAlphaF(0.65f);
            painter->setFont(Font::system(11));
            painter->setPen(color);
            const QFontMetrics metrics(Font::system(11));
            int y = titleRect.bottom() + 1 + 2;
            for (const QString &line : summary) {
                painter->drawText(QRect(content.left(), y, content.width(), metrics.lineSpacing()),
                                  Qt::AlignLeft | Qt::AlignVCenter, line);
                y += metrics.lineSpacing();
            }
        }
        painter->restore();
    }

private:
    static QFont titleFont(bool selected)
    {
        return Font::system(13, selected ? QFont::DemiBold : QFont::Medium);
    }
    // The width a row's summary is painted at: the rows are as wide as the list's viewport.
    static int textWidth(const QStyleOptionViewItem &option)
    {
        const auto *list = qobject_cast<const QAbstractScrollArea *>(option.widget);
        return qMax(0, (list ? list->viewport()->width() : option.rect.width()) - 2 * kListInset - 16);
    }
    bool isSelected(const QModelIndex &index) const
    {
        return m_store.openNotePath() == std::optional<QString>(index.data(PathRole).toString());
    }

    struct Measures {
        int header;
        int title;
        int selectedTitle;
        int summaryLine;
    };

    AppModel &m_store;
    const QFont m_summaryFont = summaryFont();
    mutable std::optional<Measures> m_measures;
};

QPushButton *headerButton(const QString &title, const QString &symbol, QWidget *parent)
{
    auto *button = quietButton(new QPushButton(Icons::icon(symbol), title, parent));
    button->setAutoDefault(false);
    return button;
}

} // namespace

VaultBrowser::VaultBrowser(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("vaultBrowser"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 16, 24, 16);
    header->setSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(new SectionLabel(QStringLiteral("Notes"), this));
    m_location = new ElidedLabel(Font::system(11), Foreground::Tertiary, Qt::ElideMiddle, this);
    m_location->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_location->setObjectName(QStringLiteral("vaultLocation"));
    titles->addWidget(m_location);
    header->addLayout(titles, 1);
    m_rebuild = headerButton(QStringLiteral("Rebuild Notes"), QStringLiteral("square.and.pencil"), this);
    m_rebuild->setToolTip(QStringLiteral(
        "Rewrite tavo's notes from what it has learned. Your own notes are left alone. Free."));
    connect(m_rebuild, &QPushButton::clicked, this, [this] { m_store.rebuildVault(); });
    header->addWidget(m_rebuild);
    m_reveal = headerButton(QStringLiteral("Show in Folder"), QStringLiteral("folder"), this);
    connect(m_reveal, &QPushButton::clicked, this, [this] { m_store.revealNote(m_store.openNotePath()); });
    header->addWidget(m_reveal);
    column->addLayout(header);
    column->addWidget(new Hairline(Qt::Horizontal, this));

    m_content = new QStackedWidget(this);
    column->addWidget(m_content, 1);
    m_content->addWidget(new EmptyState(
        QStringLiteral("books.vertical"), QStringLiteral("No notes yet"),
        QStringLiteral("tavo writes a note for each finding, each client and each channel, in plain Markdown "
                       "you can read and add to. Rebuild Notes creates them."),
        EmptyState::Action{QStringLiteral("Rebuild Notes"), [this] { m_store.rebuildVault(); }}, m_content));

    auto *notes = new QWidget(m_content);
    auto *row = new QHBoxLayout(notes);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *listColumn = new QWidget(notes);
    listColumn->setFixedWidth(kListWidth);
    auto *listLayout = new QVBoxLayout(listColumn);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_search = fieldSurface(new QLineEdit(listColumn));
    m_search->setObjectName(QStringLiteral("noteSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search notes"));
    m_search->setClearButtonEnabled(true);
    auto *searchBox = new QVBoxLayout;
    searchBox->setContentsMargins(10, 10, 10, 10);
    searchBox->addWidget(m_search);
    setControlSize(m_search, ControlSize::Small);
    listLayout->addLayout(searchBox);
    m_list = new QListView(listColumn);
    m_list->setObjectName(QStringLiteral("noteList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection); // the store says which note is shown
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setUniformItemSizes(false);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_model = new NoteListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new NoteDelegate(m_store, m_list));
    const auto open = [this](const QModelIndex &index) {
        const QVariant path = index.data(PathRole);
        if (path.isValid())
            m_store.setOpenNotePath(path.toString());
    };
    connect(m_list, &QListView::clicked, this, open);
    connect(m_list, &QListView::activated, this, open);
    listLayout->addWidget(m_list, 1);
    row->addWidget(listColumn);
    row->addWidget(new Hairline(Qt::Vertical, notes));

    m_reader = new QStackedWidget(notes);
    auto *pick = new QWidget(m_reader);
    auto *pickColumn = new QVBoxLayout(pick);
    pickColumn->setSpacing(8);
    pickColumn->addStretch(1);
    auto *symbol = new SymbolView(QStringLiteral("doc.text"), 28, Foreground::Tertiary, pick);
    symbol->setWeight(QFont::Light);
    pickColumn->addWidget(symbol, 0, Qt::AlignHCenter);
    auto *pickText = new ThemedLabel(QStringLiteral("Pick a note to read it"), Font::system(13),
                                     Foreground::Secondary, pick);
    pickText->setObjectName(QStringLiteral("pickANote"));
    pickColumn->addWidget(pickText, 0, Qt::AlignHCenter);
    pickColumn->addStretch(1);
    m_reader->addWidget(pick);

    auto *page = new QWidget(m_reader);
    auto *pageRow = new QHBoxLayout(page);
    pageRow->setContentsMargins(0, 0, 0, 0);
    auto *note = new QWidget(page);
    note->setMaximumWidth(kReaderWidth);
    pageRow->addWidget(note, 1);
    pageRow->addStretch(0);
    auto *noteColumn = new QVBoxLayout(note);
    noteColumn->setContentsMargins(24, 24, 24, 0);
    noteColumn->setSpacing(14);
    // The path, then who wrote the note and when: on one line while the path fits whole beside them, else
    // the details go under the path, and in a narrow reader under each other, so none of them is cut away.
    auto *firstLine = new WrapRow;
    firstLine->setSpacings(8, 4);
    m_path = new ElidedLabel(Font::system(11), Foreground::Tertiary, Qt::ElideMiddle, note);
    m_path->setObjectName(QStringLiteral("notePath"));
    m_path->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    firstLine->addWidget(m_path);
    auto *details = new WrapRow;
    details->setSpacings(8, 2);
    m_author = new ThemedLabel(QString(), Font::system(11), Foreground::Tertiary, note);
    m_author->setObjectName(QStringLiteral("noteAuthor"));
    m_author->setWordWrap(true);
    details->addWidget(m_author);
    m_age = new ThemedLabel(QString(), Font::system(11), Foreground::Tertiary, note);
    m_age->setObjectName(QStringLiteral("noteAge"));
    m_age->setWordWrap(true);
    RelativeClock::keep(m_age, [this] { return Vault::ageLine(m_shownTime); });
    details->addWidget(m_age);
    firstLine->addLayout(details);
    noteColumn->addLayout(firstLine);
    m_body = new MarkdownBody(m_store, note);
    noteColumn->addWidget(m_body, 1);
    m_unreadable = new ThemedLabel(QStringLiteral("This note can't be read right now."), Font::system(12),
                                   Foreground::Secondary, note);
    m_unreadable->setObjectName(QStringLiteral("noteUnreadable"));
    m_unreadable->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The reader beside the findings is narrower than the sentence that gives the most tavo reads: it
    // wraps, so the limit is read on the page, not only in a tooltip.
    m_unreadable->setWordWrap(true);
    noteColumn->addWidget(m_unreadable, 1);
    m_reader->addWidget(page);
    row->addWidget(m_reader, 1);
    m_content->addWidget(notes);

    // Editors save by writing the file or by putting a new one in its place: the file and its folder are
    // watched, and a burst of changes is read once.
    m_watcher = new QFileSystemWatcher(this);
    m_changed.setSingleShot(true);
    m_changed.setInterval(100);
    const auto changed = [this] {
        if (!m_watchedFile.isEmpty() && !m_watcher->files().contains(m_watchedFile) &&
            QFileInfo::exists(m_watchedFile))
            m_watcher->addPath(m_watchedFile);
        m_changed.start();
    };
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(&m_changed, &QTimer::timeout, this, [this] {
        if (m_shownPath)
            readNote();
    });

    connect(m_search, &QLineEdit::textChanged, this, [this] { refreshIndex(); });
    connect(&m_store, &AppModel::knowledgeIndexChanged, this, [this] {
        refreshIndex();
        refreshReader(false);
    });
    connect(&m_store, &AppModel::openNotePathChanged, this, [this] {
        m_list->viewport()->update();
        m_list->doItemsLayout(); // the shown note's title is bolder and may need another height
        refreshReader(true);
    });
    refreshIndex();
    refreshReader(true);
}

void VaultBrowser::refreshIndex()
{
    const std::optional<KnowledgeIndex> &index = m_store.knowledgeIndex();
    m_location->setFullText(Vault::locationLine(index));
    m_reveal->setEnabled(index && index->exists);
    const bool listed = index && index->exists && !index->notes.isEmpty();
    m_content->setCurrentIndex(listed ? 1 : 0);
    const int scrolled = m_list->verticalScrollBar()->value();
    m_model->setGroups(listed ? Vault::groups(index->notes, m_search->text()) : QList<Vault::Group>());
    m_list->verticalScrollBar()->setValue(scrolled);
    if (listed) {
        QStringList summaries;
        summaries.reserve(index->notes.size());
        for (const KnowledgeIndex::Note &note : index->notes)
            summaries.append(note.summary);
        SummaryLines::shared().expect(summaries, this, [this] { m_list->doItemsLayout(); });
    }
}

void VaultBrowser::refreshReader(bool pathChanged)
{
    const std::optional<QString> path = m_store.openNotePath();
    if (pathChanged && path == m_shownPath && path)
        return;
    m_shownPath = path;
    if (!path) {
        ++m_readGeneration; // a read still under way has no note to show
        watch(std::nullopt);
        m_reader->setCurrentIndex(0);
        return;
    }
    m_reader->setCurrentIndex(1);
    KnowledgeIndex::Note note;
    note.path = *path;
    if (const auto &index = m_store.knowledgeIndex()) {
        const auto found = std::find_if(index->notes.cbegin(), index->notes.cend(),
                                        [&](const KnowledgeIndex::Note &n) { return n.path == *path; });
        if (found != index->notes.cend())
            note = *found;
    }
    m_path->setFullText(note.path);
    if (note.author == u"owner") {
        QFont font = Font::system(11, QFont::DemiBold);
        m_author->setFont(font);
        m_author->setForeground(Foreground(Palette::markText));
        m_author->setText(QStringLiteral("Your note"));
    } else if (note.author == u"tavo") {
        m_author->setFont(Font::system(11));
        m_author->setForeground(Foreground::Tertiary);
        m_author->setText(QStringLiteral("Written by tavo \u00B7 may be rewritten"));
    } else {
        m_author->clear();
    }
    m_author->setVisible(!m_author->text().isEmpty());
    m_shownTime = note.mtime;
    m_age->setText(Vault::ageLine(note.mtime));
    m_age->setVisible(!m_age->text().isEmpty());

    if (pathChanged) {
        // Another note: nothing of the last one shows while its file is read.
        m_toTop = true;
        m_body->hide();
        m_unreadable->hide();
    }
    const std::optional<QUrl> url = m_store.noteURL(*path);
    const std::optional<QString> file = url ? std::optional<QString>(url->toLocalFile()) : std::nullopt;
    if (file.value_or(QString()) != m_watchedFile)
        watch(file);
    // Painting and scrolling never read the file: it is read when the path, the index or the file changes.
    readNote();
}

void VaultBrowser::readNote()
{
    const quint64 generation = ++m_readGeneration;
    const std::optional<QUrl> url = m_shownPath ? m_store.noteURL(*m_shownPath) : std::nullopt;
    if (!url) {
        showText({});
        return;
    }
    read(QPointer<VaultBrowser>(this), generation, *url);
}

QCoro::Task<> VaultBrowser::read(QPointer<VaultBrowser> self, quint64 generation, QUrl url)
{
    NoteLinks::NoteFile note;
    try {
        note = co_await NoteLinks::readNoteInBackground(url);
    } catch (...) {
        note = {};
    }
    if (self && self->m_readGeneration == generation)
        self->showText(note);
}

void VaultBrowser::showText(const NoteLinks::NoteFile &note)
{
    m_body->setVisible(bool(note.text));
    m_unreadable->setVisible(!note.text);
    if (note.text)
        m_body->setMarkdown(*note.text);
    else
        m_unreadable->setText(Vault::unreadLine(note));
    if (m_toTop)
        m_body->verticalScrollBar()->setValue(0);
    m_toTop = false;
}

void VaultBrowser::watch(const std::optional<QString> &file)
{
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    m_changed.stop();
    m_watchedFile = file.value_or(QString());
    if (!file)
        return;
    const QString folder = QFileInfo(*file).absolutePath();
    if (QFileInfo::exists(folder))
        m_watcher->addPath(folder);
    if (QFileInfo::exists(*file))
        m_watcher->addPath(*file);
}

int VaultBrowser::wantedWidth()
{
    return kListWidth + 1 + kReaderWidth;
}

QString VaultBrowser::readerPath() const
{
    return m_path->fullText();
}

QString VaultBrowser::readerAuthor() const
{
    return m_author->text();
}

QString VaultBrowser::readerAge() const
{
    return m_age->text();
}

bool VaultBrowser::showsNotes() const
{
    return m_content->currentIndex() == 1;
}

bool VaultBrowser::readerHasNote() const
{
    return m_reader->currentIndex() == 1 && !m_body->isHidden();
}

QString VaultBrowser::readerMessage() const
{
    if (m_reader->currentIndex() == 0)
        return QStringLiteral("Pick a note to read it");
    return m_unreadable->isHidden() ? QString() : m_unreadable->text();
}

} // namespace tavo
