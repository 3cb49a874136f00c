#include "ClipEditor.h"

#include "AppModel.h"
#include "ClipEditorModel.h"
#include "ClipEditorRules.h"
#include "ClipEditorWords.h"
#include "Views/BrandButtonStyle.h"
#include "Views/Clips/DecisionButtons.h"
#include "Views/Clips/VersionsMenu.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/RankBadge.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/TextInput.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Players/StageVideo.h"
#include "Views/PosterCache.h"
#include "Views/Root/Spinner.h"
#include "Views/Stage/StageAskPanel.h"
#include "Views/Stage/StageControls.h"
#include "Views/Stage/StageDraftBinding.h"
#include "Views/Stage/StageHeadlinePicker.h"
#include "Views/Stage/StageLookPanel.h"
#include "Views/Stage/StagePlayback.h"
#include "Views/Stage/StageStyle.h"
#include "Views/Stage/StageTabStrip.h"
#include "Views/Stage/StageTimeline.h"
#include "Views/Stage/StageVisualsPanel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QtMath>

#include <functional>

namespace tavo {

// ---- the footer's pieces

// The status line: a notice, the render under way, or the count of unsaved changes.
class ClipEditorStatus : public QWidget {
public:
    explicit ClipEditorStatus(QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_icon = new SymbolView(QStringLiteral("info.circle"), 12, Palette::markText, this);
        m_spinner = new Spinner(12, this);
        m_dot = new QWidget(this);
        m_dot->setFixedSize(6, 6);
        m_dot->installEventFilter(this);
        m_text = new ThemedLabel(QString(), Font::withTabularDigits(StageType::caption()), StageStyle::quiet,
                                 this);
        m_text->setTextFormat(Qt::PlainText);
        row->addWidget(m_icon);
        row->addWidget(m_spinner);
        row->addWidget(m_dot);
        row->addWidget(m_text);
        set({});
    }

    void set(const ClipEditorRules::StatusLine &line)
    {
        using Kind = ClipEditorRules::StatusLine::Kind;
        m_line = line;
        m_icon->setVisible(line.kind == Kind::notice);
        m_spinner->setVisible(line.kind == Kind::busy);
        m_dot->setVisible(line.kind == Kind::changes);
        m_text->setForeground(line.kind == Kind::notice ? Foreground(StageStyle::text)
                                                        : Foreground(StageStyle::quiet));
        m_text->setText(line.text);
    }
    const ClipEditorRules::StatusLine &line() const { return m_line; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dot && event->type() == QEvent::Paint) {
            QPainter p(m_dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Palette::mark.resolved(m_dot));
            p.drawEllipse(QRectF(m_dot->rect()));
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    ClipEditorRules::StatusLine m_line;
    SymbolView *m_icon;
    Spinner *m_spinner;
    QWidget *m_dot;
    ThemedLabel *m_text;
};

// The Apply button: its title and, fainter and smaller, the key that does the same.
class ClipEditorApplyButton : public QPushButton {
public:
    explicit ClipEditorApplyButton(QWidget *parent) : QPushButton(parent) { prominentButton(this); }

