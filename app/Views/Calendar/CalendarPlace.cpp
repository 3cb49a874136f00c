/*
 * Lays out the calendar's widgets and keeps them in step with the store. Store signals end in
 * scheduleRefresh, which queues a single refresh; that reads the shown week and its plan and hands
 * them to the header, grid, strip, note and footer. One flag marks a queued refresh and another a
 * refresh put off by a drag, which the drag's end makes up for. A single-shot timer is started
 * again by each redraw and each uneventful check, so the day and time zone stay watched.
 */
#include "CalendarPlace.h"

#include "AppModel.h"
#include "CalendarDrag.h"
#include "CalendarGrid.h"
#include "CalendarHeader.h"
#include "CalendarTexts.h"
#include "QuotaBanner.h"
#include "ResultsFooter.h"
#include "UnplannedStrip.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/WindowCommands.h"
#include "Week.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tavo {

namespace {

// A focused field that edits text keeps its arrow keys.
bool editingText()
{
    // Key presses that a focused child ignores travel up to the place, so it must check who has
    // the focus before taking an arrow. Line edits and spin boxes count even when read-only; the
    // two multi-line editors count only while they can be edited.
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QAbstractSpinBox *>(focus))
        return true;
    if (auto *text = qobject_cast<QTextEdit *>(focus))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        return !plain->isReadOnly();
    return false;
}

} // namespace

CalendarPlace::CalendarPlace(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("calendarPlace"));
    // Focusable for the arrow keys, with no focus ring.
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::leaveOut(this);
    // Created before the grid and the strip, which both receive this one object, so a single
    // active() covers drags from either.
    m_drag = new CalendarDrag(this);
    connect(m_drag, &CalendarDrag::finished, this, [this] {
        if (m_held) {
            m_held = false;
            // Queued and not called directly, so the redraw starts after the handlers of this
            // signal have returned.
            scheduleRefresh();
        }
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *headerRow = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(headerRow);
    headerLayout->setContentsMargins(32, 24, 32, 16);
    m_header = new CalendarHeader(m_store, headerRow);
    headerLayout->addWidget(m_header);
    column->addWidget(headerRow);

    // The banner sits in a row widget that carries the margins; hiding the row also removes the 12
    // pixels below the banner, which hiding only the banner would leave.
    m_quotaRow = new QWidget(this);
    auto *quotaLayout = new QVBoxLayout(m_quotaRow);
    quotaLayout->setContentsMargins(32, 0, 32, 12);
    m_quota = new QuotaBanner(m_quotaRow);
    quotaLayout->addWidget(m_quota);
    column->addWidget(m_quotaRow);

    m_body = new QStackedWidget(this);
    m_empty = new EmptyState(
        QStringLiteral("calendar.badge.plus"), QStringLiteral("No channel yet"),
        QStringLiteral("Connect a channel for this client and tavo will propose a week of posts here."),
        EmptyState::Action{QStringLiteral("Open Strategy && Brand"),
                           [this] {
                               m_store.go(Screen::of(Screen::Kind::Client));
                               WindowCommands::center().postShowChannels();
                           }},
        m_body);
    m_body->addWidget(m_empty);

    m_scroller = new QScrollArea(m_body);
    m_scroller->setObjectName(QStringLiteral("calendarScroller"));
    m_scroller->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which is why the horizontal scroll bar can
    // stay off.
    m_scroller->setWidgetResizable(true);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The place keeps the arrow keys: a scroll area with the focus would eat them.
    m_scroller->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(m_scroller);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(32, 0, 32, 32);
    stack->setSpacing(16);
    m_grid = new CalendarGrid(m_store, m_drag, content);
    stack->addWidget(m_grid);
    m_strip = new UnplannedStrip(m_store, m_drag, content);
    stack->addWidget(m_strip);
    m_emptyPlanNote = new ThemedLabel(QString(), Font::system(13), Foreground::Secondary, content);
    m_emptyPlanNote->setObjectName(QStringLiteral("emptyPlanNote"));
    m_emptyPlanNote->setWordWrap(true);
    m_emptyPlanNote->hide();
    stack->addWidget(m_emptyPlanNote);
    m_footer = new ResultsFooter(m_store, content);
    stack->addWidget(m_footer);
    // Keeps the widgets at the top when the content is shorter than the viewport.
    stack->addStretch(1);
    m_scroller->setWidget(content);
    m_body->addWidget(m_scroller);
    column->addWidget(m_body, 1);

    // The signals in this braced list must share one signature, or the loop variable's type cannot
    // be deduced. A signal with other arguments needs a connect of its own.
    for (auto signal :
         {&AppModel::allPlansChanged, &AppModel::allPublicationsChanged, &AppModel::allChannelsChanged,
          &AppModel::allClipsChanged, &AppModel::workspacesChanged, &AppModel::workspaceIdChanged,
          &AppModel::calendarWeekChanged, &AppModel::quotaChanged})
        connect(&m_store, signal, this, &CalendarPlace::scheduleRefresh);
    // Must exist before the refresh at the end of the constructor, which starts it.
    m_clock = new QTimer(this);
    m_clock->setSingleShot(true);
    connect(m_clock, &QTimer::timeout, this, &CalendarPlace::followClock);
    refresh();
}

int CalendarPlace::nextClockCheck() const
{
    // At the next local midnight, and at least once a minute: a change of time zone or of the clock has no
    // signal of its own, and a computer that slept missed its timer.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    // The extra 20 ms make the check land just after midnight and not a moment before it. At
    // 23:59:30 the wait is 30020 ms; at noon it is cut to 60000.
    return int(std::clamp<qint64>(now.msecsTo(midnight) + 20, 20, 60000));
}

// The timer fires once, so both branches have to keep the chain going: refresh starts it again in
// the first, the direct start does so in the second. If a drag holds the refresh back, the one
// after the drag restarts it.
void CalendarPlace::followClock()
{
    if (Week::day(QDateTime::currentDateTime()) != m_today || QTimeZone::systemTimeZoneId() != m_zone)
        scheduleRefresh();
    else
        m_clock->start(nextClockCheck());
}

bool CalendarPlace::showsGrid() const
{
    return m_body->currentWidget() == m_scroller;
}

// The first call queues a refresh and further calls before it runs do nothing, so five signals in
// a row cost one redraw. The queued call belongs to this object and is dropped if the place is
// destroyed first.
void CalendarPlace::scheduleRefresh()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &CalendarPlace::refresh, Qt::QueuedConnection);
}

