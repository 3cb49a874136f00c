/*
 * Builds three first-run panels side by side in one scrolling column and shows the one that m_step
 * names. Changes in the store arrive as signals and run the refresh functions, which show, hide or
 * enable rows and then refit the headline to the window's height. Input goes the other way: the
 * buttons and text fields call the store, and advance() or finish() move the flow on. The refresh
 * functions touch widgets of different panels, so the constructor builds everything before it
 * connects or refreshes anything. finish() can take the view off screen, so code that still has
 * work to do afterwards keeps what it needs in locals.
 */
#include "OnboardingView.h"

#include "AppModel.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Root/FirstRunLook.h"
#include "Views/Root/Headline.h"
#include "Views/Root/Motion.h"
#include "Views/Root/PlainButton.h"
#include "Views/Root/Requests.h"
#include "Views/Root/Spinner.h"
#include "Views/Root/Wordmark.h"
#include "Views/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>
#include <QtMath>

namespace tavo {

namespace {

using firstrun::label;
using firstrun::mark;
using firstrun::white;

// The same white for both appearances: the view is black whatever the system theme, so its text
// must not change with the theme.
ThemeColor fixedWhite(float opacity)
{
    return ThemeColor::dynamic({1, 1, 1, opacity}, {1, 1, 1, opacity});
}

// The explanation under a headline: wraps onto as many lines as it needs.
QLabel *explanation(const QString &text, QWidget *parent)
{
    auto *l = label(text, Font::system(15), white(0.62), parent);
    l->setWordWrap(true);
    return l;
}

// Sign in · Your client · First video: the current step and the ones before it in the accent.
class StepDots : public QWidget {
public:
    explicit StepDots(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setCurrent(int current)
    {
        // The current title is set in a heavier weight and is wider, so the size hint changes with
        // the step. Without updateGeometry() the layout would keep the width of the old step.
        m_current = current;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        qreal w = 0;
        // Each step takes a dot of 7, a gap of 7 and its title, with 18 between steps and none
        // after the last: 3 x 14 + 2 x 18 = 78 plus the three title widths. paintEvent() advances
        // by the same numbers, so a change here must be made there too.
        for (int i = 0; i < 3; ++i)
            w += 7 + 7 + QFontMetricsF(fontFor(i)).horizontalAdvance(titles()[i]) + (i < 2 ? 18 : 0);
        return QSize(qCeil(w) + 1, qCeil(QFontMetricsF(fontFor(0)).height()) + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        qreal x = 0;
        for (int i = 0; i < 3; ++i) {
            p.setPen(Qt::NoPen);
            // On step 1 the dots 0 and 1 are in the accent and dot 2 is faint, while the title of
            // step 1 alone is in full white.
            p.setBrush(i <= m_current ? mark() : white(0.18));
            p.drawEllipse(QRectF(x, (height() - 7) / 2.0, 7, 7));
            x += 14;
            const QFont font = fontFor(i);
            p.setFont(font);
            p.setPen(i == m_current ? white(1) : white(0.45));
            const qreal w = QFontMetricsF(font).horizontalAdvance(titles()[i]);
            p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, titles()[i]);
            x += w + 18;
        }
    }

private:
    static const QStringList &titles()
    {
        static const QStringList all{QStringLiteral("Sign in"), QStringLiteral("Your client"),
                                     QStringLiteral("First video")};
        return all;
    }
    // Measuring and drawing both take the font from here, so a title is drawn in the weight its
    // width was computed for.
    QFont fontFor(int i) const { return Font::system(12, i == m_current ? QFont::DemiBold : QFont::Normal); }
    int m_current = 0;
};

// The onboarding look of the shared first-run headline: white over the accent, flush left.
Headline *headline(const QString &first, const QString &second, QWidget *parent)
{
    QFont font = Font::system(54, QFont::ExtraBold);
    font.setStretch(QFont::Expanded);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    return new Headline(first, second,
                        Headline::Look{font, 6, Qt::AlignLeft, Foreground(fixedWhite(1)),
                                       Foreground(Palette::mark)},
                        parent);
}

// A text field without the platform's chrome, on a faint fill with an edge that turns to the accent while
// the field has the keyboard focus.
class Field : public QWidget {
public:
    Field(const QString &placeholder, QWidget *parent) : QWidget(parent)
    {
        m_edit = new QLineEdit(this);
        m_edit->setFrame(false);
        m_edit->setPlaceholderText(placeholder);
        m_edit->setAccessibleName(placeholder);
        m_edit->setFont(Font::system(16));
        // The frame drawn in paintEvent() shows the focus, so the native focus ring on macOS would
        // be a second one around the bare edit.
        m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
        QPalette p = m_edit->palette();
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, Qt::white);
        p.setColor(QPalette::PlaceholderText, white(0.35));
        m_edit->setPalette(p);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 13, 16, 13);
        layout->addWidget(m_edit);
        // The keyboard focus goes to the inner edit while the edge is drawn by this widget, which
        // would otherwise not hear of the change and keep the old edge.
        m_edit->installEventFilter(this);
    }
    QLineEdit *edit() const { return m_edit; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // update() only schedules the repaint, so paintEvent() asks hasFocus() after the edit has
        // dealt with the event. The event is passed on, not consumed, so the edit still gets its
        // cursor and selection behaviour.
        if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            update();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = m_edit->hasFocus();
        const qreal pen = focused ? 1.5 : 1.0;
        // A stroke is centred on its path, so the rectangle is drawn in by half the pen: 0.75 on
        // each side for the focused pen of 1.5. Otherwise the outer half of the edge would be cut
        // off at the widget's bounds.
        const QRectF r = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
        p.setBrush(white(0.06));
        p.setPen(QPen(focused ? mark() : white(0.12), pen));
        p.drawRoundedRect(r, 12, 12);
    }

private:
    QLineEdit *m_edit;
};

QPushButton *brandButton(const QString &title, QWidget *parent)
{
    auto *button = prominentButton(new QPushButton(title, parent));
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

OnboardingView::OnboardingView(AppModel &store, Step start, QWidget *parent)
    : QWidget(parent), m_store(store), m_step(start)
{
    setObjectName(QStringLiteral("onboarding"));
    // Child widgets inherit this palette, which keeps them light on dark when the system itself
    // uses a light theme.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Button, QColor(30, 30, 30));
    dark.setColor(QPalette::ButtonText, Qt::white);
    setPalette(dark);
    setControlSize(this, ControlSize::Large);

    // The column scrolls only in a window too short for the step even with its headline shrunk; nothing
    // in it is ever squeezed.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column grows to fill the viewport, which gives the stretches above and below the panels
    // room to centre them.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    m_column = new QWidget;
    m_column->setAutoFillBackground(false);

    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(64, 44, 64, 44);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    const QImage &wordmark = Wordmark::image();
    // When there is no wordmark image, the name is set as text so that the header keeps its left
    // side.
    if (!wordmark.isNull()) {
        header->addWidget(new WordmarkView(30, m_column), 0, Qt::AlignVCenter);
    } else {
        QFont font = Font::system(30, QFont::ExtraBold);
        font.setStretch(QFont::Expanded);
        auto *name = label(QStringLiteral("tavo."), font, white(1), m_column);
        name->setObjectName(QStringLiteral("wordmarkText"));
        header->addWidget(name, 0, Qt::AlignVCenter);
    }
    header->addStretch(1);
    m_progress = new StepDots(m_column);
    header->addWidget(m_progress, 0, Qt::AlignVCenter);
    column->addLayout(header);

    column->addSpacing(24);
    column->addStretch(1);
    // One panel shows at a time. A plain column rather than a stacked widget, so the wrapped explanations
    // get the height they need at the panel's width. The row around it settles that width before the
    // column asks for heights: past 560 the spare room stays on the trailing side.
    m_panels = new QWidget(m_column);
    m_panels->setMaximumWidth(560);
    m_panels->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *panels = new QVBoxLayout(m_panels);
    // A rising step is drawn up to 12 below its place: room kept inside, taken from the space that follows.
    panels->setContentsMargins(0, 0, 0, 12);
    // The order must follow the values of Step (0 sign in, 1 client, 2 video), because showStep()
    // and fitHeadline() use int(m_step) as the index into this list.
    m_panelList = {buildSignIn(), buildClient(), buildVideo()};
    for (QWidget *panel : std::as_const(m_panelList)) {
        panel->setParent(m_panels);
        // An explicit hide keeps the panel from appearing together with its parent, and leaves
        // isHidden() true, which is what showStep() tests to see whether a panel still has to be
        // brought in.
        panel->hide();
        panels->addWidget(panel);
    }
    // Under whichever step shows: every step after signing in needs the engine.
    panels->addWidget(buildEngineFailure());
    auto *panelRow = new QHBoxLayout;
    panelRow->setContentsMargins(0, 0, 0, 0);
    panelRow->addWidget(m_panels, 1);
    panelRow->addStretch(0);
    column->addLayout(panelRow);
    // The panels already keep 12 free at their bottom, so 12 more makes the same 24 that stand
    // above them and the step stays centred between the two equal stretches.
    column->addSpacing(24 - 12);
    column->addStretch(1);
    // The column has its complete layout by now, as QScrollArea asks for before setWidget(). It
    // was created without a parent, and the scroll area owns it from here on.
    m_scroll->setWidget(m_column);

    // The step changes by itself only from the sign-in panel. If the account signs in again later
    // in the flow, the user stays on the step they have reached.
    connect(&m_store, &AppModel::signedInChanged, this, [this] {
        if (m_store.signedIn() && m_step == Step::SignIn)
            advance(Step::Client);
    });
    connect(&m_store, &AppModel::signingInChanged, this, &OnboardingView::refreshSignIn);
    connect(&m_store, &AppModel::accountChanged, this, &OnboardingView::refreshClient);
    connect(&m_store, &AppModel::workspacesChanged, this, &OnboardingView::refreshClient);
    connect(&m_store, &AppModel::engineStateChanged, this, &OnboardingView::refreshEngine);
    // The signals report changes only, so the state the store already has is read once by hand.
    // These calls reach fitHeadline(), which needs the panel list, the scroll area and the
    // column's layout to exist.
    refreshSignIn();
    refreshClient();
    refreshEngine();
    showStep();
}

// Holds two alternatives under the explanation, the waiting row and the sign-in button, and
// refreshSignIn() shows one of them at a time.
QWidget *OnboardingView::buildSignIn()
{
    auto *panel = new QWidget(this);
    auto *stack = new QVBoxLayout(panel);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);
    stack->addWidget(headline(QStringLiteral("SIGN IN TO"), QStringLiteral("START."), panel));
    stack->addWidget(
        explanation(QStringLiteral("Your account brings the AI, the stock footage and the client review "
                                   "links, with $5 of use included every month."),
                    panel));

    m_waiting = new QWidget(panel);
    auto *waiting = new QVBoxLayout(m_waiting);
    waiting->setContentsMargins(0, 6, 0, 0);
    waiting->setSpacing(18);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *spinner = new Spinner(16, m_waiting);
    spinner->setColor(white(0.8));
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    row->addWidget(
        label(QStringLiteral("Finish signing in in your browser. tavo will open again when you're done."),
              Font::system(13.5), white(0.7), m_waiting),
        0, Qt::AlignVCenter);
    row->addStretch(1);
    waiting->addLayout(row);
    m_cancelSignIn = new PlainButton(QStringLiteral("Cancel"), Font::system(13, QFont::Medium),
                                     fixedWhite(0.55), m_waiting);
    connect(m_cancelSignIn, &QAbstractButton::clicked, this, [this] { m_store.cancelSignIn(); });
    waiting->addWidget(m_cancelSignIn, 0, Qt::AlignLeft);
    stack->addWidget(m_waiting);

    // The button sits in a holder with its own top margin, so hiding the holder takes the margin
    // of 6 away along with the button. refreshSignIn() reaches it through parentWidget(), so the
    // button must stay a direct child of it.
    auto *holder = new QWidget(panel);
    auto *holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 6, 0, 0);
    m_signIn = brandButton(QStringLiteral("  Sign In with Google  "), holder);
    // The icon is rendered once, at the pixel ratio the view has while it is being built.
    m_signIn->setIcon(QIcon(Icons::pixmap(u"person.crop.circle", QSize(16, 16), Palette::ink.resolved(false),
                                          devicePixelRatioF())));
    connect(m_signIn, &QPushButton::clicked, this, [this] { m_store.signIn(); });
    holderLayout->addWidget(m_signIn);
    holderLayout->addStretch(1);
    stack->addWidget(holder);
    stack->addStretch(1);
    return panel;
}