    QSize sizeHint() const override
    {
        QSize size = QPushButton::sizeHint();
        size.rwidth() += 8 + qCeil(QFontMetricsF(hintFont()).horizontalAdvance(kHint));
        return size;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
        QColor ink = palette().color(QPalette::ButtonText);
        if (const auto *capsule = qobject_cast<const CapsuleButtonStyle *>(style()))
            ink = capsule->currentLook(this).text;
        const QFont titleFont = CapsuleButtonStyle::labelFont(controlSize(this));
        const qreal titleWidth = QFontMetricsF(titleFont).horizontalAdvance(text());
        const qreal hintWidth = QFontMetricsF(hintFont()).horizontalAdvance(kHint);
        qreal x = (width() - titleWidth - 8 - hintWidth) / 2;
        p.setFont(titleFont);
        p.setPen(ink);
        p.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        x += titleWidth + 8;
        QColor faint = ink;
        faint.setAlphaF(ink.alphaF() * 0.55f);
        p.setFont(hintFont());
        p.setPen(faint);
        p.drawText(QRectF(x, 0, hintWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, kHint);
    }

private:
    static QFont hintFont() { return StageType::micro(); }
    static inline const QString kHint = QStringLiteral("Ctrl+↩");
};

// ---- the picture

namespace {

// Over the picture: the veil and its card while the clip renders, and the hairline edge always.
class PictureOverlay : public QWidget {
public:
    explicit PictureOverlay(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *box = new QVBoxLayout(this);
        m_card = new QWidget(this);
        auto *card = new QVBoxLayout(m_card);
        card->setContentsMargins(16, 12, 16, 12);
        card->setSpacing(10);
        auto *spinner = new Spinner(14, m_card);
        spinner->setColor(QColor(Qt::white));
        card->addWidget(spinner, 0, Qt::AlignHCenter);
        m_label = new QLabel(QStringLiteral("Rendering your edit…"), m_card);
        QFont font = StageType::caption();
        font.setWeight(QFont::Medium);
        m_label->setFont(font);
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        m_label->setPalette(palette);
        card->addWidget(m_label, 0, Qt::AlignHCenter);
        m_card->installEventFilter(this);
        box->addWidget(m_card, 0, Qt::AlignCenter);
        setBusy(false);
    }
    void setBusy(bool busy)
    {
        m_busy = busy;
        m_card->setVisible(busy);
        update();
    }
    bool busy() const { return m_busy; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_card && event->type() == QEvent::Paint) {
            QPainter p(m_card);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, int(0.7 * 255)));
            p.drawRoundedRect(QRectF(m_card->rect()), 12, 12);
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_busy) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 12, 12);
            p.fillPath(shape, QColor(0, 0, 0, int(0.35 * 255)));
        }
        p.setPen(QPen(StageStyle::hairline.resolved(this), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    }

private:
    bool m_busy = false;
    QWidget *m_card;
    QLabel *m_label;
};

// The stage's body: the picture's size and the narrow form follow its size.
class StageBody : public QWidget {
public:
    StageBody(std::function<void()> resized, QWidget *parent) : QWidget(parent), m_resized(std::move(resized))
    {
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_resized();
    }

private:
    std::function<void()> m_resized;
};

// The editor's keys belong to the editor: a button takes the keyboard only when Tab brings it there (and
// shows the ring then), never from a click, which leaves the keys where they were.
QAbstractButton *reachedByTab(QAbstractButton *button)
{
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QPushButton *plainButton(QPushButton *button)
{
    button->setAutoDefault(false);
    button->setDefault(false);
    reachedByTab(button);
    return button;
}

} // namespace

ClipEditorPicture::ClipEditorPicture(StagePlayback &playback, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("clipPreview"));
    setAccessibleName(QStringLiteral("Clip preview"));
    setCursor(Qt::PointingHandCursor);
    // The Tab stop where the editor's keys act, Space playing and pausing the clip, with the ring on the
    // picture: a button Tab reached takes Space for itself. A click leaves the keys where they were.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::setCornerRadius(this, 12);
    auto *video = new StageVideo(playback.player(), this);
    video->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_video = video;
    m_overlay = new PictureOverlay(this);
}

void ClipEditorPicture::setClip(const Clip &clip)
{
    if (m_poster != clip.posterPath) {
        m_poster = clip.posterPath;
        update();
    }
    static_cast<PictureOverlay *>(m_overlay)->setBusy(ClipEditorRules::busy(clip));
}

bool ClipEditorPicture::showsBusy() const
{
    return static_cast<PictureOverlay *>(m_overlay)->busy();
}

void ClipEditorPicture::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_video->setGeometry(rect());
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

void ClipEditorPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    p.setClipPath(shape);
    const QSize covering = PosterCache::pixels(this, size());
    if (const std::optional<QImage> poster = PosterCache::imageInMemory(m_poster, covering)) {
        // Scaled to fill, centred, the overflow cut.
        const QSizeF fitted = QSizeF(poster->size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        p.drawImage(target, *poster);
        return;
    }
    p.fillRect(rect(), Palette::strip.resolved(this));
    // Reading a full-size poster takes tens of milliseconds: it is read off the GUI thread while the sheet
    // opens, and painted when it is there. One that cannot be read is not asked for again at that size.
    if (!m_poster)
        return;
    const QString wanted = *m_poster + QLatin1Char('\n') + QString::number(covering.width()) +
                           QLatin1Char('x') + QString::number(covering.height());
    if (m_posterAsked != wanted) {
        m_posterAsked = wanted;
        PosterCache::load(m_poster, covering, this, [this] { update(); });
    }
}

