/*
 * Draws the update panel and holds it in a dark window of fixed size. Updater signals lead to
 * UpdateView::refresh, which sets the header texts, calls rebuild only when the content key has
 * changed, and then brings the progress bar and byte text up to date in place. Clicks go through
 * press to the callbacks set on the updater, or ask the window to hide through hideRequested.
 */
#include "UpdateWindow.h"

#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextDocument>

namespace tavo {

namespace {

using Button = UpdateTexts::Button;
using Kind = AppUpdater::Phase::Kind;

constexpr int kUpdateWindowWidth = 440;
constexpr int kNotesMaxHeight = 150;

QProgressBar *makeProgressBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    // An empty range makes QProgressBar show a busy indicator. Only the Downloading phase gives it
    // a real range later, in refresh.
    bar->setRange(0, 0);
    return bar;
}

// The notes box: the notes as plain text, growing with them up to 150 px and scrolling beyond.
QWidget *makeNotesBox(const QString &notes, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("notesBox"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(
        QStringLiteral("#notesBox { background: rgba(255,255,255,15); border-radius: 12px; }"
                       "#notesBox > QWidget > QWidget { background: transparent; }"));
    auto *text = new QLabel(notes);
    // Left to itself QLabel guesses the format, and notes that look like HTML would be rendered as
    // rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    text->setFont(Font::system(12.5));
    text->setContentsMargins(14, 14, 14, 14);
    QPalette p = text->palette();
    // A fixed light colour, which relies on the dark background that UpdateWindowController sets.
    p.setColor(QPalette::WindowText, QColor(255, 255, 255, int(0.82 * 255)));
    text->setPalette(p);
    scroll->setWidget(text);
    // 48 is the view's left and right margin of 24 each, so the text is measured at the 392 px it
    // is laid out in.
    const int inner = kUpdateWindowWidth - 48;
    const int height = text->heightForWidth(inner);
    // Text 90 px high gets a 90 px box, text 400 px high gets 150 and scrolls. The size hint steps
    // in when the label reports no height for the width.
    scroll->setFixedHeight(qMin(kNotesMaxHeight, height > 0 ? height : text->sizeHint().height()));
    return scroll;
}

} // namespace

UpdateView::UpdateView(AppUpdater &updater, QWidget *parent) : QWidget(parent), m_updater(updater)
{
    setObjectName(QStringLiteral("updateView"));
    setFixedWidth(kUpdateWindowWidth);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 22, 24, 22);
    m_column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    auto *icon = new QLabel(this);
    QIcon appIcon = QGuiApplication::windowIcon();
    if (appIcon.isNull())
        appIcon = Icons::trayIcon(u"scissors");
    icon->setPixmap(appIcon.pixmap(52, 52));
    icon->setFixedSize(52, 52);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QFont titleFont = Font::system(17, QFont::Black);
    titleFont.setStretch(QFont::Expanded);
    m_title = new ThemedLabel({}, titleFont, Foreground::Primary, this);
    m_subtitle = new ThemedLabel({}, Font::system(12.5), Foreground::Secondary, this);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 1);
    m_column->addLayout(header);
    m_column->addSpacing(18);

    for (auto signal : {&AppUpdater::phaseChanged, &AppUpdater::notesChanged})
        connect(&m_updater, signal, this, &UpdateView::refresh);
    // Builds the first content, since the signals only tell of later changes.
    refresh();
}

QString UpdateView::titleText() const
{
    return m_title->text();
}

QString UpdateView::subtitleText() const
{
    return m_subtitle->text();
}

void UpdateView::refresh()
{
    const AppUpdater::Phase &phase = m_updater.phase();
    m_title->setText(UpdateTexts::title(phase));
    m_subtitle->setText(UpdateTexts::subtitle(phase, m_updater.currentVersion()));
    // The content is built again only when what it holds changes; a download's progress updates in place.
    const bool notes = UpdateTexts::showsNotes(phase, m_updater.notes());
    // The key covers what rebuild draws: the kind decides bar and buttons, and the notes count
    // only while they show. Two progress steps of one download share a key, so the widgets stay.
    // Anything else rebuild takes from the phase has to go into the key too, or it won't be
    // redrawn.
    const QString key = QString::number(int(phase.kind)) + (notes ? *m_updater.notes() : QString());
    if (key != m_contentKey) {
        m_contentKey = key;
        rebuild();
    }
    if (m_bar && phase.kind == Kind::Downloading) {
        const auto value = UpdateTexts::progress(phase.received, phase.expected);
        if (value) {
            m_bar->setRange(0, 1000);
            // The fraction is cut, not rounded, to a thousandth: 0.4567 gives 456, and the bar is
            // full only at 1.
            m_bar->setValue(int(*value * 1000));
        } else {
            // Returns to the busy indicator, as the bar may still have a range from an earlier
            // step of the same phase.
            m_bar->setRange(0, 0);
        }
    }
    if (m_bytes)
        m_bytes->setText(UpdateTexts::byteText(phase.received, phase.expected));
    // Content height differs between phases, so the surrounding window is fitted again. A view
    // shown without a parent is its own window and is left as it is.
    if (QWidget *w = window(); w && w != this)
        w->adjustSize();
}

