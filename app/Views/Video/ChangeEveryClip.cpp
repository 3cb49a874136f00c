/*
 * Takes an instruction typed for a whole video and hands it to the store. The field's submitted
 * signal and a click on the arrow both end in send, which checks the text, looks the video up and
 * calls editVideo. Whether the video is busy is not kept here but asked of the store each time.
 * The store's signal leads to refresh, which sets the field, the foot line and the arrow, while
 * typing runs just the arrow's part, refreshControls. The arrow paints itself from its own
 * enabled, pressed and focus states.
 */
#include "ChangeEveryClip.h"

#include "AppModel.h"
#include "Views/Icons.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/FieldSurface.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tavo {

// ---- the send arrow

SendArrowButton::SendArrowButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the arrow but a click does not focus it, so clicking leaves the keyboard focus
    // where it was.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::leaveOut(this); // it rings its circle
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor SendArrowButton::arrowColor() const
{
    if (!isEnabled())
        return Palette::withOpacity(Palette::secondary(this), 0.5);
    const QColor mark = Palette::mark.resolved(this);
    return isDown() ? Palette::withOpacity(mark, 0.7) : mark;
}

void SendArrowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Icons::paint(p, QRectF(rect()), u"arrow.up.circle.fill", arrowColor());
    if (hasFocus()) {
        p.setPen(QPen(Palette::withOpacity(Palette::mark.resolved(this), 0.6), 1.5));
        p.setBrush(Qt::NoBrush);
        // The 1.5 px pen straddles the outline, so the ellipse is drawn 1 px in: its outer edge
        // then lies 0.25 px inside the widget and is not clipped.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

// ---- the block

ChangeEveryClip::ChangeEveryClip(AppModel &store, const QString &videoId, QWidget *parent)
    : QWidget(parent), m_store(store), m_videoId(videoId)
{
    setObjectName(QStringLiteral("changeEveryClip"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new Eyebrow(QStringLiteral("Change every clip"), std::nullopt, this));

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = fieldSurface(new GrowingField(1, 3, this));
    m_field->setObjectName(QStringLiteral("changeField"));
    m_field->setPadding(QMargins(12, 8, 12, 8));
    m_field->setFont(Font::system(13));
    m_field->setPlaceholderText(QStringLiteral("No captions, show the whole screen, keep the pauses…"));
    m_field->setAccessibleName(QStringLiteral("Change every clip"));
    row->addWidget(m_field, 1, Qt::AlignBottom);
    m_send = new SendArrowButton(this);
    m_send->setObjectName(QStringLiteral("sendChange"));
    m_send->setToolTip(QStringLiteral("Apply this change to every clip of this video"));
    m_send->setAccessibleName(QStringLiteral("Apply this change to every clip of this video"));
    // Bottom alignment keeps the arrow beside the last line as the field grows.
    row->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(row);

    auto *foot = new QHBoxLayout;
    foot->setSpacing(5);
    m_busySymbol = new SymbolView(QStringLiteral("wand.and.sparkles"), 12, Foreground::Secondary, this);
    foot->addWidget(m_busySymbol, 0, Qt::AlignVCenter);
    m_foot = new ThemedLabel(QString(), Font::system(11), Foreground::Tertiary, this);
    m_foot->setObjectName(QStringLiteral("changeFoot"));
    m_foot->setWordWrap(true);
    foot->addWidget(m_foot, 1, Qt::AlignVCenter);
    column->addLayout(foot);

    connect(m_field, &GrowingField::submitted, this, &ChangeEveryClip::send);
    connect(m_field, &QPlainTextEdit::textChanged, this, &ChangeEveryClip::refreshControls);
    connect(m_send, &QAbstractButton::clicked, this, &ChangeEveryClip::send);
    connect(&m_store, &AppModel::editingVideosChanged, this, &ChangeEveryClip::refresh);
    // The foot line has no text until this call, and the video may already be busy when the block
    // is made.
    refresh();
}

bool ChangeEveryClip::hasText(const QString &change, bool busy)
{
    return !busy && !change.trimmed().isEmpty();
}

bool ChangeEveryClip::busy() const
{
    return m_store.editingVideos().contains(m_videoId);
}

bool ChangeEveryClip::typing() const
{
    return m_field->hasFocus();
}

void ChangeEveryClip::refresh()
{
    const bool working = busy();
    // Only the state follows the store: what the user typed is theirs.
    if (m_field->isEnabled() == working)
        m_field->setEnabled(!working);
    m_busySymbol->setVisible(working);
    const QString foot =
        working ? QStringLiteral("Working out the change…")
                : QStringLiteral("To change a single clip, open it. For new moments, use More Clips.");
    // The store's signal covers its whole set of videos, so this also runs when another video
    // starts or finishes; comparing first leaves an unchanged label alone.
    if (m_foot->text() != foot)
        m_foot->setText(foot);
    const QFont footFont = working ? Font::system(12) : Font::system(11);
    if (m_foot->font() != footFont)
        m_foot->setFont(footFont);
    m_foot->setForeground(working ? Foreground::Secondary : Foreground::Tertiary);
    // The arrow depends on the busy state as well as the text: text still in the field when the
    // work ends enables it again without a keystroke.
    refreshControls();
}

void ChangeEveryClip::refreshControls()
{
    const bool sendable = hasText(m_field->toPlainText(), busy());
    if (m_send->isEnabled() != sendable) {
        m_send->setEnabled(sendable);
        m_send->update();
    }
}

void ChangeEveryClip::send()
{
    // Copied before the field is cleared below; "  no captions " goes out as "no captions".
    const QString change = m_field->toPlainText().trimmed();
    // The field's submitted signal does not pass through the arrow, so a disabled arrow does not
    // stop it and both conditions are tested again here.
    if (change.isEmpty() || busy())
        return;
    // The block holds just the id, so the store's present copy of the video is the one sent. If
    // there is none, returning here leaves the typed text in place.
    const std::optional<Video> video = m_store.video(m_videoId);
    if (!video)
        return;
    // Emptied and unfocused before the store marks the video busy, so disabling the field hands the focus
    // to nothing else.
    m_field->clear();
    m_field->clearFocus();
    m_store.editVideo(*video, change);
    // Read again at once, so what the block shows does not wait for the store's signal.
    refresh();
}

} // namespace tavo
