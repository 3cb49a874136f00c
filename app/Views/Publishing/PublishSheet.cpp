#include "PublishSheet.h"

#include "AppModel.h"
#include "PublishTexts.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/FieldProblem.h"
#include "Views/Kit/SegmentedPicker.h"
#include "Views/Kit/SheetFooter.h"
#include "Views/Kit/SheetScroll.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Library/SignInPrompt.h"
#include "Views/Root/WindowCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavo {

namespace {

constexpr int kWidth = 540;
constexpr int kFormHeight = 440;

QWidget *section(QLayout *content)
{
    auto *inner = new QWidget;
    inner->setLayout(content);
    content->setContentsMargins(14, 10, 14, 10);
    return Surface::wrap(inner, 10, Palette::fill);
}

// A click on a part of a date and time picks that whole part, as the platform's own pickers do, so the digits
// typed next replace it. QDateTimeEdit leaves only a text cursor there, and digits typed beside the shown
// ones make no date, so it refuses every one of them.
class PickSectionOnClick : public QObject {
public:
    explicit PickSectionOnClick(QDateTimeEdit *field) : QObject(field), m_field(field) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            auto *text = qobject_cast<QLineEdit *>(watched);
            // A drag that chose text keeps what it chose.
            if (text && !text->hasSelectedText() && m_field->currentSection() != QDateTimeEdit::NoSection)
                m_field->setSelectedSection(m_field->currentSection());
        }
        return false;
    }

private:
    QDateTimeEdit *m_field;
};

} // namespace

PublishSheet::PublishSheet(AppModel &store, QList<Clip> approved, QWidget *parent)
    : QDialog(parent), m_store(store), m_clips(std::move(approved)),
      m_start(QDateTime::currentDateTime().addSecs(3600))
{
    setWindowTitle(QStringLiteral("Publish to YouTube"));
    setModal(true);
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto *head = new QVBoxLayout;
    head->setSpacing(4);
    auto *title = new ThemedLabel(QStringLiteral("Publish to YouTube"), Font::system(18, QFont::Bold),
                                  Foreground::Primary, this);
    m_header = new ThemedLabel(QString(), Font::system(12), Foreground::Secondary, this);
    m_header->setWordWrap(true);
    head->addWidget(title);
    head->addWidget(m_header);
    column->addLayout(head);

    m_form = buildForm();
    column->addWidget(m_form, 1);

    m_signIn = new SignInPrompt(store, false, QStringLiteral("Sign in to publish to YouTube."), this);
    column->addWidget(m_signIn);

    m_connect = new QWidget(this);
    auto *connectRow = new QHBoxLayout(m_connect);
    connectRow->setContentsMargins(0, 0, 0, 0);
    connectRow->setSpacing(12);
    connectRow->addWidget(new ThemedLabel(QStringLiteral("Connect the client's YouTube channel first."),
                                          Font::system(13), Foreground::Secondary, m_connect));
    // "&&": a lone ampersand would mark a shortcut letter and vanish.
    m_openClient = linkButton(new QPushButton(QStringLiteral("Open Strategy && Brand"), m_connect));
    m_openClient->setFont(Font::system(12, QFont::Medium));
    m_openClient->setAutoDefault(false);
    connect(m_openClient, &QPushButton::clicked, this, [this] {
        AppModel &store = m_store;
        reject();
        store.go(Screen::of(Screen::Kind::Client));
        WindowCommands::center().postShowChannels();
    });
    connectRow->addWidget(m_openClient);
    connectRow->addStretch(1);
    column->addWidget(m_connect);

    m_unavailable =
        new ThemedLabel(QStringLiteral("Publishing to YouTube isn't available for your account yet."),
                        Font::system(13), Foreground::Secondary, this);
    m_unavailable->setWordWrap(true);
    column->addWidget(m_unavailable);

    m_footer = new SheetFooter(
        QString(), false, false, [this] { publish(); }, this);
    column->addWidget(m_footer);

    for (auto signal : {&AppModel::workspacesChanged, &AppModel::workspaceIdChanged,
                        &AppModel::signedInChanged, &AppModel::settingsChanged})
        connect(&m_store, signal, this, &PublishSheet::refresh);
    connect(&m_store, &AppModel::allPublicationsChanged, this, &PublishSheet::refreshRows);
    refresh();
}