QWidget *OnboardingView::buildClient()
{
    auto *panel = new QWidget(this);
    auto *stack = new QVBoxLayout(panel);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);
    stack->addWidget(headline(QStringLiteral("WHO ARE YOU"), QStringLiteral("CLIPPING FOR?"), panel));
    stack->addWidget(
        explanation(QStringLiteral("Each client gets their own space: their videos, their brand and "
                                   "their review links. You can add more clients later from the sidebar."),
                    panel));
    // The check mark and the address share this widget so that refreshClient() can hide the whole
    // line through the label's parentWidget().
    auto *signedIn = new QWidget(panel);
    auto *signedInRow = new QHBoxLayout(signedIn);
    signedInRow->setContentsMargins(0, 0, 0, 0);
    signedInRow->setSpacing(6);
    signedInRow->addWidget(
        new SymbolView(QStringLiteral("checkmark.circle.fill"), 13, Foreground(Palette::go), signedIn));
    m_signedInAs = label(QString(), Font::system(13), Palette::go.resolved(true), signedIn);
    signedInRow->addWidget(m_signedInAs);
    signedInRow->addStretch(1);
    stack->addWidget(signedIn);

    auto *field = new Field(QStringLiteral("A client or channel name"), panel);
    field->setContentsMargins(0, 4, 0, 0);
    m_clientField = field->edit();
    m_clientField->setObjectName(QStringLiteral("clientName"));
    connect(m_clientField, &QLineEdit::returnPressed, this, &OnboardingView::saveClient);
    stack->addWidget(field);

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    m_continue = brandButton(QStringLiteral("Continue"), panel);
    connect(m_continue, &QPushButton::clicked, this, &OnboardingView::saveClient);
    row->addWidget(m_continue, 0, Qt::AlignVCenter);
    // Stands beside the Continue button while there is no client yet; refreshClient() decides when
    // it shows.
    m_starting = new QWidget(panel);
    auto *starting = new QHBoxLayout(m_starting);
    starting->setContentsMargins(0, 0, 0, 0);
    starting->setSpacing(8);
    auto *spinner = new Spinner(14, m_starting);
    spinner->setColor(white(0.55));
    starting->addWidget(spinner, 0, Qt::AlignVCenter);
    starting->addWidget(label(QStringLiteral("Starting tavo…"), Font::system(13), white(0.55), m_starting), 0,
                        Qt::AlignVCenter);
    row->addWidget(m_starting, 0, Qt::AlignVCenter);
    row->addStretch(1);
    stack->addLayout(row);
    stack->addStretch(1);
    return panel;
}

