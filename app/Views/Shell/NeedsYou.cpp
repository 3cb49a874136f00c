/*
 * Turns the store's list of waiting items into row cards, and shows a running job as a progress
 * card. Each refresh asks the store for its items, has `content` decide what an item's row says
 * and which buttons it has, and has `makeRow` bind those buttons to store calls by their text.
 * Rows are kept by item id between refreshes, so an unchanged item keeps its widget. Actions go to
 * the store, whose change signals lead back to a refresh. `RunningRow` works apart from the list:
 * its owner passes in a new job, and it rewrites only what differs.
 */
#include "NeedsYou.h"

#include "AppModel.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/Group2.h"
#include "Views/Kit/StageTrack.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Week.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

namespace {

// The symbol on its tint at 12 %, in a 28-point rounded square.
class TintedSymbol : public QWidget {
public:
    TintedSymbol(const QString &symbol, ThemeColor tint, QWidget *parent)
        : QWidget(parent), m_symbol(symbol), m_tint(tint)
    {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved at paint time against this widget, so a repaint picks up the
        // colours then in force.
        const QColor tint = m_tint.resolved(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(shape, Palette::withOpacity(tint, 0.12));
        // 6 + 16 + 6 = 28, which centres the symbol in the square.
        Icons::paint(p, QRectF(6, 6, 16, 16), m_symbol, tint, QFont::Medium);
    }

private:
    QString m_symbol;
    ThemeColor m_tint;
};

// Only exactly 1 takes the singular: 1 gives "1 clip", 3 gives "3 clips" and 0 gives "0 clips".
QString count(qint64 n, const QString &one, const QString &many)
{
    return n == 1 ? QStringLiteral("1 ") + one : QString::number(n) + u' ' + many;
}

QPushButton *needsYouButton(const QString &text, bool prominent, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    prominent ? prominentButton(button) : quietButton(button);
    // Push buttons inside a dialog are auto-default unless told otherwise, and Enter could then
    // press one of these.
    button->setAutoDefault(false);
    setControlSize(button, ControlSize::Small);
    return button;
}

} // namespace

// ---- NeedsYouRow

NeedsYouRow::NeedsYouRow(const QString &symbol, ThemeColor tint, const QString &title, const QString &detail,
                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("needsYouRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new TintedSymbol(symbol, tint, this), 0, Qt::AlignVCenter);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    m_title = new ClampedLabel(title, Font::system(13.5, QFont::DemiBold), Foreground::Primary, 1, this);
    m_title->setObjectName(QStringLiteral("needsYouTitle"));
    text->addWidget(m_title);
    m_detail = new ClampedLabel(detail, Font::system(12), Foreground::Secondary, 2, this);
    m_detail->setObjectName(QStringLiteral("needsYouDetail"));
    text->addWidget(m_detail);
    // The stretch of 1 gives the texts all spare width; the symbol and the buttons keep their own.
    row->addLayout(text, 1);
    // The buttons get a container of their own, so `addButton` can append to its layout without
    // knowing what else the row holds.
    m_actions = new QWidget(this);
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(6);
    row->addWidget(m_actions, 0, Qt::AlignVCenter);
}

// The click handler owns the action, which therefore lives as long as the button. An empty action
// is allowed and makes a button that does nothing when clicked. Buttons appear in the order of the
// calls, and the returned pointer lets the caller set further state, as `makeRow` does with the
// enabled flag.
QPushButton *NeedsYouRow::addButton(const QString &text, bool prominent, std::function<void()> action)
{
    QPushButton *button = needsYouButton(text, prominent, m_actions);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    m_actions->layout()->addWidget(button);
    m_buttons.append(button);
    return button;
}

void NeedsYouRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSurface(p, QRectF(rect()), 12, Palette::card, this);
}

// ---- NeedsYou

std::optional<NeedsYou::Content> NeedsYou::content(const AppModel &store, const InboxItem &item)
{
    switch (item.kind) {
    case InboxItem::Kind::Review:
        return std::nullopt;
    case InboxItem::Kind::Failed: {
        const std::optional<Video> video = store.video(item.videoId);
        if (!video)
            return std::nullopt;
        // The job and its error are both optional, so each is checked before the message is read;
        // a failure without a message gets the general sentence.
        const QString detail =
            item.job && item.job->error ? item.job->error->message : QStringLiteral("Something went wrong.");
        return Content{QStringLiteral("exclamationmark.triangle"),
                       Palette::stop,
                       QStringLiteral("Couldn't cut ") + video->title,
                       detail,
                       {{QStringLiteral("Open"), false, true}, {QStringLiteral("Try Again"), true, true}}};
    }
    case InboxItem::Kind::Changes: {
        const std::optional<Video> video = store.video(item.videoId);
        if (!video)
            return std::nullopt;
        return Content{QStringLiteral("bubble.left.and.text.bubble.right"),
                       Palette::mark,
                       QStringLiteral("The client asked for changes on ") +
                           count(item.clipIds.size(), QStringLiteral("clip"), QStringLiteral("clips")),
                       video->title,
                       {{QStringLiteral("Open"), false, true}}};
    }
    case InboxItem::Kind::Plan: {
        if (!item.plan)
            return std::nullopt;
        const PostingPlan &plan = *item.plan;
        // A plan without posts still gets its row, reading "0 posts to approve", but its "Approve"
        // button is disabled; "See Week" stays usable.
        const qint64 posts = plan.items.size();
        return Content{
            QStringLiteral("calendar"),
            Palette::mark,
            QStringLiteral("Week of ") + Week::label(plan.weekStart) + QStringLiteral(": ") +
                count(posts, QStringLiteral("post"), QStringLiteral("posts")) + QStringLiteral(" to approve"),
            plan.note.isEmpty() ? QStringLiteral("Nothing goes out until you approve it.") : plan.note,
            {{QStringLiteral("See Week"), false, true}, {QStringLiteral("Approve"), true, posts > 0}}};
    }
    case InboxItem::Kind::Reconnect: {
        if (!item.channel)
            return std::nullopt;
        return Content{QStringLiteral("antenna.radiowaves.left.and.right.slash"),
                       Palette::stop,
                       item.channel->title + QStringLiteral(" needs signing in again"),
                       QStringLiteral("Posts on it wait until it's connected."),
                       {{QStringLiteral("Sign In"), true, true}}};
    }
    case InboxItem::Kind::PutOff: {
        if (item.requestIds.isEmpty())
            return std::nullopt;
        return Content{QStringLiteral("photo"),
                       Palette::mark,
                       count(item.requestIds.size(), QStringLiteral("picture request"),
                             QStringLiteral("picture requests")) +
                           QStringLiteral(" put off"),
                       QStringLiteral("Clips wait for a picture, a link or a note."),
                       {{QStringLiteral("Show"), true, true}}};
    }
    }
    // The switch has no default, so a compiler can warn when a new kind is left out. A value that
    // matches no case ends here, without a row.
    return std::nullopt;
}

NeedsYou::NeedsYou(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("needsYou"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    // The group is built around the list, so `m_list` must exist first.
    m_group = new Group2(QStringLiteral("Needs you"), 0, m_list, this);
    stack->addWidget(m_group);
    // A row's text draws on videos, clips, plans, channels and requests, so a change to any of
    // them triggers a full refresh. The braced list compiles only while these signals all have the
    // same signature.
    for (auto signal :
         {&AppModel::allVideosChanged, &AppModel::allClipsChanged, &AppModel::allPlansChanged,
          &AppModel::allChannelsChanged, &AppModel::workspacesChanged, &AppModel::workspaceIdChanged,
          &AppModel::resourceRequestsChanged, &AppModel::laterRequestsChanged})
        connect(&m_store, signal, this, &NeedsYou::refresh);
    refresh();
}

// Read from the layout rather than from the hash, because only the layout knows the order on
// screen. Layout entries that are not rows are passed over.
QList<NeedsYouRow *> NeedsYou::rows() const
{
    QList<NeedsYouRow *> shown;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (auto *row = qobject_cast<NeedsYouRow *>(m_listLayout->itemAt(i)->widget()))
            shown.append(row);
    }
    return shown;
}

// Builds the widget and gives each button its action by comparing the button's text. A text that
// matches no branch leaves the action empty, and the button then does nothing.
NeedsYouRow *NeedsYou::makeRow(const InboxItem &item, const Content &content)
{
    auto *row = new NeedsYouRow(content.symbol, content.tint, content.title, content.detail, m_list);
    // The actions copy this pointer and the parts of the item they need. They must not refer to
    // `item` itself, which belongs to the list in `refresh` and is gone by the time of a click.
    AppModel *store = &m_store;
    for (const Button &button : content.buttons) {
        std::function<void()> action;
        if (button.text == u"Open") {
            action = [store, id = item.videoId] { store->go(Screen::video(id)); };
        } else if (button.text == u"Try Again") {
            action = [store, job = item.job] {
                if (job)
                    store->retry(*job);
            };
        } else if (button.text == u"See Week") {
            action = [store] { store->go(Screen::of(Screen::Kind::Calendar)); };
        } else if (button.text == u"Approve") {
            action = [store, plan = item.plan] {
                if (plan)
                    store->approve(*plan);
            };
        } else if (button.text == u"Show") {
            // Put off no longer: the picture sheet offers them again, one at a time.
            action = [store] { store->setLaterRequests({}); };
        } else if (button.text == u"Sign In") {
            action = [store, platform = item.channel ? item.channel->platform : QString()] {
                store->connectChannel(platform);
            };
        }
        row->addButton(button.text, button.prominent, std::move(action))->setEnabled(button.enabled);
    }
    return row;
}

// Reconciles the rows on screen with the store's items. With rows A and B and new items B and C,
// where B is unchanged, B's widget moves to `next`, C gets a new one, and A, left behind in
// `m_rows`, is taken down.
void NeedsYou::refresh()
{
    const QList<InboxItem> items = m_store.needsYouItems();
    setVisible(!items.isEmpty());
    // The count is of the items, also those that show no row.
    m_group->setCount(items.size());

    QHash<QString, NeedsYouRow *> next;
    QHash<QString, InboxItem> nextItems;
    QList<NeedsYouRow *> order;
    for (const InboxItem &item : items) {
        const QString id = item.id();
        // Items without content are skipped, and of several items with the same id only the first
        // gets a row.
        const std::optional<Content> shown = content(m_store, item);
        if (!shown || next.contains(id))
            continue;
        NeedsYouRow *row = m_rows.value(id);
        // A row whose item changed is made again; an unchanged one stays as it is.
        if (row && !(m_items.value(id) == item && content(m_store, m_items.value(id)) == shown)) {
            m_listLayout->removeWidget(row);
            // Deletion waits for the event loop, so the old row is hidden at once or it would
            // still be drawn beside its replacement. Waiting also matters because a click in this
            // very row may have led here, and its button must outlive its own signal.
            row->hide();
            row->deleteLater();
            row = nullptr;
        }
        if (!row)
            row = makeRow(item, *shown);
        // Whatever is still in `m_rows` after the loop counts as gone, so a row that is kept must
        // leave it here or it would be deleted below.
        m_rows.remove(id);
        next.insert(id, row);
        nextItems.insert(id, item);
        order.append(row);
    }
    for (NeedsYouRow *gone : std::as_const(m_rows)) {
        m_listLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    // Replaced only after the leftovers have been dealt with, since the loop above reads the old
    // hash.
    m_rows = next;
    m_items = nextItems;
    // Every row is taken out and put in again at its index, so the layout follows the order of the
    // items even when kept rows have changed places. Removing a new row that is not in the layout
    // yet does no harm, and a child made after its parent was shown stays hidden until `show`.
    for (int i = 0; i < order.size(); ++i) {
        m_listLayout->removeWidget(order.at(i));
        m_listLayout->insertWidget(i, order.at(i));
        order.at(i)->show();
    }
}

// ---- RunningRow

QString RunningRow::statusLine(const Job &job)
{
    return job.message.value_or(QStringLiteral("Queued")) + QStringLiteral(" · ") +
           QString::number(job.progress) + u'%';
}

QString RunningRow::title(const AppModel &store, const Job &job)
{
    const std::optional<Video> video = store.video(job.videoId);
    return video ? video->title : QStringLiteral("Video");
}

// The labels start empty and `refresh` fills them at the end, so it must run after the labels and
// the track exist.
RunningRow::RunningRow(AppModel &store, const Job &job, QWidget *parent)
    : QWidget(parent), m_store(store), m_job(job)
{
    setObjectName(QStringLiteral("runningRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    m_title = new ClampedLabel(QString(), Font::system(13.5, QFont::DemiBold), Foreground::Primary, 1, this);
    m_title->setObjectName(QStringLiteral("runningTitle"));
    top->addWidget(m_title, 1);
    // Tabular digits all have one width, so the line does not jitter as the percentage counts up.
    m_status =
        new ThemedLabel(QString(), Font::withTabularDigits(Font::system(12)), Foreground::Secondary, this);
    m_status->setObjectName(QStringLiteral("runningStatus"));
    top->addWidget(m_status, 0);
    column->addLayout(top);
    m_track = new StageTrack(job, 3, this);
    column->addWidget(m_track);
    row->addLayout(column, 1);
    m_open = needsYouButton(QStringLiteral("Open"), false, this);
    row->addWidget(m_open, 0, Qt::AlignVCenter);
    m_stop = needsYouButton(QStringLiteral("Stop"), false, this);
    row->addWidget(m_stop, 0, Qt::AlignVCenter);
    // Both handlers read `m_job` at the click instead of keeping a copy, so after `setJob` they
    // act on the latest job.
    connect(m_open, &QPushButton::clicked, this, [this] { m_store.go(Screen::video(m_job.videoId)); });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_store.cancel(m_job); });
    // The title is looked up in the store and is not part of the job, so a renamed video has to be
    // noticed separately.
    connect(&m_store, &AppModel::allVideosChanged, this, &RunningRow::refresh);
    refresh();
}

void RunningRow::setJob(const Job &job)
{
    if (job == m_job)
        return;
    // Stored before the refresh, which reads only the member.
    m_job = job;
    refresh();
}

// Each part is compared before it is set, so a progress step from 45 to 46 % touches the status
// but leaves the title alone.
void RunningRow::refresh()
{
    const QString name = title(m_store, m_job);
    if (m_title->text() != name)
        m_title->setText(name);
    const QString status = statusLine(m_job);
    if (m_status->text() != status)
        m_status->setText(status);
    if (!(m_track->job() == m_job))
        m_track->setJob(m_job);
}

void RunningRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSurface(p, QRectF(rect()), 12, Palette::card, this);
}

} // namespace tavo