void UpdateView::rebuild()
{
    // Takes the old bar, byte text, notes box and buttons with it, as they are its children. The
    // two button collections are emptied at once so that no entry refers to a deleted button.
    delete m_content;
    m_buttons.clear();
    m_shown.clear();
    const AppUpdater::Phase &phase = m_updater.phase();
    m_content = new QWidget(this);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    if (UpdateTexts::showsProgress(phase)) {
        m_bar = makeProgressBar(m_content);
        content->addWidget(m_bar);
        if (phase.kind == Kind::Downloading) {
            content->addSpacing(8);
            // Equal digit widths keep the text from jittering as the counts change. It starts
            // empty; refresh fills it right after rebuild returns.
            auto *bytes = new ThemedLabel({}, Font::withTabularDigits(Font::system(11.5)),
                                          Foreground::Secondary, m_content);
            m_bytes = bytes;
            content->addWidget(bytes);
        }
    }
    if (UpdateTexts::showsNotes(phase, m_updater.notes())) {
        m_notesBox = makeNotesBox(*m_updater.notes(), m_content);
        content->addWidget(m_notesBox);
        content->addSpacing(16);
    }
    const QList<Button> buttons = UpdateTexts::buttons(phase);
    if (!buttons.isEmpty()) {
        // In Available the gap above the row comes from the 16 px below the notes, or from the
        // header's 18 px when there are none.
        if (phase.kind != Kind::Available)
            content->addSpacing(14);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        for (Button which : buttons) {
            auto *button = new QPushButton(UpdateTexts::label(which), m_content);
            // In a dialog a push button is auto-default and would take the Enter key when focused.
            // With that off, Enter belongs to the one button made default below.
            button->setAutoDefault(false);
            switch (which) {
            case Button::Skip: {
                button->setFlat(true);
                button->setFont(Font::system(12));
                QPalette p = button->palette();
                p.setColor(QPalette::ButtonText, Palette::secondary(this));
                button->setPalette(p);
                button->setCursor(Qt::PointingHandCursor);
                row->addWidget(button);
                // This stretch also makes the row non-empty, so the buttons that follow don't add
                // another one.
                row->addStretch(1);
                break;
            }
            case Button::UpdateNow:
            case Button::RestartTavo:
            case Button::Done:
                prominentButton(button);
                button->setDefault(true);
                // The first button puts a stretch before itself, which moves the row to the
                // trailing edge. For Later and Restart tavo, Later adds it and Restart tavo finds
                // the row filled.
                if (row->count() == 0)
                    row->addStretch(1);
                row->addWidget(button);
                break;
            default:
                quietButton(button);
                if (row->count() == 0)
                    row->addStretch(1);
                row->addWidget(button);
                break;
            }
            connect(button, &QPushButton::clicked, this, [this, which] { press(which); });
            m_buttons.insert(which, button);
            m_shown.append(which);
        }
        content->addLayout(row);
        // Called once the row is filled, because setControlSize asks the buttons it finds at that
        // moment to measure themselves again.
        setControlSize(m_content, ControlSize::Large);
    }
    m_column->addWidget(m_content);
    // The nested defaults pick whichever of the three exists; buttons never offers two of them
    // together. With only Cancel, or no button, focus stays where it is.
    if (QPushButton *def = m_buttons.value(
            Button::UpdateNow, m_buttons.value(Button::RestartTavo, m_buttons.value(Button::Done))))
        def->setFocus();
}

void UpdateView::press(Button which)
{
    // Each reads the state when pressed: a button of a phase just left does what the state now holds.
    switch (which) {
    // Both buttons share one callback without arguments, so it has to tell from the updater's
    // state which step is due.
    case Button::UpdateNow:
    case Button::RestartTavo:
        if (m_updater.onInstall)
            m_updater.onInstall();
        break;
    case Button::Later:
        if (m_updater.onLater)
            m_updater.onLater();
        break;
    case Button::Skip:
        if (m_updater.onSkip)
            m_updater.onSkip();
        break;
    case Button::Cancel:
        if (m_updater.onCancel)
            m_updater.onCancel();
        // Cancel hides the window whether or not a callback is set.
        Q_EMIT hideRequested();
        break;
    case Button::Done:
        // With a callback set, hiding is left to it; the window is asked to hide only when there
        // is none.
        if (m_updater.onAcknowledge)
            m_updater.onAcknowledge();
        else
            Q_EMIT hideRequested();
        break;
    }
}

UpdateWindowController::UpdateWindowController(AppUpdater &updater, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("updateWindow"));
    setProperty("tavoWindowId", QStringLiteral("update"));
    setWindowTitle(QStringLiteral("tavo Update"));
    setModal(false);
    // Always dark: black behind light text, whatever the desktop's appearance.
    QPalette p = palette();
    // Disabled is included so that greyed controls keep the dark look too. The highlight roles are
    // untouched, so the application's accent tint carries over.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, Qt::black);
        p.setColor(group, QPalette::Base, QColor(28, 28, 30));
        p.setColor(group, QPalette::WindowText, Qt::white);
        p.setColor(group, QPalette::Text, Qt::white);
        p.setColor(group, QPalette::ButtonText, Qt::white);
        p.setColor(group, QPalette::Button, QColor(44, 44, 46));
    }
    // Has to come before the view is created: the view builds its content in its constructor and
    // may take the Skip button's text colour from the inherited palette right then.
    setPalette(p);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window follows the layout's size hint as phases change, and the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_view = new UpdateView(updater, this);
    layout->addWidget(m_view);
    // Hiding keeps the view and its connections alive, so it goes on following the updater and is
    // current when presented again.
    connect(m_view, &UpdateView::hideRequested, this, [this] { QDialog::hide(); });
}

void UpdateWindowController::present()
{
    // Only a hidden window is placed, so one the user has moved stays put. The size is settled
    // first because centring uses it.
    if (!isVisible()) {
        adjustSize();
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    show();
    // Brings the window forward when it was already showing behind others.
    raise();
    activateWindow();
}

} // namespace tavo
