#include "ClipInspector.h"

#include "AppModel.h"
#include "ClipFacts.h"
#include "ClipLastChange.h"
#include "ClipTexts.h"
#include "DecisionButtons.h"
#include "EditClipButton.h"
#include "VersionsMenu.h"
#include "Views/Icons.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/PutAside.h"
#include "Views/Kit/RankBadge.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Players/ClipPlayer.h"
#include "Views/Root/Spinner.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavo {

namespace {

constexpr int kPlayerHeight = 500;
constexpr int kPlayerWidth = 281; // 500 x 9 / 16
constexpr qreal kInspectorRadius = 12;

// Where the player goes: black until the panel has settled, the placeholder fill without a file, and on
// that fill, for a clip whose render failed, the triangle, "Render failed" and why.
class PlayerArea : public QWidget {
public:
    explicit PlayerArea(QWidget *parent) : QWidget(parent) { setFixedSize(kPlayerWidth, kPlayerHeight); }
    // `failure`: the texts of a failed render, none while it waits or plays.
    void setState(bool waiting, const QStringList &failure)
    {
        if (waiting == m_waiting && failure == m_failure)
            return;
        m_waiting = waiting;
        m_failure = failure;
        setAccessibleName(failure.join(QStringLiteral(": ")));
        update();
    }
    QStringList failure() const { return m_failure; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_waiting ? Palette::fillStrong.resolved(this) : QColor(Qt::black));
        painter.drawRoundedRect(QRectF(rect()), kInspectorRadius, kInspectorRadius);
        if (m_failure.isEmpty())
            return;
        // A centred column: the symbol, 8 apart the headline, 6 apart the reason wrapping to the width.
        const QColor secondary = Palette::secondary(this);
        const int inner = width() - 32;
        const QFont headline = Font::system(13, QFont::Medium);
        const QFont reason = Font::system(12);
        const int headlineHeight = QFontMetrics(headline).height();
        const QString why = m_failure.value(1);
        const int reasonHeight =
            why.isEmpty() ? 0
                          : std::min(QFontMetrics(reason)
                                         .boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, why)
                                         .height(),
                                     height() - 120);
        constexpr int side = 22;
        int top = (height() - side - 8 - headlineHeight - (why.isEmpty() ? 0 : 6 + reasonHeight)) / 2;
        Icons::paint(painter, QRectF((width() - side) / 2.0, top, side, side), u"exclamationmark.triangle",
                     secondary);
        top += side + 8;
        painter.setPen(secondary);
        painter.setFont(headline);
        painter.drawText(QRect(16, top, inner, headlineHeight), Qt::AlignHCenter | Qt::AlignTop,
                         m_failure.first());
        if (!why.isEmpty()) {
            painter.setFont(reason);
            painter.setClipRect(QRect(16, top + headlineHeight + 6, inner, reasonHeight));
            painter.drawText(QRect(16, top + headlineHeight + 6, inner, reasonHeight),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, why);
        }
    }

private:
    bool m_waiting = false;
    QStringList m_failure;
};

// A borderless button for one headline: the symbol and the headline wrapping beside it. The text is drawn
// as it is (no mnemonic is read from it).
class HeadlineButton : public QAbstractButton {
public:
    HeadlineButton(const QString &headline, QWidget *parent) : QAbstractButton(parent), m_headline(headline)
    {
        setAccessibleName(headline);
        setToolTip(
            QStringLiteral("Put this headline on the video instead. The clip renders again; no model call."));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setFont(Font::system(13));
    }
    QString headline() const { return m_headline; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QRect text = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - 22), 10000),
                                                      Qt::TextWordWrap | Qt::AlignLeft, m_headline);
        return std::max(text.height(), fontMetrics().height()) + 4;
    }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }
    QSize minimumSizeHint() const override { return {60, fontMetrics().height() + 4}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = isEnabled() ? Palette::primary(this) : Palette::tertiary(this);
        if (isDown())
            color = Palette::withOpacity(color, 0.6);
        const qreal side = fontMetrics().height() * 0.9;
        Icons::paint(painter, QRectF(0, 2 + (fontMetrics().height() - side) / 2, side, side),
                     u"arrow.up.circle", isEnabled() ? Palette::markText.resolved(this) : color);
        painter.setPen(color);
        painter.drawText(QRect(22, 2, width() - 22, height() - 2),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_headline);
    }

