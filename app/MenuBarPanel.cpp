/*
 * Shows what the app is doing in a narrow tray panel and offers two buttons, whose clicks go out
 * as signals for the owner to act on. The panel keeps no copy of jobs or counts: a change in the
 * store leads to rebuild(), which throws the contents away and lays them out again from the
 * store's current values. The wording comes from two static functions that depend on nothing but
 * their arguments.
 */
#include "MenuBarPanel.h"

#include "AppModel.h"
#include "Views/Kit/StageTrack.h"
#include "Views/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

namespace {

// The secondary colour is fixed when the label is made, so a later palette change shows once
// rebuild() has made new labels.
QLabel *label(const QString &text, const QFont &font, bool secondary, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // engine text is never rich text
    l->setFont(font);
    if (secondary) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Palette::secondary(parent));
        l->setPalette(p);
    }
    return l;
}

} // namespace

// The cases are in order of precedence: an engine line wins even over running jobs, because the
// counts mean nothing until the state is read. With no line, 0 jobs and 4 clips give "4 clips
// waiting for review.", and 2 jobs give an empty text, for which rebuild() adds no label.
QString MenuBarPanel::idleLine(qsizetype activeJobs, qsizetype waitingForReview,
                               const std::optional<QString> &notRead)
{
    if (notRead)
        return *notRead + u'.';
    if (activeJobs > 0)
        return {};
    if (waitingForReview > 0)
        return QString::number(waitingForReview) + QStringLiteral(" clips waiting for review.");
    return QStringLiteral("Nothing running.");
}

// An empty message with progress 40 gives "Queued · 40%". The number is printed as it comes, with
// no clamping to 100.
QString MenuBarPanel::jobLine(const QString &message, qint64 progress)
{
    return (message.isEmpty() ? QStringLiteral("Queued") : message) + QStringLiteral(" · ") +
           QString::number(progress) + u'%';
}

MenuBarPanel::MenuBarPanel(AppModel &store, QWidget *parent) : QFrame(parent), m_store(store)
{
    setObjectName(QStringLiteral("MenuBarPanel"));
    setFixedWidth(280);
    m_jobs = new QVBoxLayout(this);
    m_jobs->setContentsMargins(14, 14, 14, 14);
    m_jobs->setSpacing(12);
    // The braced list needs pointers of one type, so a signal with other parameters has to be
    // connected on its own.
    for (auto signal : {&AppModel::allVideosChanged, &AppModel::allClipsChanged, &AppModel::workspacesChanged,
                        &AppModel::workspaceIdChanged}) {
        connect(&m_store, signal, this, &MenuBarPanel::rebuild);
    }
    // Until the first state is read the line follows the engine; after, what the state holds.
    connect(&m_store, &AppModel::knowsEngineStateChanged, this, &MenuBarPanel::rebuild);
    for (auto signal : {&AppModel::engineStateChanged, &AppModel::stateUnreadChanged}) {
        connect(&m_store, signal, this, [this] {
            // Once the state is known rebuild() no longer reads the engine's line, so these
            // signals would redraw the same contents.
            if (!m_store.knowsEngineState())
                rebuild();
        });
    }
    // The signals tell of later changes; this first call fills the panel with what the store holds
    // now.
    rebuild();
}

void MenuBarPanel::rebuild()
{
    // takeAt() hands over the layout item, and deleting that does not delete its widget, so both
    // go. Deleting a job's block takes its labels and track along as children. This works because
    // everything added to `m_jobs` is a widget: the widgets of a nested layout would stay behind
    // on the panel.
    while (QLayoutItem *item = m_jobs->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QFont header = Font::system(11, QFont::DemiBold);
    header.setStretch(QFont::Expanded);
    header.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_jobs->addWidget(label(QStringLiteral("tavo"), header, true, this));

    const QList<Job> jobs = m_store.activeJobs();
    // Stays unset once the state is known, which lets idleLine() go on to the counts.
    std::optional<QString> notRead;
    if (!m_store.knowsEngineState())
        notRead = AppModel::engineLine(m_store.engineState(), m_store.stateUnread().has_value(), false)
                      .value_or(AppModel::StatusLine{})
                      .text;
    const QString idle = idleLine(jobs.size(), m_store.reviewQueueCount(), notRead);
    if (!idle.isEmpty())
        m_jobs->addWidget(label(idle, Font::system(13), false, this));

    for (const Job &job : jobs) {
        const auto video = m_store.video(job.videoId);
        if (!video)
            continue; // a job whose video the store does not hold shows nothing
        // The title, track and line are children of the block, so the single delete in the next
        // rebuild removes all three.
        auto *block = new QWidget(this);
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        QLabel *title = label(video->title, Font::system(12.5, QFont::Medium), false, block);
        title->setWordWrap(false);
        column->addWidget(title);
        column->addWidget(new StageTrack(job, 4, block));
        column->addWidget(label(jobLine(job.message.value_or(QString()), job.progress), Font::system(11), true, block));
        m_jobs->addWidget(block);
    }

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    m_jobs->addWidget(divider);

    auto *row = new QHBoxLayout;
    auto *open = new QPushButton(QStringLiteral("Open tavo"), this);
    auto *quit = new QPushButton(QStringLiteral("Quit"), this);
    for (QPushButton *b : {open, quit}) {
        b->setFlat(true);
        b->setAutoDefault(false);
    }
    connect(open, &QPushButton::clicked, this, &MenuBarPanel::openRequested);
    connect(quit, &QPushButton::clicked, this, &MenuBarPanel::quitRequested);
    row->addWidget(open);
    row->addStretch(1);
    row->addWidget(quit);
    // The row is wrapped in a widget so that the clearing loop can remove it. setLayout() also
    // moves both buttons from the panel to this widget, and they are deleted with it.
    auto *rowWidget = new QWidget(this);
    rowWidget->setLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    m_jobs->addWidget(rowWidget);
    // The width is fixed, so this fits the height to the number of jobs shown.
    adjustSize();
}

} // namespace tavo
