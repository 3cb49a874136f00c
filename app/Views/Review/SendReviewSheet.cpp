/*
 * Builds a window-modal dialog where the user picks clips, gives them a title and a note, and
 * hands them to the store to be sent for review. A stack shows one of three bodies, the form, a
 * notice or a sign-in prompt, picked from the store's state and picked again when its settings or
 * sign-in change. The set of chosen clip ids is the source for the header count and the footer's
 * action, and the check boxes are kept in step with it. Sending checks the choice and the store
 * once more before it passes anything on.
 */
#include "SendReviewSheet.h"

#include "AppModel.h"
#include "NoteField.h"
#include "ReviewTexts.h"
#include "Views/Kit/FieldLabel.h"
#include "Views/Kit/NameField.h"
#include "Views/Kit/SheetFooter.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Library/SignInPrompt.h"
#include "Views/Settings/FieldSurface.h"
#include "Views/Theme.h"

#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavo {

namespace {

// One offered clip: its toggle with the title, and the client's answer at the trailing end.
QWidget *clipToggle(const Clip &clip, QCheckBox *&toggle, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(8);
    toggle = new QCheckBox(row);
    // The box has no text of its own, so the clip's title becomes its accessible name. Without it
    // a screen reader could not tell the rows apart.
    toggle->setObjectName(QStringLiteral("clipToggle"));
    toggle->setAccessibleName(clip.title);
    line->addWidget(toggle);
    auto *title = new ThemedLabel(clip.title, Font::bodyText(), Foreground::Primary, row);
    // Ignoring the label's own width keeps a long title from widening the row. The stretch of 1
    // below gives it whatever the box and the answer leave over.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Converting from plain text shows characters such as < in a title literally instead of as
    // markup, and lets a long title wrap.
    title->setToolTip(Qt::convertFromPlainText(clip.title, Qt::WhiteSpaceNormal));
    line->addWidget(title, 1);
    // Any other value of the client's answer, an empty one included, adds no label, so the title
    // runs to the end of the row.
    if (clip.clientReview == u"approved")
        line->addWidget(
            new ThemedLabel(QStringLiteral("Client approved"), Font::system(11), Palette::go, row));
    else if (clip.clientReview == u"changes")
        line->addWidget(
            new ThemedLabel(QStringLiteral("Changes asked"), Font::system(11), Palette::markText, row));
    return row;
}

// A click anywhere on the row toggles, as on a labelled toggle.
class ClickForwarder : public QObject {
public:
    // The watched row is also the parent, so the forwarder is deleted with it and the caller needs
    // to keep no pointer.
    ClickForwarder(QWidget *watched, QCheckBox *toggle) : QObject(watched), m_toggle(toggle)
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_toggle->toggle();
            // The release is consumed here. A left click on the box itself is handled by the box
            // and does not reach the row's filter, so it toggles once, not twice.
            return true;
        }
        return false;
    }

private:
    QCheckBox *m_toggle;
};

} // namespace