private:
    QString m_headline;
};

QToolButton *plainButton(const QString &symbol, const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::icon(symbol));
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

QVBoxLayout *section(QWidget *owner, const QString &heading, int spacing = 6)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    if (!heading.isEmpty())
        column->addWidget(new Eyebrow(heading, std::nullopt, owner));
    return column;
}

} // namespace

// ---------------------------------------------------------------- title field

TitleField::TitleField(QWidget *parent) : QPlainTextEdit(parent)
{
    setFont(Font::system(15, QFont::DemiBold));
    setPlaceholderText(QStringLiteral("Title"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    document()->setDocumentMargin(2);
    connect(document(), &QTextDocument::contentsChanged, this, &TitleField::fit);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &TitleField::fit);
    fit();
}

QSize TitleField::sizeHint() const
{
    // One to three lines, as many as the text takes at the field's width.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, 3);
    const int height =
        lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + 2 * frameWidth() + 2;
    return {200, height};
}

void TitleField::fit()
{
    const int height = sizeHint().height();
    if (this->height() != height)
        setFixedHeight(height);
    // Up to three lines show whole; a longer text scrolls inside them.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TitleField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void TitleField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TitleField::insertFromMimeData(const QMimeData *source)
{
    // A title is one paragraph: pasted line breaks become spaces.
    QString text = source->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    insertPlainText(text);
}

// ---------------------------------------------------------------- inspector

ClipInspector::ClipInspector(AppModel &store, const Clip &clip, QWidget *parent)
    : QWidget(parent), m_store(store), m_clip(clip), m_scroll(new QScrollArea(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    // 1. The player, 9:16, centred.
    auto *playerRow = new QHBoxLayout;
    m_playerArea = new PlayerArea(content);
    m_spinner = new Spinner(18, m_playerArea);
    m_spinner->move((kPlayerWidth - m_spinner->sizeHint().width()) / 2,
                    (kPlayerHeight - m_spinner->sizeHint().height()) / 2);
    playerRow->addStretch(1);
    playerRow->addWidget(m_playerArea);
    playerRow->addStretch(1);
    column->addLayout(playerRow);

    // 2. Position and score.
    auto *position = new QHBoxLayout;
    position->setSpacing(8);
    m_rank = new RankBadge(clip.rank, content);
    m_range =
        new ThemedLabel(QString(), Font::withTabularDigits(Font::system(12)), Foreground::Secondary, content);
    m_length = new ThemedLabel(QString(), Font::withTabularDigits(Font::system(12, QFont::Medium)),
                               Foreground::Secondary, content);
    position->addWidget(m_rank);
    position->addWidget(m_range);
    position->addStretch(1);
    position->addWidget(m_length);
    column->addLayout(position);

    // 3-5. Decision, editor, facts.
    m_decisions = new DecisionButtons(store, clip, false, content);
    m_edit = new EditClipButton(store, clip, content);
    m_facts = new ClipFacts(store, clip, content);
    column->addWidget(m_decisions);
    column->addWidget(m_edit);
    column->addWidget(m_facts);

    // 6. Title.
    auto *titleSection = new QWidget(content);
    QVBoxLayout *title = section(titleSection, QStringLiteral("Title"));
    m_title = new TitleField(titleSection);
    title->addWidget(m_title);
    auto *counterRow = new QHBoxLayout;
    m_hint = new ThemedLabel(QString(), Font::meta(), Foreground::Secondary, titleSection);
    m_counter = new ThemedLabel(QString(), Font::withTabularDigits(Font::meta()), Foreground::Secondary,
                                titleSection);
    counterRow->addWidget(m_hint);
    counterRow->addStretch(1);
    counterRow->addWidget(m_counter);
    title->addLayout(counterRow);
    column->addWidget(titleSection);
    connect(m_title, &TitleField::submitted, this, &ClipInspector::save);
    connect(m_title, &QPlainTextEdit::textChanged, this, &ClipInspector::refreshCounter);

    // 7. Other headlines.
    m_headlines = new QWidget(content);
    m_headlineList = section(m_headlines, QStringLiteral("Other headlines"));
    column->addWidget(m_headlines);

    // 8. Description.
    auto *descriptionSection = new QWidget(content);
    QVBoxLayout *description = section(descriptionSection, QStringLiteral("Description"));
    m_description = new QPlainTextEdit;
    m_description->setFont(Font::system(13));
    m_description->setFrameShape(QFrame::NoFrame);
    m_description->viewport()->setAutoFillBackground(false);
    m_description->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_description->setTabChangesFocus(true);
    m_description->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_description->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // At least 80 high, growing with its text: the panel scrolls, not the field.
    const auto fitDescription = [this] {
        int lines = 0;
        for (QTextBlock block = m_description->document()->begin(); block.isValid(); block = block.next())
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        const int height = lines * m_description->fontMetrics().lineSpacing() +
                           int(2 * m_description->document()->documentMargin()) + 4;
        m_description->setFixedHeight(std::max(80, height));
    };
    connect(m_description->document(), &QTextDocument::contentsChanged, this, fitDescription);
    connect(m_description->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, fitDescription);
    fitDescription();
    auto *inset = new QWidget;
    auto *insetLayout = new QVBoxLayout(inset);
    insetLayout->setContentsMargins(8, 8, 8, 8);
    insetLayout->addWidget(m_description);
    description->addWidget(Surface::wrap(inset, 10, Palette::fill));
    column->addWidget(descriptionSection);

    // 9. Why this moment.
    m_why = new QWidget(content);
    QVBoxLayout *why = section(m_why, QStringLiteral("Why this moment"));
    m_summary = new ThemedLabel(QString(), Font::system(13), Foreground::Secondary, m_why);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    why->addWidget(m_summary);
    column->addWidget(m_why);

    // 10. The last change.
    m_lastChange = new ClipLastChange(clip, content);
    column->addWidget(m_lastChange);

    // 11. Versions, the file and sharing.
    m_actions = new QWidget(content);
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    m_versions = new VersionsMenu(store, clip, m_actions);
    m_reveal = plainButton(QStringLiteral("folder"), QStringLiteral("Show in Folder"), m_actions);
    connect(m_reveal, &QToolButton::clicked, this, [this] {
        if (m_clip.path)
            m_store.reveal(QUrl::fromLocalFile(*m_clip.path));
    });
    // The desktop has no share panel: "Share" offers what it can, the file itself on the clipboard.
    m_share = plainButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Share"), m_actions);
    m_share->setPopupMode(QToolButton::InstantPopup);
    m_share->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto *shareMenu = new QMenu(m_share);
    QAction *copyFile = shareMenu->addAction(Icons::icon(u"doc.on.doc"), QStringLiteral("Copy File"));
    connect(copyFile, &QAction::triggered, this, [this] {
        if (!m_clip.path)
            return;
        const QUrl file = QUrl::fromLocalFile(*m_clip.path);
        auto *data = new QMimeData;
        data->setUrls({file});
        // File managers paste a copied file from this list (GNOME's form; others read the URL list).
        data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + file.toEncoded());
        QGuiApplication::clipboard()->setMimeData(data);
    });
    m_share->setMenu(shareMenu);
    actions->addWidget(m_versions);
    actions->addWidget(m_reveal);
    actions->addStretch(1);
    actions->addWidget(m_share);
    column->addWidget(m_actions);
    column->addStretch(1);
    m_scroll->setWidget(content);

    m_settle.setSingleShot(true);
    m_settle.setInterval(400);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        m_settled = true;
        refreshPlayer(false);
    });
    connect(&m_store, &AppModel::editorClipIdChanged, this, [this] { refreshPlayer(false); });
    loadTexts();
    refresh();
}