QWidget *OnboardingView::buildVideo()
{
    auto *panel = new QWidget(this);
    auto *stack = new QVBoxLayout(panel);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);
    stack->addWidget(headline(QStringLiteral("PASTE YOUR"), QStringLiteral("FIRST VIDEO."), panel));
    stack->addWidget(
        explanation(QStringLiteral("A podcast, interview or talk. tavo finds the moments worth posting "
                                   "and turns them into captioned vertical clips. An hour-long video "
                                   "uses about 2¢ of your allowance."),
                    panel));
    auto *field = new Field(QStringLiteral("Paste a YouTube link"), panel);
    m_linkField = field->edit();
    m_linkField->setObjectName(QStringLiteral("link"));
    connect(m_linkField, &QLineEdit::returnPressed, this, &OnboardingView::cutLink);
    stack->addWidget(field);

    auto *row = new QHBoxLayout;
    row->setSpacing(18);
    m_cut = brandButton(QStringLiteral("Cut It"), panel);
    connect(m_cut, &QPushButton::clicked, this, &OnboardingView::cutLink);
    row->addWidget(m_cut, 0, Qt::AlignVCenter);
    m_file = new PlainButton(QStringLiteral("Or choose a video file…"), Font::system(12.5, QFont::Medium),
                             Palette::markText, panel);
    connect(m_file, &QAbstractButton::clicked, this, &OnboardingView::chooseFile);
    row->addWidget(m_file, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_skip = new PlainButton(QStringLiteral("Skip for now"), Font::system(13, QFont::Medium),
                             fixedWhite(0.55), panel);
    // Skipping ends the onboarding as a link or a file does, but asks for no playground.
    connect(m_skip, &QAbstractButton::clicked, this, &OnboardingView::finish);
    row->addWidget(m_skip, 0, Qt::AlignVCenter);
    stack->addLayout(row);
    stack->addStretch(1);

    // One rule decides whether the button is offered. It is run once by hand below, since
    // textChanged has not fired yet and the button would otherwise start enabled over an empty
    // field.
    auto enableCut = [this] { m_cut->setEnabled(Requests::hasLinkText(m_linkField->text())); };
    connect(m_linkField, &QLineEdit::textChanged, this, enableCut);
    enableCut();
    return panel;
}