QWidget *PublishSheet::buildForm()
{
    auto *canvas = new QWidget;
    auto *form = new QVBoxLayout(canvas);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);

    // The schedule section.
    auto *fields = new QFormLayout;
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fields->setVerticalSpacing(8);
    m_when = new SegmentedPicker(QStringLiteral("When"),
                                 {{QStringLiteral("Now"), QStringLiteral("now")},
                                  {QStringLiteral("On a schedule"), QStringLiteral("schedule")}});
    connect(m_when, &SegmentedPicker::picked, this, [this](const QString &value) {
        m_scheduled = value == u"schedule";
        refreshSchedule();
    });
    fields->addRow(QStringLiteral("When"), m_when);

    m_firstClip = new QDateTimeEdit(m_start);
    m_firstClip->setTimeSpec(Qt::LocalTime);
    m_firstClip->setCalendarPopup(true);
    if (auto *text = m_firstClip->findChild<QLineEdit *>())
        text->installEventFilter(new PickSectionOnClick(m_firstClip));
    // With the locale's narrow space before AM and PM, as it shows them, replaced by a plain one: the one a
    // user types.
    m_firstClip->setDisplayFormat(
        QLocale().dateTimeFormat(QLocale::ShortFormat).replace(QChar(0x202F), QLatin1Char(' ')));
    // No minimum on the field itself: it refuses every key that makes an earlier time on the way to a later
    // one (the "2" of the 20th while today is the 16th), so typed digits never got through. A time gone by
    // is refused here instead, where it can be said.
    m_earliest = QDateTime::currentDateTime();
    connect(m_firstClip, &QDateTimeEdit::dateTimeChanged, this, &PublishSheet::takeFirstClip);
    m_firstClipProblem = new FieldProblem;
    m_firstClipProblem->setObjectName(QStringLiteral("firstClipProblem"));
    m_perDayBox = new QSpinBox;
    m_perDayBox->setRange(1, 24);
    m_perDayBox->setValue(m_perDay);
    connect(m_perDayBox, &QSpinBox::valueChanged, this, [this](int value) {
        m_perDay = value;
        refreshSchedule();
    });
    m_lastClip = new QLabel;
    m_lastClip->setTextFormat(Qt::PlainText);
    m_visibility = new QComboBox;
    for (const PublishTexts::Privacy &privacy : PublishTexts::privacies)
        m_visibility->addItem(QString::fromUtf16(privacy.label), QString::fromUtf16(privacy.id));
    connect(m_visibility, &QComboBox::activated, this,
            [this](int index) { m_privacy = m_visibility->itemData(index).toString(); });
    fields->addRow(QStringLiteral("First clip"), m_firstClip);
    fields->addRow(QString(), m_firstClipProblem);
    fields->addRow(QStringLiteral("Clips a day"), m_perDayBox);
    fields->addRow(QStringLiteral("Last clip"), m_lastClip);
    fields->addRow(QStringLiteral("Visibility"), m_visibility);
    form->addWidget(section(fields));
    m_scheduleNote = new ThemedLabel(
        QStringLiteral(
            "tavo uploads each clip at its time, so it has to be open then. A clip whose time passed "
            "while it was closed goes out the next time you open it."),
        Font::detail(), Foreground::Secondary);
    m_scheduleNote->setWordWrap(true);
    m_scheduleNote->setContentsMargins(14, 0, 14, 6);
    form->addWidget(m_scheduleNote);

    // The clips section.
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(14, 6, 14, 0);
    m_clipsHeader = new QLabel;
    m_clipsHeader->setFont(Font::system(11, QFont::DemiBold));
    m_selectAll = new QPushButton;
    m_selectAll->setFlat(true);
    m_selectAll->setAutoDefault(false);
    m_selectAll->setFont(Font::system(11));
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        const QList<Clip> selectable = this->selectable();
        if (m_chosen.size() == selectable.size()) {
            m_chosen.clear();
        } else {
            m_chosen.clear();
            for (const Clip &clip : selectable)
                m_chosen.insert(clip.id);
        }
        refreshRows();
    });
    headerRow->addWidget(m_clipsHeader, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    headerRow->addWidget(m_selectAll, 0, Qt::AlignVCenter);
    form->addLayout(headerRow);
    m_lockedLine = new ThemedLabel(PublishTexts::Sheet::lockedLine(), Font::detail(), Foreground::Secondary);
    m_lockedLine->setWordWrap(true);
    m_lockedLine->setContentsMargins(14, 0, 14, 0);
    form->addWidget(m_lockedLine);

    auto *rows = new QVBoxLayout;
    rows->setSpacing(6);
    for (const Clip &clip : m_clips) {
        Row row;
        row.widget = new QWidget;
        auto *line = new QHBoxLayout(row.widget);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        row.box = new QCheckBox;
        row.box->setAccessibleName(clip.title);
        auto *title = new ElidedLabel(Font::bodyText(), Foreground::Primary, Qt::ElideRight, row.widget);
        title->setFullText(clip.title);
        row.title = title;
        row.note = new ThemedLabel(QString(), Font::system(11), Foreground::Secondary, row.widget);
        line->addWidget(row.box, 0, Qt::AlignVCenter);
        line->addWidget(row.title, 1, Qt::AlignVCenter);
        line->addWidget(row.note, 0, Qt::AlignVCenter);
        const QString id = clip.id;
        connect(row.box, &QCheckBox::clicked, this, [this, id](bool on) {
            if (on)
                m_chosen.insert(id);
            else
                m_chosen.remove(id);
            refreshRows();
        });
        rows->addWidget(row.widget);
        m_rows.insert(clip.id, row);
    }
    form->addWidget(section(rows));
    form->addStretch(1);
    // As tall as the form is, up to its most; a plain scroll area would ask for no more than a few lines of
    // text and hide the third clip behind its scroll.
    auto *scroll = new SheetScroll(canvas, this);
    scroll->setMaximumHeight(kFormHeight);
    return scroll;
}