void CalendarPlace::refresh()
{
    // Cleared before anything else, even ahead of the drag check. Left set on that early return,
    // it would make scheduleRefresh ignore every later signal.
    m_pending = false;
    if (m_drag->active()) {
        // The dragged card and the cells under the pointer must outlive the drag's own event loop.
        m_held = true;
        return;
    }
    ++m_updates;
    // Day and zone are recorded with the redraw, so followClock compares the clock with what is on
    // screen.
    m_today = Week::day(QDateTime::currentDateTime());
    m_zone = QTimeZone::systemTimeZoneId();
    m_clock->start(nextClockCheck());
    const QString week = m_store.shownWeek();
    const std::optional<PostingPlan> plan = m_store.plan(week);
    m_header->setWeek(week, plan);

    if (const std::optional<QuotaPause> &quota = m_store.quota())
        m_quota->setQuota(*quota);
    m_quotaRow->setVisible(m_store.quota().has_value());

    // The grid, strip, note and footer are left as they were, out of sight. A channel added later
    // raises allChannelsChanged, and that refresh fills them before they are seen.
    if (m_store.channels().isEmpty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    m_body->setCurrentWidget(m_scroller);
    m_grid->setWeek(week, plan);
    if (plan && plan->status == u"proposed")
        m_strip->setWeek(week);
    else
        m_strip->hide();
    // Read after the strip has been updated above. isHidden is used because isVisible would be
    // false for every child while the window is not yet shown, as during the constructor's
    // refresh.
    const std::optional<QString> note = CalendarTexts::emptyPlanNote(plan, !m_strip->isHidden());
    if (note)
        m_emptyPlanNote->setText(*note);
    m_emptyPlanNote->setVisible(note.has_value());
    m_footer->refresh();
}

void CalendarPlace::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Takes the focus each time the place appears, so the arrow keys work without a click first.
    setFocus(Qt::OtherFocusReason);
}

void CalendarPlace::keyPressEvent(QKeyEvent *event)
{
    // Qt may mark arrow keys with the keypad modifier, so that one is ignored; with Ctrl, Shift or
    // Alt held the key is not taken here.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && !editingText()) {
        m_store.setCalendarWeek(Week::shifted(m_store.shownWeek(), event->key() == Qt::Key_Left ? -1 : 1));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tavo