ClipInspector::~ClipInspector()
{
    // Switching screens deletes pages: what was typed is kept, as when the panel is closed.
    if (isVisible())
        save();
}

QLabel *ClipInspector::counterLabel() const
{
    return m_counter;
}

QLabel *ClipInspector::hintLabel() const
{
    return m_hint;
}

QList<QAbstractButton *> ClipInspector::headlineButtons() const
{
    QList<QAbstractButton *> buttons;
    for (int i = 0; i < m_headlineList->count(); ++i) {
        if (auto *button = qobject_cast<QAbstractButton *>(m_headlineList->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

void ClipInspector::setClip(const Clip &clip)
{
    if (clip.id != m_clip.id) {
        // Another clip: what was typed for this one is saved first, then the new clip's texts show. The clip
        // is taken before the save, so the store's answer to it finds the new clip in place.
        const Clip previous = m_clip;
        m_refusedOver.reset();
        m_refusedTitle.reset();
        const QString typedTitle = m_title->toPlainText();
        const QString typedDescription = m_description->toPlainText();
        m_clip = clip;
        loadTexts();
        refreshPlayer(true);
        refresh();
        saveFor(previous, typedTitle, typedDescription);
        return;
    }
    if (clip == m_clip)
        return;
    const bool titleChanged = clip.title != m_clip.title;
    m_clip = clip;
    // The refused title itself (the store's own copy of it, before the refusal) and the title it replaced
    // keep the field as typed; any other stored title is news and shows.
    const bool refusal =
        m_refusedOver && (clip.title == *m_refusedOver || clip.title == m_title->toPlainText());
    if (titleChanged && !refusal) {
        m_refusedOver.reset();
        m_refusedTitle.reset();
        if (m_title->toPlainText() == m_titleShown)
            showTitle(clip.title);
    }
    refreshPlayer(false);
    refresh();
}

void ClipInspector::save()
{
    saveFor(m_clip, m_title->toPlainText(), m_description->toPlainText());
}

void ClipInspector::saveFor(const Clip &clip, const QString &typedTitle, const QString &typedDescription)
{
    const std::optional<QString> title = ClipTexts::titleToSave(typedTitle);
    if (!title)
        return;
    // A clip the engine no longer has (deleted, or its video recut) is not renamed: the panel goes with it,
    // and a rename would only come back as an error.
    if (!m_store.clip(clip.id))
        return;
    // What is sent is no longer typing: the store's copy of it replaces it in the field (a title over the
    // limit shows cut as it was saved), as does whatever the engine answers.
    if (clip.id == m_clip.id && typedTitle == m_title->toPlainText())
        m_titleShown = typedTitle;
    // A refused rename (a full disk, say) leaves the typed title in the field while the engine's state comes
    // back; the banner says why.
    const QPointer<ClipInspector> self(this);
    m_store.rename(clip, *title, typedDescription, *title,
                   [self, id = clip.id, typedTitle, before = clip.title] {
                       if (self && self->m_clip.id == id && self->m_title->toPlainText() == typedTitle) {
                           self->m_refusedOver = before;
                           self->m_refusedTitle = typedTitle;
                           self->refreshCounter();
                       }
                   });
}

void ClipInspector::loadTexts()
{
    showTitle(m_clip.title);
    if (m_description->toPlainText() != m_clip.description)
        m_description->setPlainText(m_clip.description);
    refreshCounter();
}

void ClipInspector::showTitle(const QString &title)
{
    m_titleShown = title;
    if (m_title->toPlainText() != title)
        m_title->setPlainText(title);
}

void ClipInspector::refreshCounter()
{
    const QString typed = m_title->toPlainText();
    m_counter->setText(ClipTexts::titleCounter(typed));
    m_counter->setForeground(ClipTexts::titleTooLong(typed) ? Foreground(Palette::stop)
                                                            : Foreground(Foreground::Secondary));
    m_hint->setText(ClipTexts::titleHint(typed, m_clip, m_refusedTitle));
}

void ClipInspector::refresh()
{
    const Clip &clip = m_clip;
    m_rank->setRank(clip.rank);
    m_range->setText(ClipTexts::inspectorRange(clip));
    m_length->setText(ClipTexts::inspectorLength(clip));
    m_decisions->setClip(clip);
    m_edit->setClip(clip);
    m_facts->setClip(clip);
    refreshCounter();
    // A chosen headline leaves the list, and the list waits while the clip renders again: the keyboard in it
    // goes to the title that now shows the headline, rather than to whatever widget comes next in the window.
    const bool reRendering = ClipTexts::isReRendering(clip);
    QWidget *focused = QApplication::focusWidget();
    if (focused && m_headlines->isAncestorOf(focused) &&
        (reRendering || ClipTexts::otherHeadlines(clip) != m_shownHeadlines))
        m_title->setFocus(Qt::OtherFocusReason);
    rebuildHeadlines();
    m_headlines->setEnabled(!reRendering);
    const bool summary = clip.summary && !clip.summary->isEmpty();
    m_summary->setText(summary ? *clip.summary : QString());
    m_why->setVisible(summary);
    m_lastChange->setClip(clip);
    m_versions->setClip(clip);
    m_share->setVisible(clip.path.has_value());
    m_actions->setEnabled(ClipTexts::isPlayable(clip));
}

void ClipInspector::rebuildHeadlines()
{
    const QStringList headlines = ClipTexts::otherHeadlines(m_clip);
    m_headlines->setVisible(!headlines.isEmpty());
    if (headlines == m_shownHeadlines)
        return;
    m_shownHeadlines = headlines;
    for (QAbstractButton *button : headlineButtons()) {
        m_headlineList->removeWidget(button);
        button->hide();
        button->deleteLater(); // it may be the one whose click brought this change
    }
    for (const QString &headline : headlines) {
        auto *button = new HeadlineButton(headline, m_headlines);
        connect(button, &QAbstractButton::clicked, this, [this, headline] {
            showTitle(headline);
            m_store.useHeadline(m_clip, headline);
        });
        m_headlineList->addWidget(button);
    }
}

QStringList ClipInspector::playerFailure() const
{
    return static_cast<const PlayerArea *>(m_playerArea)->failure();
}

void ClipInspector::refreshPlayer(bool newIdentity)
{
    const bool hasFile = m_clip.path.has_value();
    auto *area = static_cast<PlayerArea *>(m_playerArea);
    // A failed render will not turn into a file by waiting: it says so, and why, instead of spinning.
    const bool failed = !hasFile && m_clip.status == u"failed";
    QStringList failure;
    if (failed) {
        failure.append(ClipTexts::placeholder(m_clip.status).text);
        if (const QString why = ClipTexts::renderFailure(m_clip); !why.isEmpty())
            failure.append(why);
    }
    area->setState(!hasFile, failure);
    m_spinner->setVisible(!hasFile && !failed);
    if (newIdentity && m_player) {
        delete m_player; // another clip always gets a new player
    }
    // The clip editor plays its clip on a sheet over the whole window. A player under it, out of sight, would
    // hold a second decoding pipeline, its frames and decoder threads (about as much memory as the editor's
    // own); the panel makes its player again when the editor closes.
    if (!hasFile || m_store.editorClipId()) {
        delete m_player;
        return;
    }
    if (!m_settled || !isVisible())
        return;
    const QUrl file = QUrl::fromLocalFile(*m_clip.path);
    if (m_player) {
        m_player->setUrl(file); // a new render of the same clip reloads; the same file plays on
        return;
    }
    m_player = new ClipPlayer(file, true, m_playerArea);
    m_player->setGeometry(m_playerArea->rect());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_playerArea->rect()), kInspectorRadius, kInspectorRadius);
    m_player->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    m_player->show();
}

void ClipInspector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    loadTexts();
    if (!m_settled && !m_settle.isActive())
        m_settle.start();
    refreshPlayer(false);
}

void ClipInspector::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window hides the panel too, and is no reason to send anything.
    if (event->spontaneous())
        return;
    if (m_settle.isActive()) {
        // The wait ends with the panel: a panel shown again starts its player at once, as one whose wait ran
        // out.
        m_settle.stop();
        m_settled = true;
    }
    // A page kept built while another shows (or a panel closed) would hold a paused player, with its decoding
    // pipeline, frames and threads, for as long as it is out of sight: the player goes, and the panel makes
    // it again when it shows.
    if (PutAside::isAside(this))
        delete m_player;
    save();
}

} // namespace tavo
