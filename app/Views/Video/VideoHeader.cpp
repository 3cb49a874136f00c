#include "VideoHeader.h"

#include "Views/Kit/RelativeClock.h"

#include "AppModel.h"
#include "MoreClipsPopover.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/StatusPill.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Kit/VideoThumb.h"
#include "Views/Library/VideoMenu.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavo {

using VideoHeaderTexts::Action;
using VideoHeaderTexts::ActionButton;

namespace {

constexpr int kThumbWidth = 220;
constexpr int kLeastSpace = 16; // before "Publish…" and the send button
// The least width the title and its lines take beside the picture; narrower, they go under it.
constexpr int kFactsBeside = 260;

} // namespace

// ---- one form of the action row

VideoActionRow::VideoActionRow(bool compact, QWidget *parent) : QWidget(parent), m_compact(compact)
{
    setObjectName(compact ? QStringLiteral("compactActions") : QStringLiteral("fullActions"));
    setControlSize(this, ControlSize::Large);
    // The buttons on the whole video lead, "Publish…" and the send button trail; a row too narrow for
    // both groups puts the trailing one on a line under the other.
    m_row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    auto *leading = new QWidget(this);
    auto *leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->setSpacing(8);
    m_trailing = new QWidget(this);
    auto *trailingRow = new QHBoxLayout(m_trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(8);
    QHBoxLayout *group = leadingRow;

    // Every button in the order the row shows them; the state chooses which are visible.
    const auto add = [this, &group](Action action, const QString &symbol, bool brand) {
        auto *button = new QPushButton(this);
        button->setIcon(Icons::icon(symbol, brand ? Foreground(Palette::ink) : Foreground::Primary));
        brand ? prominentButton(button) : quietButton(button);
        button->setAutoDefault(false);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->hide();
        connect(button, &QPushButton::clicked, this, [this, action] { Q_EMIT triggered(action); });
        m_buttons.insert(int(action), button);
        group->addWidget(button, 0, Qt::AlignVCenter);
    };
    add(Action::Stop, QStringLiteral("stop.fill"), false);
    add(Action::CutAgain, QStringLiteral("arrow.clockwise"), false);
    add(Action::MoreClips, QStringLiteral("plus.rectangle.on.rectangle"), false);
    add(Action::Rerender, QStringLiteral("paintbrush"), false);

    m_menu = new QToolButton(this);
    m_menu->setObjectName(QStringLiteral("videoMenu"));
    m_menu->setIcon(Icons::icon(u"ellipsis"));
    m_menu->setIconSize(QSize(16, 16));
    m_menu->setAutoRaise(true);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_menu->setMinimumSize(32, 32); // the large controls' height
    m_menu->setToolTip(QStringLiteral("More"));
    m_menu->setAccessibleName(QStringLiteral("More"));
    auto *menu = new QMenu(m_menu);
    m_menu->setMenu(menu);
    // Filled as it opens, from the video as it is then; a snapshot while it is open leaves it alone.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        Q_EMIT menuAboutToShow(menu);
    });
    m_buttons.insert(int(Action::Menu), m_menu);
    leadingRow->addWidget(m_menu, 0, Qt::AlignVCenter);
    m_row->addWidget(leading, 0, Qt::AlignLeading | Qt::AlignVCenter);

    m_space = new QSpacerItem(kLeastSpace, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_row->addSpacerItem(m_space);
    m_row->addWidget(m_trailing, 0, Qt::AlignLeading | Qt::AlignVCenter);
    group = trailingRow;
    add(Action::Publish, QStringLiteral("play.rectangle.on.rectangle"), false);
    add(Action::Send, QStringLiteral("paperplane"), true);
}

