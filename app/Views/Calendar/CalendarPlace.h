// The place of the main window with the current client's weekly posting calendar: the header with the week
// and its plan, the quota notice while YouTube has paused posting, and below, scrolling, the grid, the clips
// not planned yet (while the plan is proposed) and the last 28 days' results. Without a channel an empty
// state leads to the client's page.
//
// It holds no state of its own: it redraws from the store. The signals of one snapshot are folded into one
// update, which changes the widgets in place (the scroll position stays), and no update runs while a drag
// it started is under way. Left and Right move between weeks, unless a text field has the focus. While it
// stays open, "today" (and the week shown without a chosen one) follows the clock past midnight.
#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QStackedWidget;
class QTimer;

namespace tavo {

class AppModel;
class CalendarDrag;
class CalendarGrid;
class CalendarHeader;
class EmptyState;
class QuotaBanner;
class ResultsFooter;
class ThemedLabel;
class UnplannedStrip;

class CalendarPlace : public QWidget {
    Q_OBJECT
public:
    explicit CalendarPlace(AppModel &store, QWidget *parent = nullptr);

    CalendarHeader *header() const { return m_header; }
    QuotaBanner *quotaBanner() const { return m_quota; }
    EmptyState *emptyState() const { return m_empty; }
    QScrollArea *scroller() const { return m_scroller; }
    CalendarGrid *grid() const { return m_grid; }
    UnplannedStrip *strip() const { return m_strip; }
    // Says why a proposed week holds nothing and offers nothing to drag in; hidden otherwise.
    ThemedLabel *emptyPlanNote() const { return m_emptyPlanNote; }
    ResultsFooter *footer() const { return m_footer; }
    CalendarDrag *dragState() const { return m_drag; }
    // Whether the grid, strip and footer show (else the empty state does).
    bool showsGrid() const;
    // How many times the place has redrawn from the store.
    int updates() const { return m_updates; }
    // The day the place shows as today ("yyyy-MM-dd"), and when it looks at the clock next (ms from now).
    QString today() const { return m_today; }
    int nextClockCheck() const;
    // What the clock's timer does: redraws when the day is no longer the one shown as today (midnight
    // passed, or the time zone or the clock was changed), or this computer's zone is another than the one
    // the place last drew in (a post without a channel zone of its own may be on another day or slot).
    void followClock();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void scheduleRefresh();
    void refresh();

    AppModel &m_store;
    CalendarDrag *m_drag;
    CalendarHeader *m_header;
    QWidget *m_quotaRow;
    QuotaBanner *m_quota;
    QStackedWidget *m_body;
    EmptyState *m_empty;
    QScrollArea *m_scroller;
    CalendarGrid *m_grid;
    UnplannedStrip *m_strip;
    ThemedLabel *m_emptyPlanNote;
    ResultsFooter *m_footer;
    QTimer *m_clock;
    QString m_today;
    QByteArray m_zone;
    bool m_pending = false;
    bool m_held = false;
    int m_updates = 0;
};

} // namespace tavo