void ClipEditorPicture::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

// ---- the sheet

ClipEditor::ClipEditor(AppModel &store, const QString &clipId, QWidget *parent,
                       std::unique_ptr<StagePlaybackBackend> backend)
    : QDialog(parent), m_store(store), m_clipId(clipId)
{
    setObjectName(QStringLiteral("editorSheet"));
    setProperty("clipId", clipId);
    setWindowTitle(QStringLiteral("Edit Clip"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(kMinimum);
    // The sheet takes the keyboard as it opens and from clicks on its ground, but is no Tab stop: a window
    // shows no ring, and the picture is the stop where its keys act.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAutoFillBackground(true);
    {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, StageStyle::canvas(this));
        setPalette(palette);
    }
    // A sheet is a window of its own: it takes the accent itself.
    // The first size: the ideal one, within the screen's available area.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(), kIdeal);
    resize(qMax(kMinimum.width(), qMin(kIdeal.width(), area.width())),
           qMax(kMinimum.height(), qMin(kIdeal.height(), area.height())));

    m_playback = backend ? new StagePlayback(0, std::move(backend), this) : new StagePlayback(0, this);
    m_model = new ClipEditorModel(m_store, m_clipId, *m_playback, std::nullopt, this);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    stack->addWidget(m_pages);
    m_gone =
        new EmptyState(QStringLiteral("scissors"), QStringLiteral("This clip no longer exists"),
                       QStringLiteral("It was removed while the editor was open."), std::nullopt, m_pages);
    m_pages->addWidget(m_gone);

    for (auto changed :
         {&ClipEditorModel::wordsChanged, &ClipEditorModel::loadingChanged, &ClipEditorModel::baseChanged,
          &ClipEditorModel::draftChanged, &ClipEditorModel::historyChanged, &ClipEditorModel::futureChanged,
          &ClipEditorModel::selectionChanged, &ClipEditorModel::jumpChanged, &ClipEditorModel::tabChanged,
          &ClipEditorModel::noticeChanged})
        connect(m_model, changed, this, &ClipEditor::refresh);
    connect(m_model, &ClipEditorModel::draftChanged, this, [this] {
        // The last picture gone while its tab shows: back to the words.
        const qsizetype inserts = m_model->draft().inserts.size();
        if (m_inserts > 0 && inserts == 0 && m_model->tab() == StageTab::visuals)
            m_model->setTab(StageTab::words);
        m_inserts = inserts;
    });
    // After `refresh`, which shows the tab's panel: only a shown field can take the keyboard.
    connect(m_model, &ClipEditorModel::tabChanged, this, &ClipEditor::giveKeyboardToTab);
    connect(m_model, &ClipEditorModel::focusedChanged, this, [this] {
        if (m_model->focused())
            takeKeyboard();
    });
    connect(&m_store, &AppModel::allClipsChanged, this, &ClipEditor::clipChanged);
    connect(&m_store, &AppModel::allVideosChanged, this, &ClipEditor::refresh);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        m_model->setFocused(now && now->window() == this && !TextInput::isTextInput(now));
    });
    qApp->installEventFilter(this);

    if (const std::optional<Clip> clip = m_model->clip())
        buildStage(*clip);
    clipChanged();
}

ClipEditor::~ClipEditor()
{
    qApp->removeEventFilter(this);
    disconnect(m_focusWatch);
    m_playback->stop();
    // The views first, while the model and the player they hold on to still live.
    delete m_pages;
    m_pages = nullptr;
    delete m_model;
    delete m_playback;
}

// ---- building