void VideoActionRow::setButtons(const QList<ActionButton> &buttons)
{
    if (buttons == m_shown)
        return;
    m_shown = buttons;
    QSet<int> visible;
    bool trailing = false;
    for (const ActionButton &shown : buttons) {
        visible.insert(int(shown.action));
        trailing = trailing || shown.trailing;
        auto *button = qobject_cast<QPushButton *>(m_buttons.value(int(shown.action)));
        if (!button)
            continue; // the menu looks the same in both forms
        if (button->text() != shown.shown)
            button->setText(shown.shown);
        button->setAccessibleName(shown.title);
        // An icon alone tells its name on hover.
        button->setToolTip(shown.help.isEmpty() && shown.shown.isEmpty() ? shown.title : shown.help);
        button->setEnabled(shown.enabled);
    }
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setVisible(visible.contains(it.key()));
    // The least space only stands before trailing buttons.
    m_space->changeSize(trailing ? kLeastSpace : 0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_trailing->setVisible(trailing);
    m_row->invalidate();
    updateGeometry();
    wrap();
}

QSize VideoActionRow::minimumSizeHint() const
{
    // Wrapped: the wider of the two groups.
    const QSize line = QWidget::minimumSizeHint();
    int widest = 0;
    for (int i = 0; i < m_row->count(); ++i) {
        if (QWidget *group = m_row->itemAt(i)->widget(); group && !group->isHidden())
            widest = std::max(widest, group->sizeHint().width());
    }
    return {widest, line.height()};
}

QSize VideoActionRow::sizeHint() const
{
    // Its one line, whichever form it shows: the header compares it with its width.
    // The least space counts with its width and without spacing around it, as the row's layout counts it.
    int width = 0;
    int height = 0;
    bool any = false;
    for (int i = 0; i < m_row->count(); ++i) {
        QLayoutItem *item = m_row->itemAt(i);
        if (item->spacerItem()) {
            width += item->sizeHint().width();
            continue;
        }
        if (item->isEmpty())
            continue;
        width += (any ? m_row->spacing() : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        any = true;
    }
    return {width, height};
}

void VideoActionRow::wrap()
{
    const auto direction = width() >= sizeHint().width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (direction == m_row->direction())
        return;
    m_row->setDirection(direction);
    updateGeometry();
}

void VideoActionRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    wrap();
}

// ---- the header

VideoHeader::VideoHeader(AppModel &store, const QString &videoId, QWidget *parent)
    : QWidget(parent), m_store(store), m_videoId(videoId)
{
    setObjectName(QStringLiteral("videoHeader"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *top = new QBoxLayout(QBoxLayout::LeftToRight);
    m_top = top;
    top->setSpacing(24);
    m_thumb = new VideoThumb(m_store.video(videoId).value_or(Video{}), std::nullopt, 12, this);
    m_thumb->setFixedSize(kThumbWidth, m_thumb->heightForWidth(kThumbWidth));
    top->addWidget(m_thumb, 0, Qt::AlignTop | Qt::AlignLeading);

    auto *facts = new QVBoxLayout;
    facts->setSpacing(8);
    m_pill = new StatusPill(Job{}, this);
    // How the job the person started ended stands beside its pill: said where the job is shown, and in a row
    // the pill takes anyway, so the page under it does not move when it comes.
    auto *pillRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_pillRow = pillRow;
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(8);
    pillRow->addWidget(m_pill, 0, Qt::AlignLeading | Qt::AlignVCenter);
    m_outcome = new ThemedLabel(QString(), Font::system(12, QFont::Medium), Foreground::Primary, this);
    m_outcome->setObjectName(QStringLiteral("outcomeLine"));
    m_outcome->setWordWrap(true);
    m_outcome->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_outcome->hide();
    pillRow->addWidget(m_outcome, 1);
    facts->addLayout(pillRow);
    m_title = new ClampedLabel(QString(), Font::system(24, QFont::Bold), Foreground::Primary, 3, this);
    m_title->setObjectName(QStringLiteral("videoTitle"));
    facts->addWidget(m_title);

    m_focusLine = new QWidget(this);
    auto *focusRow = new QHBoxLayout(m_focusLine);
    focusRow->setContentsMargins(0, 0, 0, 0);
    focusRow->setSpacing(5);
    focusRow->addWidget(new SymbolView(QStringLiteral("scope"), 12, Foreground::Secondary, m_focusLine), 0,
                        Qt::AlignTop);
    m_focus = new ThemedLabel(QString(), Font::system(12, QFont::Medium), Foreground::Secondary, m_focusLine);
    m_focus->setObjectName(QStringLiteral("focusLine"));
    m_focus->setWordWrap(true);
    focusRow->addWidget(m_focus, 1);
    facts->addWidget(m_focusLine);

    m_source = new ThemedLabel(QString(), Font::system(13), Foreground::Secondary, this);
    m_source->setObjectName(QStringLiteral("sourceLine"));
    m_source->setWordWrap(true);
    facts->addWidget(m_source);
    m_approval = new ThemedLabel(QString(), Font::system(12), Foreground::Secondary, this);
    m_approval->setObjectName(QStringLiteral("approvalLine"));
    facts->addWidget(m_approval);
    facts->addStretch(1);
    top->addLayout(facts, 1);
    column->addLayout(top);

    // Both forms of the row; the full one never holds the header wider than the page, as the compact one
    // takes over where it does not fit.
    m_full = new VideoActionRow(false, this);
    m_full->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_compact = new VideoActionRow(true, this);
    m_compact->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_compact->hide();
    column->addWidget(m_full);
    column->addWidget(m_compact);

    for (VideoActionRow *row : {m_full, m_compact}) {
        connect(row, &VideoActionRow::triggered, this, &VideoHeader::act);
        connect(row, &VideoActionRow::menuAboutToShow, this, &VideoHeader::fillMenu);
    }
    for (auto signal : {&AppModel::allVideosChanged, &AppModel::allClipsChanged,
                        &AppModel::workspaceIdChanged, &AppModel::toldEndingsChanged})
        connect(&m_store, signal, this, &VideoHeader::refresh);
    RelativeClock::follow(this, [this] {
        if (const std::optional<Video> video = m_store.video(m_videoId)) {
            const QString source = VideoHeaderTexts::sourceLine(*video);
            if (m_source->text() != source)
                m_source->setText(source);
        }
    });
    refresh();
}

VideoActionRow *VideoHeader::actionRow() const
{
    return m_compact->isHidden() ? m_full : m_compact;
}

void VideoHeader::refresh()
{
    const std::optional<Video> video = m_store.video(m_videoId);
    if (!video)
        return; // the page goes with its video
    const QList<Clip> clips = m_store.clips(m_videoId);
    const qsizetype approved = m_store.approved(m_videoId).size();
    const bool ready = VideoHeaderTexts::hasReadyClips(clips);
    const std::optional<Job> &job = video->latestJob;

    m_thumb->setVideo(*video, clips.isEmpty() ? std::nullopt : clips.first().posterPath);
    m_pill->setVisible(job.has_value());
    if (job)
        m_pill->setJob(*job);
    if (m_title->text() != video->title)
        m_title->setText(video->title);
    const std::optional<QString> focus = VideoHeaderTexts::focusLine(job);
    m_focusLine->setVisible(focus.has_value());
    if (m_focus->text() != focus.value_or(QString()))
        m_focus->setText(focus.value_or(QString()));
    const QString source = VideoHeaderTexts::sourceLine(*video);
    if (m_source->text() != source)
        m_source->setText(source);
    m_source->setVisible(!source.isEmpty());
    const std::optional<QString> approval = VideoHeaderTexts::approvalLine(ready, approved);
    m_approval->setVisible(approval.has_value());
    if (m_approval->text() != approval.value_or(QString()))
        m_approval->setText(approval.value_or(QString()));
    const std::optional<QString> outcome = VideoHeaderTexts::outcomeLine(job, m_store.toldEndings());
    if (m_outcome->text() != outcome.value_or(QString()))
        m_outcome->setText(outcome.value_or(QString()));
    m_outcome->setVisible(outcome.has_value());

    m_full->setButtons(VideoHeaderTexts::actionRow(job, ready, approved, false));
    m_compact->setButtons(VideoHeaderTexts::actionRow(job, ready, approved, true));
    // The pop-up belongs to "More Clips…": it closes when the button goes (a job started), keeping its text.
    if (m_popover && m_popover->isVisible() && actionRow()->button(Action::MoreClips)->isHidden())
        m_popover->hide();
    chooseRow();
}

QSize VideoHeader::minimumSizeHint() const
{
    // The least of the narrow form, whichever form shows now: a page narrower than the two side by side
    // gets the picture over the title, not a header wider than itself.
    const QSize least = QWidget::minimumSizeHint();
    const int narrow =
        std::max({kThumbWidth, m_compact->minimumSizeHint().width(), m_pill->sizeHint().width()});
    return {narrow, least.height()};
}

void VideoHeader::arrange()
{
    const int width = contentsRect().width();
    const auto top = width >= kThumbWidth + m_top->spacing() + kFactsBeside ? QBoxLayout::LeftToRight
                                                                            : QBoxLayout::TopToBottom;
    const int facts = top == QBoxLayout::LeftToRight ? width - kThumbWidth - m_top->spacing() : width;
    // The ending's sentence stands beside the pill while it fits there on one line; else it takes the line
    // under it whole, rather than a word a line.
    const int beside = facts - m_pill->sizeHint().width() - m_pillRow->spacing();
    const int sentence = m_outcome->fontMetrics().horizontalAdvance(m_outcome->text()) + 1;
    const auto pill =
        m_outcome->isHidden() || sentence <= beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (top == m_top->direction() && pill == m_pillRow->direction())
        return;
    m_top->setDirection(top);
    m_pillRow->setDirection(pill);
    updateGeometry();
}

void VideoHeader::chooseRow()
{
    arrange();
    const bool fits = m_full->sizeHint().width() <= contentsRect().width();
    if (fits == m_compact->isHidden())
        return;
    // The row going is hidden before the other shows: showing lays the page out at once, and with both
    // rows shown for that moment the header would be placed a row taller than it is.
    (fits ? m_compact : m_full)->hide();
    (fits ? m_full : m_compact)->show();
    // Place the row now: left to the next layout pass, the row just shown would first paint at the
    // header's corner, over the picture.
    if (layout())
        layout()->activate();
}

void VideoHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    chooseRow();
}

void VideoHeader::askForMore()
{
    if (!m_popover)
        m_popover = new MoreClipsPopover(m_store, m_videoId, this);
    m_popover->open(actionRow()->button(Action::MoreClips));
}

void VideoHeader::act(Action action)
{
    const std::optional<Video> video = m_store.video(m_videoId);
    if (!video)
        return;
    switch (action) {
    case Action::Stop:
        if (video->latestJob)
            m_store.cancel(*video->latestJob);
        return;
    case Action::CutAgain: {
        PlaygroundRequest request;
        request.videoId = video->id;
        m_store.setPlayground(request);
        return;
    }
    case Action::MoreClips:
        askForMore();
        return;
    case Action::Rerender:
        m_store.rerender(*video);
        return;
    case Action::Publish:
        Q_EMIT publishRequested();
        return;
    case Action::Send:
        Q_EMIT sendRequested();
        return;
    case Action::Menu:
        return;
    }
}

void VideoHeader::fillMenu(QMenu *menu)
{
    const std::optional<Video> video = m_store.video(m_videoId);
    if (!video)
        return;
    AppModel *store = &m_store;
    QAction *reveal = menu->addAction(Icons::icon(u"folder"), QStringLiteral("Show in Folder"));
    connect(reveal, &QAction::triggered, menu,
            [store, folder = video->folder] { store->reveal(QUrl::fromLocalFile(folder)); });
    menu->addSeparator();
    VideoMenu::fill(menu, m_store, *video);
}

} // namespace tavo