// The parent's top-level window becomes the dialog's parent, since that is the window the modality
// set below blocks. The list is moved into m_clips, so the body must read m_clips and not the
// emptied parameter.
SendReviewSheet::SendReviewSheet(AppModel &store, QList<Clip> approved, std::optional<QString> defaultTitle,
                                 QWidget *parent)
    : QDialog(parent ? parent->window() : nullptr), m_store(store), m_clips(std::move(approved))
{
    setObjectName(QStringLiteral("sendReviewSheet"));
    setWindowTitle(QStringLiteral("Send to client"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(540);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(new ThemedLabel(QStringLiteral("Send to client"), Font::system(18, QFont::Bold),
                                      Foreground::Primary, this));
    auto *explain = new ThemedLabel(
        QStringLiteral(
            "tavo uploads a lighter copy of each clip and gives you one link. Your client watches, then "
            "approves each clip or asks for changes. No account needed."),
        Font::system(12), Foreground::Secondary, this);
    explain->setWordWrap(true);
    header->addWidget(explain);
    column->addLayout(header);

    m_bodies = new QStackedWidget(this);

    // The form: title and note, then one toggle per offered clip under the count of chosen ones.
    m_form = new QWidget(m_bodies);
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    auto *fields = new QVBoxLayout;
    fields->setSpacing(6);
    fields->addWidget(new FieldLabel(QStringLiteral("Title"), m_form));
    m_title = fieldSurface(new NameField(m_form));
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setPlaceholderText(QStringLiteral("October clips, batch 2"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    fields->addWidget(m_title);
    fields->addSpacing(4);
    fields->addWidget(new FieldLabel(QStringLiteral("Note to the client"), m_form));
    m_note = new NoteField(QStringLiteral("Optional"), 2, 4, m_form);
    m_note->setObjectName(QStringLiteral("noteField"));
    m_note->setAccessibleName(QStringLiteral("Note to the client"));
    fields->addWidget(m_note);
    form->addLayout(fields);
    m_header = new ThemedLabel(QString(), Font::rowTitle(), Foreground::Secondary, m_form);
    m_header->setObjectName(QStringLiteral("choiceHeader"));
    form->addWidget(m_header);
    // Created without a parent because its place depends on the number of clips: it goes either
    // straight into the surface or into a scroll area, which then takes ownership.
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (const Clip &clip : m_clips) {
        QCheckBox *toggle = nullptr;
        QWidget *row = clipToggle(clip, toggle, list);
        new ClickForwarder(row, toggle);
        // The lambda outlives this loop, so it captures its own copy of the id and not the loop's
        // reference.
        const QString id = clip.id;
        connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) { setChosen(id, on); });
        m_toggles.insert(clip.id, toggle);
        rows->addWidget(row);
    }
    // Up to six toggles stand in the form; more scroll in a list of about six rows' height, so the form
    // stays within 380 pixels.
    QWidget *toggles = list;
    if (m_clips.size() > 6) {
        auto *scroll = new QScrollArea(m_form);
        scroll->setWidget(list);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setFixedHeight(220);
        toggles = scroll;
    }
    // This has to come after setWidget(), which turns the widget's background filling on. Set
    // earlier, it would be undone and the list would paint over the surface's fill.
    list->setAutoFillBackground(false);
    QWidget *surface = Surface::wrap(toggles, 10, Palette::fill);
    // With no clips the surface is hidden, so no empty box stands under the header.
    surface->setVisible(!m_clips.isEmpty());
    form->addWidget(surface);
    m_bodies->addWidget(m_form);

    m_unavailable = new ThemedLabel(QStringLiteral("Review links aren't available for your account yet."),
                                    Font::system(13), Foreground::Secondary, m_bodies);
    m_unavailable->setObjectName(QStringLiteral("unavailable"));
    m_unavailable->setWordWrap(true);
    m_unavailable->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_bodies->addWidget(m_unavailable);
    m_signIn = new SignInPrompt(m_store, false, QStringLiteral("Sign in to send review links."), m_bodies);
    m_bodies->addWidget(m_signIn);
    column->addWidget(m_bodies);

    m_footer = new SheetFooter(
        QStringLiteral("Upload and Get Link"), m_store.shareReady(), false, [this] { send(); }, this);
    column->addWidget(m_footer);

    // What the sheet starts with when it comes up: the clips the client has not approved, and a title.
    m_chosen = ReviewTexts::initialChoice(m_clips);
    for (auto it = m_toggles.cbegin(); it != m_toggles.cend(); ++it) {
        // The toggles are already connected to setChosen(). Blocking their signals keeps this
        // first fill from calling back once per checked box while m_chosen already holds the
        // answer.
        const QSignalBlocker block(it.value());
        it.value()->setChecked(m_chosen.contains(it.key()));
    }
    m_title->setText(ReviewTexts::initialTitle(defaultTitle, m_store.workspace(), QDate::currentDate()));

    connect(m_note, &NoteField::submitted, this, [this] {
        // The note's submit goes through the button, so it follows the same path as a click and
        // does nothing while the button is hidden or disabled.
        QPushButton *primary = m_footer->primaryButton();
        if (primary->isVisible() && primary->isEnabled())
            primary->click();
    });
    connect(&m_store, &AppModel::settingsChanged, this, &SendReviewSheet::refreshBody);
    connect(&m_store, &AppModel::signedInChanged, this, &SendReviewSheet::refreshBody);
    // Both refreshes use the footer and the choice header, so they can run only once all the
    // widgets above exist.
    refreshBody();
    refreshChoice();
}

// Readiness to share is asked first and is enough for the form. Sign-in matters only without it:
// signed in gives the notice, signed out gives the prompt.
SendReviewSheet::Body SendReviewSheet::body() const
{
    if (m_store.shareReady())
        return Body::Form;
    return m_store.signedIn() ? Body::Unavailable : Body::SignIn;
}

void SendReviewSheet::refreshBody()
{
    const Body now = body();
    // The casts give the branches one common type, as the label and the prompt are unrelated
    // classes to the conditional operator.
    m_bodies->setCurrentWidget(now == Body::Form          ? m_form
                               : now == Body::Unavailable ? static_cast<QWidget *>(m_unavailable)
                                                          : static_cast<QWidget *>(m_signIn));
    // The stack is as tall as the body it shows, not as its tallest.
    for (int i = 0; i < m_bodies->count(); ++i) {
        QWidget *page = m_bodies->widget(i);
        // A stacked layout leaves pages with an ignored height out of its size hint. The current
        // page must be set before this loop, which compares against it.
        page->setSizePolicy(QSizePolicy::Preferred, page == m_bodies->currentWidget() ? QSizePolicy::Preferred
                                                                                      : QSizePolicy::Ignored);
    }
    m_bodies->adjustSize();
    m_footer->setAvailable(now == Body::Form);
    refreshChoice();
    // The dialog is resized last, after the stack has its new height and the footer its new state.
    adjustSize();
}

void SendReviewSheet::setChosen(const QString &clipId, bool chosen)
{
    // An id without a toggle is not an offered clip, so it never enters the chosen set.
    if (!m_toggles.contains(clipId))
        return;
    if (chosen)
        m_chosen.insert(clipId);
    else
        m_chosen.remove(clipId);
    // When the call comes from the toggle itself, the states already agree and this is skipped.
    // For another caller the box is brought into line, with signals blocked so that it does not
    // call back in here.
    if (QCheckBox *toggle = m_toggles.value(clipId); toggle->isChecked() != chosen) {
        const QSignalBlocker block(toggle);
        toggle->setChecked(chosen);
    }
    refreshChoice();
}

void SendReviewSheet::refreshChoice()
{
    // With 2 of 5 clips chosen the header is built from 2 and 5. At 0 chosen the footer's action
    // is switched off.
    m_header->setText(ReviewTexts::choiceHeader(m_chosen.size(), m_clips.size()));
    m_footer->setActionEnabled(!m_chosen.isEmpty());
}

QString SendReviewSheet::headerText() const
{
    // Computed afresh from the chosen set, not read back from the label.
    return ReviewTexts::choiceHeader(m_chosen.size(), m_clips.size());
}

QString SendReviewSheet::title() const
{
    // Returns the text as typed; surrounding spaces are trimmed only when sending.
    return m_title->text();
}

QString SendReviewSheet::note() const
{
    return m_note->toPlainText();
}

void SendReviewSheet::send()
{
    // Repeats the conditions behind the button, so a call that arrives by another way, or after
    // the store stopped being ready, sends nothing.
    if (m_chosen.isEmpty() || !m_store.shareReady())
        return;
    // The title is trimmed, so one made only of spaces goes out empty, while the note is passed on
    // exactly as typed.
    m_store.sendForReview(ReviewTexts::chosenClips(m_clips, m_chosen), m_title->text().trimmed(),
                          m_note->toPlainText());
}

} // namespace tavo