void ClipEditor::buildStage(const Clip &clip)
{
    m_stage = new QWidget(m_pages);
    auto *column = new QVBoxLayout(m_stage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget *header = buildHeader(clip);
    header->setContentsMargins(24, 16, 24, 16);
    column->addWidget(header);

    m_body = new StageBody([this] { relayout(); }, m_stage);
    m_body->setContentsMargins(24, 0, 24, 20);
    auto *row = new QHBoxLayout(m_body);
    row->setSpacing(24);
    row->addWidget(buildPictureColumn(clip));
    row->addWidget(buildMain(clip), 1);
    column->addWidget(m_body, 1);
    m_pages->addWidget(m_stage);
    m_pages->setCurrentWidget(m_stage);

    // Open: the clip's edit as the applied and the unsaved one, the player loaded and the words asked for.
    m_model->open();
    m_inserts = m_model->draft().inserts.size();
    loadPlayer(clip);
}

QWidget *ClipEditor::buildHeader(const Clip &clip)
{
    auto *header = new QWidget(m_stage);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_rank = new RankBadge(clip.rank, header);
    row->addWidget(m_rank);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new ClampedLabel(QString(), StageType::sectionTitle(), StageStyle::text, 1, header);
    m_subtitle = new ClampedLabel(QString(), Font::withTabularDigits(StageType::caption()), StageStyle::faint,
                                  1, header);
    for (QLabel *label : {static_cast<QLabel *>(m_title), static_cast<QLabel *>(m_subtitle)})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addSpacing(24);

    auto *history = new QHBoxLayout;
    history->setSpacing(4);
    m_undo =
        new StageIconButton(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Undo (Ctrl+Z)"), header);
    m_redo = new StageIconButton(QStringLiteral("arrow.uturn.forward"), QStringLiteral("Redo (Ctrl+Shift+Z)"),
                                 header);
    for (StageIconButton *button : {m_undo, m_redo}) {
        reachedByTab(button);
        history->addWidget(button);
    }
    connect(m_undo, &QAbstractButton::clicked, m_model, &ClipEditorModel::undo);
    connect(m_redo, &QAbstractButton::clicked, m_model, &ClipEditorModel::redo);
    row->addLayout(history);

    m_versions = new VersionsMenu(m_store, clip, header);
    reachedByTab(m_versions);
    row->addWidget(m_versions);

    m_done = plainButton(quietButton(new QPushButton(QStringLiteral("Done"), header)));
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_done);
    return header;
}

QWidget *ClipEditor::buildPictureColumn(const Clip &clip)
{
    m_pictureColumn = new QWidget(m_body);
    auto *column = new QVBoxLayout(m_pictureColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    m_picture = new ClipEditorPicture(*m_playback, m_pictureColumn);
    connect(m_picture, &ClipEditorPicture::clicked, this, [this] {
        m_model->setFocused(true);
        takeKeyboard();
        m_playback->toggle();
    });
    column->addWidget(m_picture, 0, Qt::AlignHCenter);

    m_timeline = new StageTimeline(m_pictureColumn);
    m_timeline->setPlayback(m_playback);
    connect(m_timeline, &StageTimeline::pickChanged, m_model, &ClipEditorModel::setJump);
    connect(m_timeline, &StageTimeline::playAcross, m_model, &ClipEditorModel::playAcross);
    connect(m_timeline, &StageTimeline::putBack, m_model, &ClipEditorModel::putBack);
    column->addWidget(m_timeline);
    column->addStretch(1);

    m_decisions = new DecisionButtons(m_store, clip, false, m_pictureColumn);
    for (QPushButton *button : {m_decisions->rejectButton(), m_decisions->approveButton()})
        plainButton(button);
    column->addWidget(m_decisions);
    return m_pictureColumn;
}

QWidget *ClipEditor::buildMain(const Clip &clip)
{
    auto *main = new QWidget(m_body);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, 0, 12);
    tabRow->setSpacing(16);
    m_tabs = new StageTabs(main);
    for (StageTab tab : allStageTabs())
        reachedByTab(m_tabs->button(tab));
    connect(m_tabs, &StageTabs::tabChosen, this, &ClipEditor::openTab);
    tabRow->addWidget(m_tabs);
    // The plan's reason takes all the room beside the tabs: a stretch sharing it cut the sentence short while
    // a third of the row stood empty before it.
    tabRow->addSpacing(12);
    m_reason = new QWidget(main);
    auto *reason = new QHBoxLayout(m_reason);
    reason->setContentsMargins(0, 0, 0, 0);
    reason->setSpacing(4);
    reason->addWidget(new SymbolView(QStringLiteral("sparkles"), 11, StageStyle::faint, m_reason), 0,
                      Qt::AlignVCenter);
    m_reasonText = new ClampedLabel(QString(), StageType::caption(), StageStyle::faint, 1, m_reason);
    m_reasonText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    reason->addWidget(m_reasonText, 1, Qt::AlignVCenter);
    m_reason->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tabRow->addWidget(m_reason, 2, Qt::AlignVCenter);
    column->addLayout(tabRow);

    // The panel of the current tab on the paper.
    auto *paper = new Surface(12, StageStyle::paper, main);
    auto *paperBox = new QVBoxLayout(paper);
    paperBox->setContentsMargins(1, 1, 1, 1);
    m_panels = new QStackedWidget(paper);
    paperBox->addWidget(m_panels);
    m_words = new ClipEditorWords(m_store, *m_model, *m_playback, m_panels);
    connect(m_words, &ClipEditorWords::keyboardReturned, this, &ClipEditor::takeKeyboard);
    m_binding = StageDraftBinding::of(*m_model, this);
    m_look = new StageLookPanel(m_store, clip, m_binding, m_panels);
    connect(m_look->headline(), &StageHeadlinePicker::fieldLeft, this, &ClipEditor::takeKeyboard);
    m_visuals = new StageVisualsPanel(
        m_binding, [this](double source) { m_playback->seek(m_model->timing().render(source), true); },
        m_panels);
    m_ask = new StageAskPanel(m_store, clip, m_panels);
    connect(m_ask, &StageAskPanel::fieldLeft, this, &ClipEditor::takeKeyboard);
    connect(m_ask, &StageAskPanel::fieldReady, this, &ClipEditor::giveKeyboardBackToField);
    for (QWidget *panel : {static_cast<QWidget *>(m_words), static_cast<QWidget *>(m_look),
                           static_cast<QWidget *>(m_visuals), static_cast<QWidget *>(m_ask)})
        m_panels->addWidget(panel);
    column->addWidget(paper, 1);
    column->addWidget(buildFooter());
    return main;
}

QWidget *ClipEditor::buildFooter()
{
    auto *footer = new QWidget(m_body);
    footer->setContentsMargins(0, 16, 0, 0);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_status = new ClipEditorStatus(footer);
    row->addWidget(m_status);
    row->addStretch(1);
    row->addSpacing(8);
    m_discard = plainButton(quietButton(new QPushButton(QStringLiteral("Discard"), footer)));
    m_apply = new ClipEditorApplyButton(footer);
    plainButton(m_apply);
    m_apply->setToolTip(QStringLiteral("Renders this clip again with your changes. Free; no model call."));
    setControlSize(m_discard, ControlSize::Large);
    setControlSize(m_apply, ControlSize::Large);
    row->addWidget(m_discard);
    row->addWidget(m_apply);
    footer->setFixedHeight(16 + 36);
    connect(m_discard, &QPushButton::clicked, this, &ClipEditor::discard);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (const std::optional<Clip> clip = m_model->clip(); clip && !ClipEditorRules::reRendering(*clip))
            m_model->apply(*clip);
    });
    return footer;
}

