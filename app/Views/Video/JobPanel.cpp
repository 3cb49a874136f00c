/*
 * Builds the card's widgets once and afterwards only changes what they show. setJob() and the
 * store's engine signals lead to refresh(), which asks JobPanelTexts for the marks and the last
 * row, given the job, the engine's state and whether that state can be read, and sets the widgets
 * from the answer. A one-second timer updates the running time alone, and runs only while the time
 * counts and the panel is visible. The retry buttons hand the job to the store; the panel does not
 * change it.
 */
#include "JobPanel.h"

#include "AppModel.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/StageTrack.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/Spinner.h"
#include "Views/Root/WindowCommands.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

using JobPanelTexts::StageMark;
using JobPanelTexts::StateRow;

namespace {

Foreground symbolForeground(StageMark::State state)
{
    switch (state) {
    case StageMark::State::Complete:
        return Foreground::Primary;
    case StageMark::State::Current:
        return Foreground(Palette::wait);
    case StageMark::State::Ahead:
        break;
    }
    // The secondary colour at half its opacity: the tertiary style.
    return Foreground::Tertiary;
}

} // namespace

JobPanel::JobPanel(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("jobPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Stage row: the four labelled stages, then the running time.
    auto *stages = new QHBoxLayout;
    stages->setSpacing(16);
    const QFont stageFont = Font::system(12, QFont::Medium);
    // m_stages is filled in the order of labelledStages(), the order stageMarks() also uses.
    // refresh() pairs the two lists by index alone, so both must keep to that one list.
    for (const QString &stage : JobPanelTexts::labelledStages()) {
        auto *item = new QHBoxLayout;
        item->setSpacing(5);
        auto *symbol = new SymbolView(QStringLiteral("circle"), 12, Foreground::Tertiary, this);
        symbol->setObjectName(QStringLiteral("stageSymbol_") + stage);
        auto *label =
            new ThemedLabel(JobPanelTexts::stageLabel(stage), stageFont, Foreground::Secondary, this);
        label->setObjectName(QStringLiteral("stage_") + stage);
        item->addWidget(symbol, 0, Qt::AlignVCenter);
        item->addWidget(label, 0, Qt::AlignVCenter);
        stages->addLayout(item);
        m_stages.append({symbol, label});
    }
    stages->addStretch(1);
    m_elapsed =
        new ThemedLabel(QString(), Font::withTabularDigits(Font::system(12)), Foreground::Secondary, this);
    m_elapsed->setObjectName(QStringLiteral("elapsed"));
    stages->addWidget(m_elapsed, 0, Qt::AlignVCenter);
    column->addLayout(stages);

    // m_job is still a default Job here; the track gets the real one through refresh() after
    // setJob().
    m_track = new StageTrack(m_job, 5, this);
    column->addWidget(m_track);

    // State row: every item is made once; the job's state chooses which show.
    m_stateRow = new QHBoxLayout;
    m_failureSymbol =
        new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 13, Foreground(Palette::stop), this);
    m_spinner = new Spinner(14, this);
    m_stateText = new ThemedLabel(QString(), Font::system(13), Foreground::Primary, this);
    m_stateText->setObjectName(QStringLiteral("stateText"));
    m_stateText->setWordWrap(true);
    m_stateText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_progress = new ThemedLabel(QString(), Font::withTabularDigits(Font::system(13, QFont::DemiBold)),
                                 Foreground::Primary, this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_openSettings = quietButton(new QPushButton(QStringLiteral("Open Settings"), this));
    m_openSettings->setObjectName(QStringLiteral("openSettings"));
    m_tryAgain = prominentButton(new QPushButton(QStringLiteral("Try Again"), this));
    m_tryAgain->setObjectName(QStringLiteral("tryAgain"));
    m_startAgain = quietButton(new QPushButton(QStringLiteral("Start Again"), this));
    m_startAgain->setObjectName(QStringLiteral("startAgain"));
    for (QPushButton *button : {m_openSettings, m_tryAgain, m_startAgain}) {
        // In a dialog an auto-default button can be pressed by Return from another field; these
        // act only when used themselves.
        button->setAutoDefault(false);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    m_stateRow->addWidget(m_failureSymbol);
    m_stateRow->addWidget(m_spinner);
    m_stateRow->addWidget(m_stateText, 1);
    m_stateRow->addWidget(m_progress);
    m_stateRow->addWidget(m_openSettings);
    m_stateRow->addWidget(m_tryAgain);
    m_stateRow->addWidget(m_startAgain);
    column->addLayout(m_stateRow);

    // The settings window is the application's; the panel only asks for it.
    connect(m_openSettings, &QPushButton::clicked, this, [] { WindowCommands::center().postOpenSettings(); });
    // The lambda captures the panel, not the job, so a click retries whatever job is held at that
    // moment. "Try Again" and "Start Again" make the same call and differ only in their label and
    // in the state that shows them.
    connect(m_tryAgain, &QPushButton::clicked, this, [this] { m_store.retry(m_job); });
    connect(m_startAgain, &QPushButton::clicked, this, [this] { m_store.retry(m_job); });

    // The engine's life changes the last row and the clock as much as the job does.
    connect(&m_store, &AppModel::engineStateChanged, this, &JobPanel::refresh);
    connect(&m_store, &AppModel::stateUnreadChanged, this, &JobPanel::refresh);
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &JobPanel::refreshElapsed);
    // Must come last: refresh() touches the widgets made above, and it gives the panel a
    // consistent look before the first setJob().
    refresh();
}

// An equal copy is dropped, so the host may call this as often as it likes. Nothing is missed by
// returning early, because changes of the engine arrive through the store's signals and not
// through here.
void JobPanel::setJob(const Job &job)
{
    if (job == m_job)
        return;
    m_job = job;
    refresh();
}

QString JobPanel::elapsedShown() const
{
    // isHidden() tells whether the label itself was hidden by refresh(). isVisible() would also be
    // false while the panel or its window is not on screen, and the time would then read as empty.
    return m_elapsed->isHidden() ? QString() : m_elapsed->text();
}

// Sets everything shown from m_job and the store, keeping nothing from the previous state, so it
// can run at any time and in any order with the signals. Each item of the last row is shown or
// hidden on every pass; a new kind of row must therefore settle all of them, or one from the row
// before stays.
void JobPanel::refresh()
{
    m_marks = JobPanelTexts::stageMarks(m_job);
    for (qsizetype i = 0; i < m_stages.size() && i < m_marks.size(); ++i) {
        const StageMark &mark = m_marks.at(i);
        m_stages[i].symbol->setSymbol(JobPanelTexts::symbolFor(mark.state));
        m_stages[i].symbol->setForeground(symbolForeground(mark.state));
        m_stages[i].label->setForeground(mark.primaryText ? Foreground::Primary : Foreground::Secondary);
        // Symbol and colour say nothing to a screen reader, so the state is added to the label's
        // name: a label "Find" would be read as "Find, done" or "Find, now", and a stage still
        // ahead as its label alone.
        QString spoken = mark.label;
        if (mark.state == StageMark::State::Complete)
            spoken += QStringLiteral(", done");
        else if (mark.state == StageMark::State::Current)
            spoken += QStringLiteral(", now");
        m_stages[i].label->setAccessibleName(spoken);
    }
    // refresh() also runs when only the engine changed; the track is then left as it is.
    if (!(m_track->job() == m_job))
        m_track->setJob(m_job);

    const EngineState &engine = m_store.engineState();
    const bool unread = m_store.stateUnread().has_value();
    const StateRow row = JobPanelTexts::stateRow(m_job, engine, unread);
    const bool failure = row.kind == StateRow::Kind::Failure;
    const bool progress = row.kind == StateRow::Kind::Progress;
    // The engine's line takes the status foot's marks: the stop colour once it stopped, else under way.
    const bool engineDown = row.kind == StateRow::Kind::Engine;
    m_stateRow->setSpacing(failure ? 10 : 8);
    // A failure's message may run over lines: its row hangs from the top; the others sit on one line.
    const Qt::Alignment along = failure ? Qt::AlignTop : Qt::AlignVCenter;
    for (QWidget *item : {static_cast<QWidget *>(m_failureSymbol), static_cast<QWidget *>(m_spinner),
                          static_cast<QWidget *>(m_stateText), static_cast<QWidget *>(m_progress),
                          static_cast<QWidget *>(m_openSettings), static_cast<QWidget *>(m_tryAgain),
                          static_cast<QWidget *>(m_startAgain)})
        m_stateRow->setAlignment(item, along);
    // The warning symbol and the spinner exclude each other: a failure or a stopped engine shows
    // the first, progress or an engine not stopped shows the second, and a canceled job shows
    // neither.
    m_failureSymbol->setVisible(failure || (engineDown && row.engineStopped));
    m_spinner->setVisible(progress || (engineDown && !row.engineStopped));
    if (m_stateText->text() != row.text)
        m_stateText->setText(row.text);
    m_stateText->setForeground(row.kind == StateRow::Kind::Stopped ? Foreground::Secondary
                                                                   : Foreground::Primary);
    m_progress->setVisible(progress);
    if (m_progress->text() != row.progress)
        m_progress->setText(row.progress);
    m_openSettings->setVisible(row.openSettings);
    m_tryAgain->setVisible(row.tryAgain);
    m_startAgain->setVisible(row.startAgain);

    // When time stops counting the label is hidden with its last text still in it, since
    // refreshElapsed() then returns at once. That is why elapsedShown() checks for hidden before
    // it gives the text.
    m_elapsed->setVisible(timeCounts());
    refreshElapsed();
    updateTicking();
}

void JobPanel::refreshElapsed()
{
    if (!timeCounts())
        return;
    const QString text = JobPanelTexts::elapsedText(m_job);
    // The timer and refresh() both come here, often with the same text; an unchanged one is not
    // set again.
    if (m_elapsed->text() != text)
        m_elapsed->setText(text);
}

bool JobPanel::timeCounts() const
{
    return JobPanelTexts::countsTime(m_job, m_store.engineState(), m_store.stateUnread().has_value());
}

// Called whenever the job, the engine or the visibility may have changed. It touches the timer
// only when its state must change: start() on a running timer would begin the second anew, and
// frequent refreshes could hold the next tick back.
void JobPanel::updateTicking()
{
    const bool wanted = timeCounts() && isVisible();
    if (wanted && !m_tick.isActive())
        m_tick.start();
    else if (!wanted && m_tick.isActive())
        m_tick.stop();
}

void JobPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // No ticks came while the panel was hidden, so the time is brought up to date now and not a
    // second later.
    refreshElapsed();
    updateTicking();
}

void JobPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Qt has already cleared the visible flag when a hidden widget gets this event, so
    // updateTicking() sees it and stops the timer.
    updateTicking();
}

void JobPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSurface(p, QRectF(rect()), 12, Palette::card, this);
}

} // namespace tavo