// There is one such row for the three steps. It is built without a decision on whether it shows:
// refreshEngine() sets that, first from the constructor.
QWidget *OnboardingView::buildEngineFailure()
{
    m_engineFailure = new QWidget(this);
    m_engineFailure->setObjectName(QStringLiteral("engineFailure"));
    auto *row = new QHBoxLayout(m_engineFailure);
    row->setContentsMargins(0, 22, 0, 0);
    row->setSpacing(12);
    auto *symbol = new SymbolView(QStringLiteral("exclamationmark.circle.fill"), 16,
                                  Foreground(Palette::stop), m_engineFailure);
    // Aligned to the top, the symbol stays beside the title when a long message wraps onto several
    // lines.
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(label(QStringLiteral("The engine didn't start"), Font::system(14, QFont::DemiBold),
                           white(1), m_engineFailure));
    // The engine's own words may be long: wrapped, whole, and selectable to be looked up or passed on.
    m_engineFailureMessage = explanation(QString(), m_engineFailure);
    m_engineFailureMessage->setObjectName(QStringLiteral("engineFailureMessage"));
    m_engineFailureMessage->setFont(Font::system(13.5));
    m_engineFailureMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_engineFailureMessage);
    m_tryAgain = brandButton(QStringLiteral("Try Again"), m_engineFailure);
    // The row is not hidden here. It goes away when the store reports an engine state other than
    // Failed, and stays if the start fails again.
    connect(m_tryAgain, &QPushButton::clicked, this, [this] { m_store.restartEngine(); });
    texts->addSpacing(6);
    texts->addWidget(m_tryAgain, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    return m_engineFailure;
}