// ---- following the store

void ClipEditor::clipChanged()
{
    const std::optional<Clip> clip = m_model->clip();
    if (!clip) {
        m_pages->setCurrentWidget(m_gone);
        m_playback->stop();
        return;
    }
    if (!m_stage) {
        buildStage(*clip);
    } else {
        m_pages->setCurrentWidget(m_stage);
        loadPlayer(*clip);
    }
    m_picture->setClip(*clip);
    m_decisions->setClip(*clip);
    m_versions->setClip(*clip);
    m_look->setClip(*clip);
    m_ask->setClip(*clip);
    m_rank->setRank(clip->rank);
    // The decisions' labels change with the clip ("Approved" is wider): the picture column follows them.
    if (m_body)
        relayout();
    else
        refresh();
}

void ClipEditor::loadPlayer(const Clip &clip)
{
    const QString key = ClipEditorRules::playerKey(clip);
    if (m_key == key)
        return;
    const bool first = !m_key.has_value();
    m_key = key;
    m_playback->load(clip.path ? std::optional<QUrl>(QUrl::fromLocalFile(*clip.path)) : std::nullopt, key);
    m_model->locate();
    if (!first)
        m_model->setJump(std::nullopt);
}

void ClipEditor::refresh()
{
    const std::optional<Clip> clip = m_model->clip();
    if (!clip || !m_stage)
        return;
    const StageDraft &draft = m_model->draft();
    const StageAutoEdits removed = m_model->removed(*clip);
    const QList<TranscriptWord> words = m_model->words().value_or(QList<TranscriptWord>{});

    m_title->setText(ClipEditorRules::title(*clip, draft));
    const int changes = m_model->changes();
    m_subtitle->setText(ClipEditorRules::subtitle(*clip, m_store.allVideos(),
                                                  ClipEditorRules::editSpan(*clip, changes, draft, removed)));
    m_undo->setEnabled(!m_model->history().isEmpty());
    m_redo->setEnabled(!m_model->future().isEmpty());

    m_timeline->setDraft(draft);
    m_timeline->setTiming(m_model->timing());
    m_timeline->setWords(words);
    m_timeline->setSelection(m_model->selectionSpan());
    m_timeline->setRemoved(removed);
    m_timeline->setJumps(StageJumps::list(draft, removed));
    m_timeline->setPicked(m_model->jump());

    m_tabs->setTab(m_model->tab());
    m_tabs->setVisuals(int(draft.inserts.size()));
    m_tabs->setVisualsReason(draft.inserts.isEmpty()
                                 ? std::optional<QString>(QStringLiteral(
                                       "Nothing nameable in this clip, so there are no pictures to show."))
                                 : std::nullopt);
    const std::optional<QString> reason = ClipEditorRules::planReason(*clip);
    m_reason->setVisible(reason.has_value());
    if (reason) {
        m_reasonText->setText(*reason);
        // The text's own tooltip too: a cut line would otherwise show the bare reason there.
        const QString help = Qt::convertFromPlainText(QStringLiteral("Why it was cut this way: ") + *reason,
                                                      Qt::WhiteSpaceNormal);
        m_reason->setToolTip(help);
        m_reasonText->setToolTip(help);
    }
    QWidget *panels[] = {m_words, m_look, m_visuals, m_ask};
    m_panels->setCurrentWidget(panels[int(m_model->tab())]);
    m_words->refresh(*clip, removed, m_compact);

    m_status->set(ClipEditorRules::statusLine(m_model->notice(), ClipEditorRules::busy(*clip), changes, draft,
                                              removed));
    m_discard->setVisible(changes >= 1);
    m_apply->setVisible(changes >= 1);
    m_apply->setText(ClipEditorRules::applyTitle(changes));
    m_apply->setEnabled(!ClipEditorRules::reRendering(*clip));
    m_apply->updateGeometry();
}

