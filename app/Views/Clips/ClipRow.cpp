#include "ClipRow.h"

#include "AppModel.h"
#include "ClipMenu.h"
#include "ClipPicture.h"
#include "ClipTexts.h"
#include "DecisionButtons.h"
#include "NoticeLine.h"
#include "ScoreMeter.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/Dimming.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/RankBadge.h"
#include "Views/Kit/Surface.h"
#include "Views/Publishing/PublicationLine.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tavo {

namespace {

constexpr qreal kRowRadius = 12;
constexpr int kPosterWidth = 120;
constexpr int kPosterHeight = 213; // 120 x 16 / 9
constexpr int kInset = 16;
constexpr int kGap = 16;
constexpr int kMeterWidth = 150;
constexpr int kActionSpacing = 10;
// The texts beside the poster read badly narrower than this.
constexpr int kTextLeast = 200;

} // namespace

ClipRow::ClipRow(AppModel &store, const Clip &clip, QWidget *parent)
    : QWidget(parent), m_store(store), m_clip(clip)
{
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::setCornerRadius(this, kRowRadius);
    auto *row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_row = row;
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(kGap);

    // The poster is a button of its own: it opens the clip too, and only hovering it plays the clip.
    m_poster = new QWidget(this);
    m_poster->setFixedSize(kPosterWidth, kPosterHeight);
    m_poster->setAttribute(Qt::WA_Hover);
    m_poster->setCursor(Qt::PointingHandCursor);
    m_poster->installEventFilter(this);
    m_picture = new ClipPicture(clip, false, kRowRadius, m_poster);
    m_picture->setGeometry(0, 0, kPosterWidth, kPosterHeight);
    m_rank = new RankBadge(clip.rank, m_poster);
    m_rank->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_rank->move(8, 8);
    row->addWidget(m_poster, 0, Qt::AlignTop | Qt::AlignLeading);

    auto *column = new QVBoxLayout;
    m_column = column;
    column->setSpacing(8);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    m_title = new ClampedLabel(QString(), Font::system(15, QFont::DemiBold), Foreground::Primary, 2, this);
    m_menuButton = new QToolButton(this);
    m_menuButton->setIcon(Icons::icon(u"ellipsis"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_menuButton->setToolTip(QStringLiteral("More"));
    m_menuButton->setAccessibleName(QStringLiteral("More"));
    auto *menu = new QMenu(m_menuButton);
    m_menuButton->setMenu(menu);
    // Filled as it opens, from the clip as it is then.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        ClipMenu::fill(menu, m_store, m_clip);
    });
    titleLine->addWidget(m_title, 1, Qt::AlignTop);
    titleLine->addWidget(m_menuButton, 0, Qt::AlignTop);
    column->addLayout(titleLine);
    m_hook =
        new ClampedLabel(QString(), Font::system(13, QFont::Medium), Foreground(Palette::markText), 2, this);
    m_summary = new ClampedLabel(QString(), Font::bodyText(), Foreground::Secondary, 5, this);
    m_facts = new ThemedLabel(QString(), Font::withTabularDigits(Font::meta()), Foreground::Secondary, this);
    // Publication line: filled by the publishing views from AppModel::publication(for:).
    m_publicationSlot = new QWidget(this);
    m_publicationSlot->setObjectName(QStringLiteral("publicationSlot"));
    auto *slotLayout = new QVBoxLayout(m_publicationSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_publicationSlot->hide();
    m_problems = new QWidget(this);
    auto *problems = new QVBoxLayout(m_problems);
    problems->setContentsMargins(0, 0, 0, 0);
    problems->setSpacing(4);
    for (QWidget *widget :
         std::initializer_list<QWidget *>{m_hook, m_summary, m_facts, m_publicationSlot, m_problems})
        column->addWidget(widget);
    column->addStretch(1);
    auto *actions = new QBoxLayout(QBoxLayout::LeftToRight);
    m_actions = actions;
    actions->setSpacing(kActionSpacing);
    m_edit = quietButton(new QPushButton(Icons::icon(u"scissors"), QStringLiteral("Edit"), this));
    m_edit->setAutoDefault(false);
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (ClipTexts::isPlayable(m_clip))
            m_store.setEditorClipId(m_clip.id);
    });
    m_decisions = new DecisionButtons(store, clip, false, this);
    m_decisions->setMaximumWidth(260);
    actions->addWidget(m_edit, 0, Qt::AlignLeading);
    actions->addWidget(m_decisions, 1);
    actions->addStretch(1);
    column->addLayout(actions);
    auto *middle = new QWidget(this);
    m_middle = middle;
    middle->setLayout(column);
    column->setContentsMargins(0, 0, 0, 0);
    middle->setMinimumHeight(kPosterHeight);
    row->addWidget(middle, 1);

    m_meter = new ScoreMeter(clip.score.value_or(0), this);
    m_meter->setFixedWidth(kMeterWidth);
    row->addWidget(m_meter, 0, Qt::AlignTop);
    connect(&store, &AppModel::allPublicationsChanged, this, [this] {
        PublicationLine::fill(m_publicationSlot, m_store.publication(m_clip), Foreground::Primary);
    });
    refresh();
}