// Shows the failure row for the Failed state and empties its message for any other, so an old
// reason does not linger. It ends in refreshClient() because the "Starting tavo…" row depends on
// the engine state too, and because that call refits the headline once the failure row has come or
// gone.
void OnboardingView::refreshEngine()
{
    const EngineState &engine = m_store.engineState();
    const bool failed = engine.kind == EngineState::Kind::Failed;
    m_engineFailure->setVisible(failed);
    m_engineFailureMessage->setText(failed ? engine.message : QString());
    // Nothing is starting any more: the failure says what happened instead.
    refreshClient();
}

void OnboardingView::refreshSignIn()
{
    const bool waiting = m_store.signingIn();
    m_waiting->setVisible(waiting);
    // The parent is the button's holder, so the button and its margin give way to the waiting row
    // together.
    m_signIn->parentWidget()->setVisible(!waiting);
    fitHeadline();
}

void OnboardingView::refreshClient()
{
    const auto &account = m_store.account();
    // The account and its email may each be absent, so the tests run in this order before anything
    // is dereferenced. An empty address counts as none and hides the line.
    const bool hasEmail = account && account->email && !account->email->isEmpty();
    m_signedInAs->parentWidget()->setVisible(hasEmail);
    m_signedInAs->setText(hasEmail ? QStringLiteral("Signed in as ") + *account->email : QString());
    const bool anyClient = !m_store.workspaces().isEmpty();
    m_continue->setEnabled(anyClient);
    // With a client there is nothing to wait for. Without one, the spinner shows while the engine
    // may still come up, and gives way to the failure row once its start has failed.
    m_starting->setVisible(!anyClient && m_store.engineState().kind != EngineState::Kind::Failed);
    fitHeadline();
}

