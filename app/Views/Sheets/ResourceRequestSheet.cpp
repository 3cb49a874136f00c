/*
 * Presents one picture request and turns a file, a link or a note into one answer for the store.
 * Drops and the file chooser lead to takeFile or the link field, and each change of input runs
 * refresh(), which enables "Use This" only while there is something to send. The buttons, Esc and
 * the window's close button all end in act(), where m_done lets a single answer through;
 * closeForStore raises the same flag to close without one. Meanwhile the store's signals keep the
 * video and queue lines current through refreshQueue.
 */
#include "ResourceRequestSheet.h"

#include "AppModel.h"
#include "Common/PictureFile.h"
#include "Common/WebLink.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/FieldLabel.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Review/NoteField.h"
#include "Views/Root/Requests.h"
#include "Views/Settings/FieldSurface.h"
#include "Views/Stage/StageStyle.h"
#include "Views/Theme.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavo {

// The zone a picture is dropped on or clicked to choose one: a dashed rounded rectangle with a symbol and
// one line, lit while a drag is held over it.
class RequestDropZone : public QAbstractButton {
public:
    // The sheet is both the parent and the receiver of drops. The zone keeps no file of its own;
    // it shows whatever refresh() last gave it.
    explicit RequestDropZone(ResourceRequestSheet *sheet) : QAbstractButton(sheet), m_sheet(sheet)
    {
        setObjectName(QStringLiteral("dropZone"));
        setAcceptDrops(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(96);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    bool dropping() const { return m_dropping; }
    // The text is painted by hand and never set as the button's own text, so the accessible name
    // has to be given separately for screen readers.
    void setText(const QString &text, bool chosen)
    {
        m_line = text;
        m_chosen = chosen;
        setAccessibleName(text);
        update();
    }
    QString line() const { return m_line; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A stroke is centred on its path, so the rectangle is drawn in by half the 1.5 pen width;
        // otherwise the outer half of the outline would be clipped at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        const QColor mark = Palette::mark.resolved(this);
        p.setBrush(m_dropping ? Palette::withOpacity(mark, 0.12) : Palette::fill.resolved(this));
        QPen pen(m_dropping ? mark : Palette::hairline.resolved(this), 1.5, Qt::CustomDashLine);
        // The divisor is the pen's width, which makes the pattern lengths 5 and 4 pixels. It has
        // to change together with the width given above.
        pen.setDashPattern({5.0 / 1.5, 4.0 / 1.5}); // in pen widths
        p.setPen(pen);
        p.drawRoundedRect(r, 12, 12);

        const QString symbol =
            m_chosen ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("photo.badge.plus");
        const QColor symbolColor = m_chosen ? mark : Palette::secondary(this);
        QFont font = StageType::body();
        font.setWeight(QFont::Medium);
        const QFontMetrics metrics(font);
        const int symbolSize = 26;
        const int total = symbolSize + 8 + metrics.height();
        const int top = (height() - total) / 2;
        Icons::paint(p, QRectF((width() - symbolSize) / 2.0, top, symbolSize, symbolSize), symbol,
                     symbolColor);
        p.setFont(font);
        p.setPen(m_chosen ? Palette::primary(this) : Palette::secondary(this));
        const QRect textRect(16, top + symbolSize + 8, width() - 32, metrics.height());
        // Cutting in the middle keeps both the start of a long file name and its ending in sight.
        p.drawText(textRect, Qt::AlignCenter, metrics.elidedText(m_line, Qt::ElideMiddle, textRect.width()));
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // A drag refused here gets no drop event later. Whether the URL is a usable picture is not
        // looked at yet; the sheet decides that on the drop.
        if (!event->mimeData()->hasUrls() || event->mimeData()->urls().isEmpty())
            return event->ignore();
        setDropping(true);
        event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent *) override { setDropping(false); }
    void dropEvent(QDropEvent *event) override
    {
        // A drop is not followed by a drag-leave event, so the highlight has to be cleared here as
        // well.
        setDropping(false);
        if (m_sheet->drop(event->mimeData()->urls()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    void setDropping(bool dropping)
    {
        m_dropping = dropping;
        update();
    }

    ResourceRequestSheet *m_sheet;
    QString m_line;
    bool m_chosen = false;
    bool m_dropping = false;
};

namespace {

QLineEdit *requestField(QLineEdit *field)
{
    fieldSurface(field);
    field->setFont(StageType::body());
    field->setTextMargins(6, 8, 6, 8);
    field->setMinimumHeight(40);
    return field;
}

} // namespace

// Any kind other than photo or logo reads as a screenshot, so the sentence and the zone's prompt
// stay whole for a kind not listed here.
QString ResourceRequestSheet::kindPhrase(const QString &kind)
{
    if (kind == u"photo")
        return QStringLiteral("a photo");
    if (kind == u"logo")
        return QStringLiteral("a logo");
    return QStringLiteral("a screenshot");
}

// Minutes and seconds, with no hours: 75.5 rounds to 76 and gives "1:16", 3725 gives "62:05".
// Negative and non-finite times give "0:00".
QString ResourceRequestSheet::clock(double seconds)
{
    // std::round rounds halves away from zero; a value that is no number reads as none.
    double whole = std::isfinite(seconds) ? std::round(seconds) : 0;
    if (whole < 0)
        whole = 0;
    // The cap comes before the conversion because turning a double outside qint64's range into an
    // integer is undefined. It also bounds the text well within the 48-byte buffer.
    const qint64 total = whole > 1e15 ? qint64(1e15) : qint64(whole);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(total / 60),
                  static_cast<long long>(total % 60));
    return QString::fromLatin1(text);
}

// Any one of the three is enough. A link counts here as soon as it holds text; whether it can be
// used is asked separately, in use().
bool ResourceRequestSheet::isReady(const std::optional<QUrl> &file, const QString &link, const QString &note)
{
    return file.has_value() || Requests::hasLinkText(link) || Requests::hasLinkText(note);
}

std::optional<QString> ResourceRequestSheet::linkProblem(const QString &link)
{
    return WebLink::problem(link,
                            QStringLiteral("Paste a link to the picture or the page, or describe it below."));
}

// The label renders this as rich text, so the two free texts from the request are escaped: a "<"
// in a clip title would otherwise start a tag. The time and the kind phrase come from fixed forms
// and need no escaping.
QString ResourceRequestSheet::explanation(const ResourceRequest &request)
{
    return QStringLiteral("One picture would make this clip better. “") + request.clipTitle.toHtmlEscaped() +
           QStringLiteral("” has a graphic at ") + clock(request.atS) + QStringLiteral(" that needs ") +
           kindPhrase(request.kind) + QStringLiteral(" of <b>") + request.what.toHtmlEscaped() +
           QStringLiteral("</b>. The clip is ready without it; add it and only that clip renders again.");
}

QString ResourceRequestSheet::whyText(const QString &why)
{
    // Reading the first character below needs a string that has one.
    if (why.isEmpty())
        return why;
    // The first character as a reader sees it: a surrogate pair upper-cases as one.
    const qsizetype first = why.at(0).isHighSurrogate() && why.size() > 1 ? 2 : 1;
    return why.left(first).toUpper() + why.mid(first);
}

QString ResourceRequestSheet::videoText(const QString &title)
{
    return QStringLiteral("For the video “") + title + QStringLiteral("”");
}

// No others gives an empty string, on which refreshQueue hides the label, so "0 more waiting"
// never appears.
QString ResourceRequestSheet::queueText(qsizetype others)
{
    if (others <= 0)
        return QString();
    return QStringLiteral("%1 more waiting").arg(others);
}

ResourceRequestSheet::ResourceRequestSheet(AppModel &store, const ResourceRequest &request, QWidget *parent)
    : QDialog(parent ? parent->window() : nullptr), m_store(store), m_request(request)
{
    setObjectName(QStringLiteral("requestSheet"));
    setWindowTitle(QStringLiteral("Add a picture"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    // Less the 24-pixel margin on each side this leaves 452, the fixed width given to the zone and
    // the wrapped labels below. These numbers have to change together.
    setFixedWidth(500);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // Ties the sheet's size to its layout, so it grows when an error line or the video line
    // appears, and the user cannot resize it.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *header = new QVBoxLayout;
    header->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *title =
        new ThemedLabel(QStringLiteral("ADD A PICTURE"), StageType::sheetTitle(), Foreground::Primary, this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    titleRow->addWidget(title, 1);
    m_queue = new ThemedLabel(QString(), StageType::caption(), Foreground::Tertiary, this);
    m_queue->setObjectName(QStringLiteral("queue"));
    titleRow->addWidget(m_queue, 0, Qt::AlignRight | Qt::AlignVCenter);
    header->addLayout(titleRow);
    m_video = new ThemedLabel(QString(), StageType::caption(), Foreground::Secondary, this);
    m_video->setObjectName(QStringLiteral("video"));
    m_video->setTextFormat(Qt::PlainText);
    m_video->setWordWrap(true);
    m_video->setFixedWidth(452);
    header->addWidget(m_video);
    m_explanation = new ThemedLabel(QString(), StageType::body(), Foreground::Secondary, this);
    m_explanation->setObjectName(QStringLiteral("explanation"));
    m_explanation->setTextFormat(Qt::RichText);
    m_explanation->setText(explanation(request));
    m_explanation->setWordWrap(true);
    m_explanation->setFixedWidth(452);
    header->addWidget(m_explanation);
    m_why = new ThemedLabel(whyText(request.why), StageType::caption(), Foreground::Tertiary, this);
    m_why->setObjectName(QStringLiteral("why"));
    m_why->setWordWrap(true);
    m_why->setFixedWidth(452);
    m_why->setVisible(!request.why.isEmpty());
    header->addWidget(m_why);
    column->addLayout(header);

    m_zone = new RequestDropZone(this);
    m_zone->setFixedWidth(452);
    connect(m_zone, &QAbstractButton::clicked, this, &ResourceRequestSheet::choose);
    m_fileError = new ThemedLabel(QString(), StageType::caption(), Foreground(Palette::stop), this);
    m_fileError->setObjectName(QStringLiteral("fileError"));
    m_fileError->setTextFormat(Qt::PlainText);
    m_fileError->setWordWrap(true);
    m_fileError->setFixedWidth(452);
    m_fileError->hide();
    auto *zone = new QVBoxLayout;
    zone->setSpacing(8);
    zone->addWidget(m_zone);
    zone->addWidget(m_fileError);
    column->addLayout(zone);

    auto *fields = new QVBoxLayout;
    fields->setSpacing(8);
    m_link = requestField(new QLineEdit(this));
    m_link->setObjectName(QStringLiteral("linkField"));
    m_link->setPlaceholderText(QStringLiteral("Or paste a link to the picture or the page"));
    m_link->setAccessibleName(QStringLiteral("Or paste a link"));
    m_note = new NoteField(QStringLiteral("What should the graphic show? (optional)"), 1, 3, this);
    m_note->setObjectName(QStringLiteral("noteField"));
    m_note->setFont(StageType::body());
    m_note->setAccessibleName(QStringLiteral("What should the graphic show?"));
    m_linkError = new ThemedLabel(QString(), StageType::caption(), Foreground(Palette::stop), this);
    m_linkError->setObjectName(QStringLiteral("linkError"));
    m_linkError->setWordWrap(true);
    m_linkError->setFixedWidth(452);
    m_linkError->hide();
    fields->addWidget(m_link);
    fields->addWidget(m_linkError);
    fields->addWidget(m_note);
    column->addLayout(fields);
    // textChanged also fires when drop() sets the text, so "Use This" follows either way.
    // textEdited fires for the user's typing alone, and editingFinished on Return or loss of
    // focus; the flag tells refreshLinkError which of the two it is.
    connect(m_link, &QLineEdit::textChanged, this, &ResourceRequestSheet::refresh);
    connect(m_link, &QLineEdit::textEdited, this, [this] { refreshLinkError(true); });
    connect(m_link, &QLineEdit::editingFinished, this, [this] { refreshLinkError(false); });
    connect(m_note, &QPlainTextEdit::textChanged, this, &ResourceRequestSheet::refresh);
    connect(m_note, &NoteField::submitted, this, &ResourceRequestSheet::use);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 8, 0, 0);
    m_skip = linkButton(new QPushButton(QStringLiteral("Skip This Graphic"), this));
    // Auto-default is off on all three buttons so that a focused "Skip This Graphic" or "Later"
    // does not take Return over from "Use This".
    m_skip->setAutoDefault(false);
    {
        QFont font = StageType::body();
        font.setWeight(QFont::Medium);
        m_skip->setFont(font);
    }
    m_later = quietButton(new QPushButton(QStringLiteral("Later"), this));
    m_later->setAutoDefault(false);
    m_use = prominentButton(new QPushButton(QStringLiteral("Use This"), this));
    m_use->setDefault(true);
    m_use->setAutoDefault(false);
    buttons->addWidget(m_skip);
    buttons->addStretch(1);
    buttons->addWidget(m_later);
    buttons->addWidget(m_use);
    column->addLayout(buttons);
    setControlSize(this, ControlSize::Large);

    connect(m_skip, &QPushButton::clicked, this, [this] { act(Action::Skip); });
    connect(m_later, &QPushButton::clicked, this, [this] { act(Action::Later); });
    connect(m_use, &QPushButton::clicked, this, &ResourceRequestSheet::use);
    // Gives the zone its first text and "Use This" its first state. It reads the link and the note
    // and writes to the zone and the button, so all four must exist by now.
    refresh();

    // The list's type is deduced from its entries, so a signal added here must have the same
    // signature as the others. With the sheet as receiver, the connections end when it is deleted.
    for (auto signal :
         {&AppModel::resourceRequestsChanged, &AppModel::laterRequestsChanged, &AppModel::allVideosChanged})
        connect(&m_store, signal, this, &ResourceRequestSheet::refreshQueue);
    refreshQueue();
}

// Brings the video line and the count of other requests up to date. A missing or empty title hides
// the video line entirely.
void ResourceRequestSheet::refreshQueue()
{
    const std::optional<QString> title = m_store.requestVideoTitle(m_request);
    const QString videoLine = title && !title->isEmpty() ? videoText(*title) : QString();
    if (m_video->text() != videoLine)
        m_video->setText(videoLine);
    m_video->setVisible(!videoLine.isEmpty());
    // The store counts this request among those waiting while it is still open and not put off.
    qsizetype others = m_store.waitingRequests();
    // The sheet's own request is taken off only if the store counted it. With 3 waiting, this one
    // among them, the line says "2 more waiting"; once this one is put off or no longer open, the
    // store's number stands as it is.
    const auto &requests = m_store.resourceRequests();
    if (std::any_of(requests.begin(), requests.end(),
                    [&](const ResourceRequest &r) { return r.id == m_request.id && r.status == u"open"; }) &&
        !m_store.laterRequests().contains(m_request.id))
        --others;
    const QString queue = queueText(others);
    if (m_queue->text() != queue)
        m_queue->setText(queue);
    m_queue->setVisible(!queue.isEmpty());
}

QWidget *ResourceRequestSheet::dropZone() const
{
    return m_zone;
}

bool ResourceRequestSheet::ready() const
{
    return isReady(m_file, m_link->text(), m_note->toPlainText());
}

QString ResourceRequestSheet::dropText() const
{
    return m_zone->line();
}

// A refused file leaves m_file alone, so a picture chosen earlier stays chosen while the error
// shows under the zone. The next accepted file clears the error through setFile.
void ResourceRequestSheet::takeFile(const QUrl &file)
{
    if (const std::optional<QString> problem = PictureFile::problemOfFile(file.toLocalFile())) {
        m_fileError->setText(*problem);
        m_fileError->show();
        return;
    }
    setFile(file);
}

// An empty optional takes the choice back, and the zone returns to its prompt.
void ResourceRequestSheet::setFile(const std::optional<QUrl> &file)
{
    m_file = file;
    m_fileError->hide();
    refresh();
}

bool ResourceRequestSheet::drop(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return false;
    // Only the first URL counts; the rest of a multiple drop is ignored. An address that is not a
    // local file goes into the link field, replacing what was typed there, and leaves a chosen
    // file in place.
    const QUrl &first = urls.first();
    if (first.isLocalFile())
        takeFile(first);
    else
        m_link->setText(first.toString(QUrl::FullyEncoded));
    // Setting the field from code emits no textEdited, so the link is checked here. The drop
    // counts as taken even if the file was refused, since the sheet then shows the reason itself.
    refreshLinkError(false);
    return true;
}

void ResourceRequestSheet::refresh()
{
    if (m_file)
        m_zone->setText(QFileInfo(m_file->toLocalFile()).fileName(), true);
    else
        m_zone->setText(QStringLiteral("Drop ") + kindPhrase(m_request.kind) +
                            QStringLiteral(" here, or click to choose"),
                        false);
    m_use->setEnabled(ready());
}

// While the user types, a new problem stays unsaid until the field is finished, but an error
// already showing is updated or removed at once. With `typing` false a problem appears straight
// away.
void ResourceRequestSheet::refreshLinkError(bool typing)
{
    const std::optional<QString> problem = linkProblem(m_link->text());
    if (problem && typing && m_linkError->isHidden())
        return;
    if (!problem) {
        // Its room stays once it has been shown: the sheet taking it back moved the buttons under it away
        // from the pointer as the link was being mended.
        m_linkError->hide();
        return;
    }
    m_linkError->setText(*problem);
    // Set at the first error and not at construction, so the sheet has no empty gap under the
    // field until there has been something to show.
    QSizePolicy keep = m_linkError->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_linkError->setSizePolicy(keep);
    m_linkError->show();
}

void ResourceRequestSheet::use()
{
    // The note field's submit signal calls this directly, without passing the button, so the
    // button being disabled is not enough to stop an empty answer.
    if (!ready())
        return;
    // A link that cannot be used holds the answer back, a file or a note beside it notwithstanding (the store
    // would send it as it stands): the press says why under the field, wherever the focus was.
    if (Requests::hasLinkText(m_link->text()) && linkProblem(m_link->text())) {
        refreshLinkError(false);
        m_link->setFocus(Qt::OtherFocusReason);
        return;
    }
    act(Action::Use);
}

void ResourceRequestSheet::choose()
{
    // A second click while the chooser is open does nothing. The flag falls in the last callback
    // below, not when a file is taken.
    if (m_choosing)
        return;
    m_choosing = true;
    // The sheet can be deleted while the chooser is still open, for example when the store closes
    // it. The pointer then reads as null and the callbacks leave the dead sheet alone.
    const QPointer<ResourceRequestSheet> guard(this);
    // Linux choosers match patterns as written, so each ending is listed in both letter cases.
    const Requests::FileChoice choice{
        QStringLiteral("pictureFileChooser"),
        QStringLiteral(
            "Pictures (*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG *.webp *.WEBP *.heic *.HEIC *.gif *.GIF)"),
        Requests::imageChooserFolder(), QStringLiteral("imageChooserFolder")};
    Requests::chooseFile(
        this, choice,
        [guard](const QString &path) {
            if (guard)
                guard->takeFile(QUrl::fromLocalFile(path));
        },
        [guard] {
            if (guard)
                guard->m_choosing = false;
        });
}

// The single way to the store for Use, Skip and Later. A second call, from another button or from
// the closing itself, returns at once.
void ResourceRequestSheet::act(Action action)
{
    if (m_done)
        return;
    // Raised before the store is called, so that a closeForStore(), reject() or close event
    // arriving during the call finds the request already answered and sends no second answer.
    m_done = true;
    // Copies: the store's answer may close and delete this sheet before the call returns.
    const ResourceRequest request = m_request;
    const std::optional<QUrl> file = m_file;
    const QString link = m_link->text();
    const QString note = m_note->toPlainText();
    const QPointer<ResourceRequestSheet> guard(this);
    AppModel &store = m_store;
    switch (action) {
    case Action::Use:
        store.answer(request, file, link, note);
        break;
    case Action::Skip:
        store.skip(request);
        break;
    case Action::Later:
        store.later(request);
        break;
    }
    // A null guard means the store's answer deleted the sheet, and a hidden sheet has already been
    // closed; only one still on screen is closed here. From the guard test on, no member may be
    // touched unless it holds.
    if (guard && isVisible())
        done(action == Action::Later ? QDialog::Rejected : QDialog::Accepted);
}

// With the flag up first, the closing is not taken for "Later", so the store gets no answer from
// it.
void ResourceRequestSheet::closeForStore()
{
    m_done = true;
    done(QDialog::Accepted);
}

// act() finishes through done() and not reject(), so putting the request off does not lead back
// here. Once answered, this is the plain dialog's reject.
void ResourceRequestSheet::reject()
{
    // Esc and the window's close button put the request off.
    if (!m_done)
        act(Action::Later);
    else
        QDialog::reject();
}

void ResourceRequestSheet::closeEvent(QCloseEvent *event)
{
    if (!m_done) {
        // The event is refused because act() closes the sheet itself after the store has its
        // answer. A close that comes once m_done is set goes on to the base class.
        event->ignore();
        act(Action::Later);
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace tavo