QList<Clip> PublishSheet::selectable() const
{
    QList<Clip> out;
    for (const Clip &clip : m_clips) {
        if (!PublishTexts::Sheet::isActive(m_store.publication(clip)))
            out.append(clip);
    }
    return out;
}

QDateTime PublishSheet::last() const
{
    return PublishTexts::Sheet::last(m_start, m_chosen.size(), m_perDay);
}

PublishSchedule PublishSheet::schedule() const
{
    return PublishTexts::Sheet::schedule(m_start, m_chosen.size(), m_perDay);
}

QCheckBox *PublishSheet::row(const QString &clipId) const
{
    return m_rows.value(clipId).box;
}

QString PublishSheet::note(const QString &clipId) const
{
    const Row row = m_rows.value(clipId);
    return row.note && !row.note->isHidden() ? row.note->text() : QString();
}

void PublishSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // No instant before the moment the form shows; the start itself is never moved.
    const QSignalBlocker blocker(m_firstClip);
    m_earliest = QDateTime::currentDateTime();
    m_firstClip->setDateTime(m_start);
    // A start that passed while the sheet was away is said so, not moved.
    takeFirstClip();
}

QString PublishSheet::firstClipProblem() const
{
    return m_firstClipProblem->problem();
}

void PublishSheet::takeFirstClip()
{
    const QDateTime value = m_firstClip->dateTime();
    // Compared to the minute the field shows: the moment the form showed, to its second, is still "now".
    m_startRefused = value < m_earliest.addSecs(-m_earliest.time().second());
    if (!m_startRefused)
        m_start = value;
    m_firstClipProblem->setProblem(
        m_startRefused ? QStringLiteral("This time has passed. Choose a later one.") : QString());
    refreshSchedule();
}