void ClipEditor::relayout()
{
    if (!m_body || !m_decisions)
        return;
    const QRect area = m_body->contentsRect();
    const int w = ClipEditorRules::pictureWidth(area.height());
    // The column holds the decisions under the picture too: never narrower than they are whole.
    const int column = qMax(w, m_decisions->sizeHint().width());
    const bool compact = ClipEditorRules::compact(area.width(), column);
    m_pictureColumn->setFixedWidth(column);
    m_picture->setFixedSize(w, qRound(ClipEditorRules::pictureHeight(w)));
    if (w != m_pictureWidth || compact != m_compact) {
        m_pictureWidth = w;
        m_compact = compact;
    }
    refresh();
}

// ---- keys and focus

void ClipEditor::takeKeyboard()
{
    if (!isVisible())
        return;
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

QWidget *ClipEditor::typingField(StageTab tab) const
{
    // Ask is the one tab made for typing.
    return isForTyping(tab) && m_ask ? m_ask->field() : nullptr;
}

void ClipEditor::giveKeyboardToTab()
{
    if (!isVisible() || !m_stage)
        return;
    // A tab made for typing hands its field the keyboard, by shortcut or by click alike: the words typed next
    // must not run the editor's one-key commands (an "a" would take back an approval). Any other tab gives
    // the keys back to the editor, also when a field of the panel just hidden had them.
    if (QWidget *field = typingField(m_model->tab()); field && field->isEnabled()) {
        activateWindow();
        field->setFocus(Qt::OtherFocusReason);
        return;
    }
    takeKeyboard();
}

void ClipEditor::openTab(StageTab tab)
{
    const bool open = m_model->tab() == tab;
    m_model->showTab(tab);
    // Asked for while it is open, a tab made for typing hands its field the keyboard all the same: the keys
    // may have gone back to the editor meanwhile (a click on the picture), and no change of tab says so.
    if (open && isForTyping(tab))
        giveKeyboardToTab();
}

void ClipEditor::giveKeyboardBackToField()
{
    // A request ended while the Ask tab is open: its field, enabled again, takes the keyboard back. The
    // window is not raised for it; when the user has moved to another one, the field has the keys as the
    // sheet becomes active again.
    if (!isVisible() || !m_stage)
        return;
    if (QWidget *field = typingField(m_model->tab()); field && field->isEnabled())
        field->setFocus(Qt::OtherFocusReason);
}

void ClipEditor::discard()
{
    // Recorded, so Undo brings the discarded edit back.
    m_model->record();
    m_model->setDraft(m_model->base());
    m_model->setSelection(std::nullopt);
}

std::optional<std::pair<ClipEditor::Command, StageTab>> ClipEditor::commandFor(const QKeyEvent &key) const
{
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const bool typing = TextInput::hasFocus();
    if (mods == Qt::ControlModifier) {
        switch (key.key()) {
        case Qt::Key_Z:
            // A text field keeps its own undo.
            return typing ? std::nullopt : std::optional(std::pair(Command::undo, StageTab::words));
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return std::pair(Command::apply, StageTab::words);
        case Qt::Key_1:
        case Qt::Key_2:
        case Qt::Key_3:
        case Qt::Key_4:
            return std::pair(Command::tab, allStageTabs().at(key.key() - Qt::Key_1));
        default:
            return std::nullopt;
        }
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key.key() == Qt::Key_Z && !typing)
        return std::pair(Command::redo, StageTab::words);
    return std::nullopt;
}

bool ClipEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this || !isVisible())
        return false;
    // A press travels from the focus widget up to the window; only its first stop counts.
    QWidget *target = QApplication::focusWidget();
    if (widget != (target && target->window() == this ? target : this))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const auto command = commandFor(*key);
    if (event->type() == QEvent::ShortcutOverride) {
        // The sheet's commands win over any shortcut of the window beneath.
        if (command) {
            key->accept();
            return true;
        }
        return false;
    }
    if (command) {
        switch (command->first) {
        case Command::undo:
            m_model->undo();
            break;
        case Command::redo:
            m_model->redo();
            break;
        case Command::apply:
            m_model->applyCommand();
            break;
        case Command::tab:
            openTab(command->second);
            break;
        }
        key->accept();
        return true;
    }
    if (!m_stage || !m_model->clip())
        return false;
    // A button Tab brought the keyboard to is pressed by Space, as everywhere else.
    if (qobject_cast<QAbstractButton *>(target) && key->key() == Qt::Key_Space)
        return false;
    const StageKey press{key->key(), key->modifiers() & ~Qt::KeypadModifier, key->text(),
                         TextInput::hasFocus()};
    if (m_model->key(press)) {
        key->accept();
        return true;
    }
    return false;
}

void ClipEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_model->setFocused(true);
    takeKeyboard();
    if (isForTyping(m_model->tab()))
        giveKeyboardToTab();
}

void ClipEditor::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    m_playback->stop();
}

void ClipEditor::done(int result)
{
    m_playback->stop();
    QDialog::done(result);
}

// ---- reading

bool ClipEditor::showsEmptyState() const
{
    return m_pages->currentWidget() == m_gone;
}

QLabel *ClipEditor::titleLabel() const
{
    return m_title;
}

QLabel *ClipEditor::subtitleLabel() const
{
    return m_subtitle;
}

QString ClipEditor::statusText() const
{
    return m_status ? m_status->line().text : QString();
}

bool ClipEditor::statusBusy() const
{
    return m_status && m_status->line().kind == ClipEditorRules::StatusLine::Kind::busy;
}

QPushButton *ClipEditor::applyButton() const
{
    return m_apply;
}

} // namespace tavo
