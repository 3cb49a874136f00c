/*
 * Shows what the store reports as running, in a stack of small lines at the foot of the sidebar.
 * The constructor builds every row once; after that refresh() only fills, shows and hides them, on
 * signals from the store and from the shared Watch. refresh() ends by reading the rows back
 * through the text getters to make the accessible name. The getters treat a hidden row as empty,
 * so visibility has to be set before that step.
 */
#include "StatusFoot.h"

#include "Watch.h"

#include "AppModel.h"
#include "Views/Icons.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/StageTrack.h"
#include "Views/Kit/ThemedLabel.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <mutex>

namespace tavo {

namespace {

// The status dot. It keeps the theme colour unresolved and resolves it against itself at each
// paint and each call of color().
class FootDot : public QWidget {
public:
    explicit FootDot(QWidget *parent) : QWidget(parent) { setFixedSize(6, 6); }
    void setColor(ThemeColor color)
    {
        m_color = color;
        update();
    }
    QColor color() const { return m_color.resolved(this); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color());
        p.drawEllipse(QRectF(rect()));
    }

private:
    ThemeColor m_color = Palette::go;
};

// A line that shortens its text with an ellipsis at the end when the column is too narrow; the column's width
// is the sidebar's to choose, never the text's.
ElidedLabel *endTruncated(const QFont &font, Foreground foreground, QWidget *parent)
{
    auto *label = new ElidedLabel(font, foreground, Qt::ElideRight, parent);
    // Ignored makes the layout disregard the text's own width, so a long title cannot push the
    // column wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// Puts a symbol before a label made without a parent. The row adopts the label, so it owns it, and
// hiding the row hides both.
QWidget *symbolRow(const QString &symbol, ThemedLabel *label, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    line->addWidget(new SymbolView(symbol, 11, Foreground::Secondary, row), 0, Qt::AlignVCenter);
    label->setParent(row);
    line->addWidget(label, 1);
    return row;
}

// Screen readers meet the foot as one element: its name reads the rows, and its one child is the settings
// button, so the texts are not read a second time on their own.
class StatusFootAccessible : public QAccessibleWidget {
public:
    explicit StatusFootAccessible(StatusFoot *foot) : QAccessibleWidget(foot, QAccessible::StaticText) {}

    // Fixed at one, so child(), indexOfChild() and childAt() must all agree that index 0 is the
    // settings button and that nothing else is a child.
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(foot()->settingsButton()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == foot()->settingsButton() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *button = child(0);
        // The point and the button's rect are both in screen coordinates, so they compare
        // directly. Null means the point meets no child, only the foot itself.
        return button && button->rect().contains(x, y) ? button : nullptr;
    }

private:
    StatusFoot *foot() const { return static_cast<StatusFoot *>(widget()); }
};

QAccessibleInterface *statusFootAccessible(const QString &className, QObject *object)
{
    // Null for other classes leaves them to Qt's other factories.
    if (className != QLatin1String(StatusFoot::staticMetaObject.className()))
        return nullptr;
    auto *foot = qobject_cast<StatusFoot *>(object);
    return foot ? new StatusFootAccessible(foot) : nullptr;
}

} // namespace

StatusFoot::StatusFoot(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("statusFoot"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 12);
    column->setSpacing(6);

    // Holds the title and the track together, so that one setVisible() hides both and the column
    // closes the gap.
    m_jobRow = new QWidget(this);
    auto *job = new QVBoxLayout(m_jobRow);
    job->setContentsMargins(0, 0, 0, 2);
    job->setSpacing(4);
    m_jobTitle = endTruncated(Font::system(11, QFont::Medium), Foreground::Primary, m_jobRow);
    job->addWidget(m_jobTitle);
    // Starts with an empty job: refresh() sets a real one whenever a job is active and hides the
    // row otherwise.
    m_track = new StageTrack(Job{}, 3, m_jobRow);
    job->addWidget(m_track);
    column->addWidget(m_jobRow);

    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(7);
    m_dot = new FootDot(this);
    statusRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_status = endTruncated(Font::system(11), Foreground::Secondary, this);
    m_status->setObjectName(QStringLiteral("statusText"));
    statusRow->addWidget(m_status, 1);
    statusRow->addSpacing(4);
    m_settings = new QToolButton(this);
    m_settings->setObjectName(QStringLiteral("settingsLink"));
    m_settings->setAutoRaise(true);
    m_settings->setIcon(Icons::icon(u"gearshape", Foreground::Secondary));
    m_settings->setIconSize(QSize(12, 12));
    m_settings->setToolTip(QStringLiteral("Settings (Ctrl+,)"));
    m_settings->setAccessibleName(QStringLiteral("Settings"));
    // The foot opens nothing itself; the click leaves as its own signal, which SidebarView passes
    // on.
    connect(m_settings, &QToolButton::clicked, this, &StatusFoot::settingsRequested);
    statusRow->addWidget(m_settings, 0, Qt::AlignVCenter);
    column->addLayout(statusRow);

    // No parent yet: symbolRow() gives it one.
    m_watch = endTruncated(Font::system(11), Foreground::Secondary, nullptr);
    m_watchRow = symbolRow(QStringLiteral("binoculars"), m_watch, this);
    column->addWidget(m_watchRow);
    m_quota = new ThemedLabel(QString(), Font::system(11), Foreground::Secondary, nullptr);
    m_quotaRow = symbolRow(QStringLiteral("pause.circle"), m_quota, this);
    column->addWidget(m_quotaRow);
    m_spend =
        new ThemedLabel(QString(), Font::withTabularDigits(Font::system(11)), Foreground::Secondary, this);
    column->addWidget(m_spend);

    static std::once_flag accessible;
    // Installed once per process, and before the first refresh(), since setting the accessible
    // name there can make Qt create the foot's interface.
    std::call_once(accessible, [] { QAccessible::installFactory(statusFootAccessible); });

    // Whichever signal comes, refresh() reads everything again, so no handler has to know what
    // changed.
    for (auto signal :
         {&AppModel::engineStateChanged, &AppModel::allVideosChanged, &AppModel::agentRunsChanged,
          &AppModel::allChannelsChanged, &AppModel::workspacesChanged, &AppModel::workspaceIdChanged,
          &AppModel::quotaChanged, &AppModel::spendChanged, &AppModel::stateUnreadChanged,
          &AppModel::knowsEngineStateChanged})
        connect(&m_store, signal, this, &StatusFoot::refresh);
    // The watch line follows the client's watch settings, which live beside the store.
    connect(&Watch::shared(), &Watch::changed, this, &StatusFoot::refresh);
    refresh();
}

void StatusFoot::refresh()
{
    const QList<Job> jobs = m_store.activeJobs();
    m_jobRow->setVisible(!jobs.isEmpty());
    if (!jobs.isEmpty()) {
        // Only the first active job is shown. The reference points into the local list, which
        // lives to the end of the function.
        const Job &job = jobs.first();
        const std::optional<Video> video = m_store.video(job.videoId);
        // The store may have no video for the job, and the title is then a plain "Video". The cast
        // holds because endTruncated() made this label, though its field is declared as a
        // ThemedLabel; the same goes for the status and watch labels.
        static_cast<ElidedLabel *>(m_jobTitle)->setFullText(video ? video->title : QStringLiteral("Video"));
        m_track->setJob(job);
    }

    const AppModel::StatusLine line = m_store.statusLine();
    // Any state other than Go and Wait gets the stop colour.
    static_cast<FootDot *>(m_dot)->setColor(line.dot == AppModel::StatusDot::Go     ? Palette::go
                                            : line.dot == AppModel::StatusDot::Wait ? Palette::wait
                                                                                    : Palette::stop);
    static_cast<ElidedLabel *>(m_status)->setFullText(line.text);

    // The watch, quota and spend lines work alike: no value hides the line and also clears its
    // text, so nothing old is left in it.
    const std::optional<QString> watch = m_store.watchLine();
    m_watchRow->setVisible(watch.has_value());
    static_cast<ElidedLabel *>(m_watch)->setFullText(watch.value_or(QString()));
    const std::optional<QString> quota = m_store.quotaLine();
    m_quotaRow->setVisible(quota.has_value());
    m_quota->setText(quota.value_or(QString()));
    const std::optional<QString> spend = m_store.spendLine();
    m_spend->setVisible(spend.has_value());
    m_spend->setText(spend.value_or(QString()));

    // What screen readers read for the foot: its rows in order.
    QStringList read;
    // Has to come after the setVisible() calls above, because the getters look at the rows'
    // visibility.
    if (!jobs.isEmpty())
        read << jobTitle() << StageTrack::accessibleLabel(jobs.first());
    read << statusText() << watchText() << quotaText() << spendText();
    // Hidden rows read as empty strings and are dropped before the join: with only a status and a
    // spend line, the name is those two with one comma between, not a run of commas.
    read.removeAll(QString());
    setAccessibleName(read.join(QStringLiteral(", ")));
}

QString StatusFoot::jobTitle() const
{
    // isVisibleTo() asks whether the row would show if the foot did. isVisible() would be false
    // until the window is on screen, and the name made in the constructor would lack these rows.
    return m_jobRow->isVisibleTo(this) ? static_cast<ElidedLabel *>(m_jobTitle)->fullText() : QString();
}

QString StatusFoot::statusText() const
{
    // Needs no visibility check, as the status row is never hidden. The full text is returned, not
    // the shortened one on screen.
    return static_cast<ElidedLabel *>(m_status)->fullText();
}

QColor StatusFoot::dotColor() const
{
    return static_cast<FootDot *>(m_dot)->color();
}

QString StatusFoot::watchText() const
{
    return m_watchRow->isVisibleTo(this) ? static_cast<ElidedLabel *>(m_watch)->fullText() : QString();
}

QString StatusFoot::quotaText() const
{
    return m_quotaRow->isVisibleTo(this) ? m_quota->text() : QString();
}

QString StatusFoot::spendText() const
{
    return m_spend->isVisibleTo(this) ? m_spend->text() : QString();
}

} // namespace tavo