void OnboardingView::showStep()
{
    // The member is a plain QWidget pointer because StepDots is known to this source file alone;
    // the constructor puts nothing else into it.
    static_cast<StepDots *>(m_progress)->setCurrent(int(m_step));
    QWidget *panel = m_panelList.at(int(m_step));
    // A panel that already shows is left alone, so its entrance is not played again. isHidden()
    // tells the panel's own state even while the window is not on screen yet, as in the
    // constructor, where isVisible() would be false for all panels.
    if (panel->isHidden()) {
        for (QWidget *other : std::as_const(m_panelList))
            other->setVisible(other == panel);
        fitHeadline();
        // The new step fades in while it rises 12 into place.
        auto *rise = new RiseEffect(12, panel);
        // Set to the start before the effect is installed, so the panel is not painted once in its
        // final place first. The panel owns the effect from the next line on, and installing it
        // deletes any effect the panel had.
        rise->setProgress(0);
        panel->setGraphicsEffect(rise);
        // Queued: removing the effect deletes the animation that is finishing.
        connect(
            rise->animation(), &QPropertyAnimation::finished, panel,
            [panel, rise = QPointer<RiseEffect>(rise)] {
                // By the time the queued call runs, the step may have been shown again with a
                // newer effect. Only the effect this animation belongs to is removed; the pointer
                // is null if it is already gone.
                if (rise && panel->graphicsEffect() == rise)
                    panel->setGraphicsEffect(nullptr);
            },
            Qt::QueuedConnection);
        rise->run(1, 250, QEasingCurve::OutCubic);
    }
}

void OnboardingView::fitHeadline()
{
    // Runs whenever a row, the step or the window size changes. The panel must contain a child
    // named "headline" that really is a Headline, since the cast below is not checked.
    QWidget *panel = m_panelList.at(int(m_step));
    auto *headline = static_cast<Headline *>(panel->findChild<QWidget *>(QStringLiteral("headline")));
    // A step's rows come and go (the waiting row, the signed-in line) and the layouts above learn of it
    // one event at a time; settled from the panel up, the heights asked for here are today's.
    for (QWidget *level : {panel, m_panels, m_column}) {
        // The order matters: the inner panel is settled first, then the box around the panels,
        // then the column, so each level adds up sizes that are already up to date.
        level->layout()->invalidate();
        level->layout()->activate();
    }
    // The viewport's size as if no scroll bar were shown, so a bar that comes or goes does not
    // change the result.
    const QSize room = m_scroll->maximumViewportSize();
    // The wrapped texts make the height depend on the width. A negative answer means the layout
    // has no such dependency, and the plain size hint is used instead.
    int needed = m_column->heightForWidth(room.width());
    if (needed < 0)
        needed = m_column->sizeHint().height();
    // What the step would need with its headline at full size.
    const qreal full = headline->fullHeight();
    // The headline's present height is swapped for its full one, so the result does not depend on
    // how far it is shrunk already. With 580 needed, a headline now at 80 of 120 and 600 of room:
    // 580 - 80 + 120 - 600 = 20 too much, which gives a scale of 1 - 20 / 120, about 0.83. A
    // shortfall of zero or less restores full size.
    const qreal shortfall = needed - headline->sizeHint().height() + full - room.height();
    headline->setScale(shortfall > 0 ? 1 - shortfall / full : 1);
}