void PublishSheet::refresh()
{
    const std::optional<Workspace> client = m_store.workspace();
    const std::optional<YouTubeChannel> channel =
        client && client->publishing ? client->publishing->channel : std::nullopt;
    m_header->setText(PublishTexts::Sheet::header(channel));
    if (channel)
        m_body = Body::Form;
    else if (!m_store.signedIn())
        m_body = Body::SignIn;
    else if (m_store.settings() && m_store.settings()->youtubeClient == true)
        m_body = Body::Connect;
    else
        m_body = Body::Unavailable;
    m_form->setVisible(m_body == Body::Form);
    m_signIn->setVisible(m_body == Body::SignIn);
    m_connect->setVisible(m_body == Body::Connect);
    m_unavailable->setVisible(m_body == Body::Unavailable);
    m_footer->setAvailable(m_body == Body::Form);
    refreshRows();
}

void PublishSheet::refreshRows()
{
    qsizetype selectable = 0;
    for (const Clip &clip : m_clips) {
        const Row &row = m_rows[clip.id];
        const std::optional<Publication> publication = m_store.publication(clip);
        const bool active = PublishTexts::Sheet::isActive(publication);
        selectable += active ? 0 : 1;
        row.box->setChecked(m_chosen.contains(clip.id));
        row.box->setEnabled(!active);
        row.title->setEnabled(!active);
        const std::optional<PublishTexts::Sheet::Note> note = PublishTexts::Sheet::note(clip, publication);
        row.note->setText(note ? note->text : QString());
        if (note)
            row.note->setForeground(note->color);
        row.note->setVisible(note.has_value());
    }
    // The count is of the rows listed, so it agrees with them; those that cannot be ticked say why.
    m_clipsHeader->setText(PublishTexts::Sheet::clipsHeader(m_chosen.size(), m_clips.size()));
    m_lockedLine->setVisible(selectable < m_clips.size());
    m_selectAll->setText(m_chosen.size() == selectable ? QStringLiteral("Select None")
                                                       : QStringLiteral("Select All"));
    m_selectAll->setEnabled(selectable > 0);
    refreshSchedule();
}

void PublishSheet::refreshSchedule()
{
    m_when->setCurrent(m_scheduled ? QStringLiteral("schedule") : QStringLiteral("now"));
    m_firstClip->setVisible(m_scheduled);
    const bool spread = m_scheduled && m_chosen.size() >= 2;
    m_perDayBox->setVisible(spread);
    m_lastClip->setVisible(spread);
    auto *fields = m_firstClip->parentWidget()
                       ? qobject_cast<QFormLayout *>(m_firstClip->parentWidget()->layout())
                       : nullptr;
    if (fields) {
        fields->setRowVisible(m_firstClip, m_scheduled);
        fields->setRowVisible(m_firstClipProblem, m_scheduled && m_startRefused);
        fields->setRowVisible(m_perDayBox, spread);
        fields->setRowVisible(m_lastClip, spread);
    }
    m_lastClip->setText(PublishTexts::Sheet::lastText(last()));
    m_scheduleNote->setVisible(m_scheduled);
    m_footer->setPrimaryText(PublishTexts::Sheet::footerLabel(m_scheduled, m_chosen.size()));
    m_footer->setActionEnabled(!m_chosen.isEmpty() && !(m_scheduled && m_startRefused));
}

void PublishSheet::publish()
{
    // A refused time is never sent, not even the last one taken: the field shows another.
    if (m_scheduled && m_startRefused)
        return;
    // A clip that gained an active publication since it was ticked stays ticked but is not sent.
    QList<Clip> clips;
    for (const Clip &clip : selectable()) {
        if (m_chosen.contains(clip.id))
            clips.append(clip);
    }
    m_store.publish(clips, m_privacy, m_scheduled ? std::optional(schedule()) : std::nullopt);
}

} // namespace tavo
