/*
 * A popup form that takes a number of clips and a hint, and passes them to the store for one
 * video. open() works out the height, places the popup by its anchor and puts the keyboard in the
 * hint field. The button, the field's submit signal and Return lead to findThem(), which asks the
 * store, empties the hint and hides the popup. It is hidden and not deleted, so the chosen count
 * is still there when it opens again.
 */
#include "MoreClipsPopover.h"

#include "AppModel.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/GrowingField.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/FieldSurface.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavo {

MoreClipsPopover::MoreClipsPopover(AppModel &store, const QString &videoId, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_store(store), m_videoId(videoId)
{
    setObjectName(QStringLiteral("moreClipsPopover"));
    setFrameShape(QFrame::StyledPanel);
    // A popup is a window of its own and would not otherwise take over the font and palette of its
    // parent.
    setAttribute(Qt::WA_WindowPropagation);
    setFixedWidth(320);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    column->addWidget(new ThemedLabel(QStringLiteral("More clips"), Font::system(15, QFont::DemiBold),
                                      Foreground::Primary, this));

    auto *stepper = new QHBoxLayout;
    auto *howMany = new ThemedLabel(QStringLiteral("How many"), Font::bodyText(), Foreground::Primary, this);
    stepper->addWidget(howMany);
    stepper->addStretch(1);
    m_count = new QSpinBox(this);
    m_count->setObjectName(QStringLiteral("moreCount"));
    m_count->setRange(1, 10);
    m_count->setSingleStep(1);
    m_count->setValue(3);
    m_count->setAccessibleName(QStringLiteral("How many"));
    howMany->setBuddy(m_count);
    stepper->addWidget(m_count);
    column->addLayout(stepper);

    auto *lookFor = new QVBoxLayout;
    lookFor->setSpacing(6);
    lookFor->addWidget(new ThemedLabel(QStringLiteral("Look for"), Font::system(12, QFont::Medium),
                                       Foreground::Secondary, this));
    m_hint = fieldSurface(new GrowingField(2, 4, this));
    m_hint->setObjectName(QStringLiteral("moreHint"));
    m_hint->setPadding(QMargins(10, 6, 10, 6));
    m_hint->setPlaceholderText(QStringLiteral("Anything strong, or e.g. the part about hiring"));
    m_hint->setAccessibleName(QStringLiteral("Look for"));
    lookFor->addWidget(m_hint);
    column->addLayout(lookFor);

    auto *note = new ThemedLabel(
        QStringLiteral(
            "Your existing clips stay as they are, and new clips never repeat a moment you already have."),
        Font::system(11), Foreground::Secondary, this);
    note->setWordWrap(true);
    column->addWidget(note);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_find = prominentButton(new QPushButton(QStringLiteral("Find Them"), this));
    m_find->setObjectName(QStringLiteral("findThem"));
    // Qt gives Return to a default button only inside a QDialog. This is a QFrame, so
    // keyPressEvent() does that work.
    m_find->setDefault(true);
    actions->addWidget(m_find);
    column->addLayout(actions);

    connect(m_find, &QPushButton::clicked, this, &MoreClipsPopover::findThem);
    connect(m_hint, &GrowingField::submitted, this, &MoreClipsPopover::findThem);
}

// Centres the popup under the anchor, then corrects it to the screen. An anchor at (100, 100) of
// 80 by 30 and a popup of 320 by 200 give x = 100 + 40 - 160 = -20 and y = 130; on a screen
// starting at 0 the left edge then moves to 0.
QRect MoreClipsPopover::placement(const QRect &anchor, const QSize &size, const QRect &screen)
{
    QRect placed(QPoint(anchor.x() + anchor.width() / 2 - size.width() / 2, anchor.bottom() + 1), size);
    if (screen.isEmpty())
        return placed;
    // Goes above only if it fits there whole. On a screen 800 high, a popup of 200 under an anchor
    // with top 700 and height 30 would end at 929, so it moves to 500 through 699.
    if (placed.bottom() > screen.bottom() && anchor.top() - size.height() >= screen.top())
        placed.moveBottom(anchor.top() - 1);
    if (placed.right() > screen.right())
        placed.moveRight(screen.right());
    // Left is checked after right, and top after bottom, so a popup larger than the screen keeps
    // its upper left corner in view.
    if (placed.left() < screen.left())
        placed.moveLeft(screen.left());
    if (placed.bottom() > screen.bottom())
        placed.moveBottom(screen.bottom());
    if (placed.top() < screen.top())
        placed.moveTop(screen.top());
    return placed;
}

void MoreClipsPopover::open(QWidget *anchor)
{
    // Fixed in width; as tall as its wrapped note needs there.
    const int height = std::max(hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height(),
                                minimumSizeHint().height());
    QRect area;
    QRect at;
    if (anchor) {
        at = QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        if (QScreen *screen = anchor->screen())
            area = screen->availableGeometry();
    }
    // The size has to be final before this, as centring and the choice of side depend on it.
    setGeometry(placement(at, QSize(width(), height), area));
    show();
    raise();
    activateWindow();
    // Focus is given once the popup is shown and active, so typing goes straight into the hint.
    m_hint->setFocus(Qt::PopupFocusReason);
}

int MoreClipsPopover::count() const
{
    return m_count->value();
}

QString MoreClipsPopover::hint() const
{
    return m_hint->toPlainText();
}

void MoreClipsPopover::findThem()
{
    // A count typed but not yet committed counts as shown.
    m_count->interpretText();
    // The video is looked up by id only now, so the store gets its present record. If it is gone
    // nothing is asked for, and the popup still closes.
    if (const std::optional<Video> video = m_store.video(m_videoId))
        m_store.moreClips(*video, m_count->value(), m_hint->toPlainText());
    // Cleared before hiding, because hide() emits closed() and a listener then finds the hint
    // already empty.
    m_hint->clear();
    hide();
}

// Receives the keys that the focused child did not take itself.
void MoreClipsPopover::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        findThem();
        return;
    case Qt::Key_Escape:
        event->accept();
        hide();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void MoreClipsPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Emitted here so that a search, Escape and a click outside the popup all report the closing
    // in the same way.
    Q_EMIT closed();
}

} // namespace tavo