void OnboardingView::advance(Step to)
{
    // Set first, because showStep() and fitHeadline() read the step from the member. The focus
    // comes last, when the panel that holds the field has been shown.
    m_step = to;
    showStep();
    if (to == Step::Client)
        m_clientField->setFocus(Qt::OtherFocusReason);
    else if (to == Step::Video)
        m_linkField->setFocus(Qt::OtherFocusReason);
    else if (QWidget *focus = focusWidget())
        focus->clearFocus();
}

void OnboardingView::resume()
{
    // The step is set directly and not through advance(), so the keyboard focus is left where it
    // is.
    if (m_store.signedIn() && m_step == Step::SignIn) {
        m_step = Step::Client;
        showStep();
    }
    const std::optional<Workspace> client = m_store.workspace();
    // A client called "My Clips" is treated as not named yet: the field stays empty and shows its
    // placeholder. Any other name is filled in, and going on without editing it saves nothing,
    // since saveClient() compares the two.
    if (!client || client->name == u"My Clips")
        return;
    m_clientField->setText(client->name);
}

void OnboardingView::saveClient()
{
    const QString name = m_clientField->text().trimmed();
    // A local copy is changed, and the store learns of it through save(). Empty and unchanged
    // names are passed over after trimming: for a client named "Studio", typing " Studio " writes
    // nothing.
    if (std::optional<Workspace> client = m_store.workspace()) {
        if (!name.isEmpty() && name != client->name) {
            client->name = name;
            m_store.save(*client);
        }
    }
    advance(Step::Video);
}

void OnboardingView::cutLink()
{
    // Copied out of the field before finish(), after which the view may be gone. The test for
    // empty text is needed because the Return key gets here even while the "Cut It" button is
    // disabled.
    const QString link = m_linkField->text().trimmed();
    if (link.isEmpty())
        return;
    // Marking the onboarding done takes this view off screen: hold the store, not this view.
    AppModel &store = m_store;
    finish();
    store.setPlayground(Requests::link(link));
}

void OnboardingView::finish()
{
    // The setting is written before the store is told, and nothing after setOnboardingDone()
    // touches the view, since that call takes it off screen.
    QSettings().setValue(QStringLiteral("onboardingDone"), true);
    m_store.setOnboardingDone(true);
}

void OnboardingView::chooseFile()
{
    // A second click while the chooser is open does nothing; the last callback below clears the
    // flag.
    if (m_choosingFile)
        return;
    m_choosingFile = true;
    // The callbacks may run after the view has been destroyed, so they hold a guarded pointer and
    // test it before use.
    QPointer<OnboardingView> self(this);
    Requests::chooseVideoFile(
        this,
        [self](const QString &path) {
            if (!self)
                return;
            // Taken from the view before finish(), because the view must not be used afterwards to
            // reach the store.
            AppModel &store = self->m_store;
            self->finish();
            store.setPlayground(Requests::file(path));
        },
        [self] {
            if (self)
                self->m_choosingFile = false;
        });
}

void OnboardingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The room has changed, so the headline may have to shrink or can grow back.
    fitHeadline();
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitHeadline();
    // Resuming happens on the first show only. Repeating it whenever the window is shown again
    // would overwrite a name the user has typed but not yet saved.
    if (!m_resumed) {
        m_resumed = true;
        resume();
    }
}

void OnboardingView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

} // namespace tavo