ClipRow::Form ClipRow::formFor(int width, bool meter, int actions, int decisions)
{
    const int inner = width - 2 * kInset;
    const int beside = inner - kPosterWidth - kGap;
    const int least = std::max(kTextLeast, decisions);
    for (const bool below : {false, true}) {
        if (below && !meter)
            break;
        const int text = beside - (meter && !below ? kMeterWidth + kGap : 0);
        if (text >= actions)
            return {false, below, false};
        if (text >= least)
            return {false, below, true};
    }
    return {true, meter, inner < actions};
}

void ClipRow::fitTo(int width)
{
    const int actions = m_edit->sizeHint().width() + kActionSpacing + m_decisions->lineWidth();
    apply(formFor(width, m_clip.score.has_value(), actions, m_decisions->lineWidth()));
    // Beside "Edit" the pair keeps its one line: a row shares what is left between the pair and the stretch
    // after it down to their least, and the pair's least is its stacked form.
    m_decisions->setMinimumWidth(m_form.buttonsWrap ? 0 : m_decisions->lineWidth());
}

void ClipRow::apply(const Form &form)
{
    if (form == m_form)
        return;
    const Form was = std::exchange(m_form, form);
    if (form.meterBelow != was.meterBelow) {
        if (form.meterBelow) {
            m_row->removeWidget(m_meter);
            m_column->insertWidget(m_column->indexOf(m_problems) + 1, m_meter, 0, Qt::AlignLeading);
        } else {
            m_column->removeWidget(m_meter);
            m_row->addWidget(m_meter, 0, Qt::AlignTop);
        }
        // The move gives the meter another parent, which hides it until the next turn of the event loop; a
        // hidden meter takes no room, so the height a page asks for right after would leave it out.
        m_meter->setVisible(m_clip.score.has_value());
    }
    m_row->setDirection(form.posterAbove ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_middle->setMinimumHeight(form.posterAbove ? 0 : kPosterHeight);
    m_actions->setDirection(form.buttonsWrap ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_actions->setAlignment(m_decisions, form.buttonsWrap ? Qt::AlignLeading : Qt::Alignment());
    // A layout keeps the heights it worked out for a width until it is told: each level is told here.
    m_actions->invalidate();
    m_column->invalidate();
    m_middle->updateGeometry();
    m_row->invalidate();
    updateGeometry();
}

void ClipRow::resizeEvent(QResizeEvent *event)
{
    fitTo(width());
    QWidget::resizeEvent(event);
}

void ClipRow::setClip(const Clip &clip)
{
    if (clip == m_clip)
        return;
    m_clip = clip;
    refresh();
}

void ClipRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ClipRow::refresh()
{
    const Clip &clip = m_clip;
    m_rank->setRank(clip.rank);
    m_picture->setClip(clip);
    // The row's picture has no room for why a render failed; its poster says it when pointed at.
    const QString failure = ClipTexts::renderFailure(clip);
    if (m_poster->toolTip() != failure)
        m_poster->setToolTip(failure);
    if (m_title->text() != clip.title)
        m_title->setText(clip.title);
    const std::optional<QString> hook = ClipTexts::rowHook(clip);
    m_hook->setText(hook.value_or(QString()));
    m_hook->setVisible(hook.has_value());
    const std::optional<QString> summary = ClipTexts::rowSummary(clip);
    m_summary->setText(summary.value_or(QString()));
    m_summary->setVisible(summary.has_value());
    m_facts->setText(ClipTexts::rowFacts(clip));

    // One label per problem; rebuilt only when the list changes.
    const QList<QString> problems = ClipTexts::problems(clip);
    QList<NoticeLine *> lines = m_problems->findChildren<NoticeLine *>(Qt::FindDirectChildrenOnly);
    QStringList shown;
    for (const NoticeLine *line : lines)
        shown.append(line->text());
    if (shown != QStringList(problems)) {
        qDeleteAll(lines);
        for (const QString &problem : problems) {
            auto *line =
                new NoticeLine(QStringLiteral("exclamationmark.circle.fill"), problem,
                               Font::system(12, QFont::Medium), Foreground(Palette::markText), 0, m_problems);
            m_problems->layout()->addWidget(line);
        }
    }
    m_problems->setVisible(!problems.isEmpty());

    PublicationLine::fill(m_publicationSlot, m_store.publication(clip), Foreground::Primary);
    m_edit->setEnabled(ClipTexts::isPlayable(clip));
    m_decisions->setClip(clip);
    m_meter->setVisible(clip.score.has_value());
    if (clip.score)
        m_meter->setScore(*clip.score);
    // A meter that comes or goes changes the room the texts have.
    if (testAttribute(Qt::WA_Resized))
        fitTo(width());
    const QString name = ClipTexts::accessibleName(clip);
    if (accessibleName() != name)
        setAccessibleName(name);
    drawAtOpacity(this, ClipTexts::rowOpacity(clip));
}

QStringList ClipRow::shownTexts() const
{
    QStringList texts{m_title->text()};
    for (const QLabel *label :
         {static_cast<const QLabel *>(m_hook), static_cast<const QLabel *>(m_summary)}) {
        if (!label->isHidden())
            texts.append(label->text());
    }
    texts.append(m_facts->text());
    for (const NoticeLine *line : m_problems->findChildren<NoticeLine *>(Qt::FindDirectChildrenOnly))
        texts.append(line->text());
    return texts;
}

void ClipRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSurface(painter, QRectF(rect()), kRowRadius, Palette::card, this);
    if (m_selected) {
        painter.setPen(QPen(Palette::mark.resolved(this), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRowRadius - 1, kRowRadius - 1);
    }
}

bool ClipRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_poster) {
        switch (event->type()) {
        case QEvent::Enter:
            m_picture->setHovering(true);
            break;
        case QEvent::Leave:
            m_picture->setHovering(false);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ClipRow::mousePressEvent(QMouseEvent *event)
{
    // Taken, so that the release comes here too.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void ClipRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Clicks on the row's own controls stay with them; the rest of the rounded card opens the clip.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT opened();
}

void ClipRow::keyPressEvent(QKeyEvent *event)
{
    if (ClipMenu::opensClip(event->key())) {
        Q_EMIT opened();
        return;
    }
    if (ClipMenu::opensMenu(event->key(), event->modifiers())) {
        // Where the platform puts a menu asked for from the keyboard: the middle of the focused widget.
        ClipMenu::popUp(this, m_store, m_clip, mapToGlobal(rect().center()));
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClipRow::contextMenuEvent(QContextMenuEvent *event)
{
    ClipMenu::popUp(this, m_store, m_clip, event->globalPos());
}

} // namespace tavo
