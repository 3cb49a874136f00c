/*
 * Builds the sheet that cuts a new video from a link or file, or cuts a known one again, with a
 * prompt and per-cut settings. The constructor builds the header, source, prompt, settings page
 * and footer mostly without text; load() fills in the starting values at the first show. Editors
 * write into two holders, whose `changed` signals copy the records into m_strategy and m_brand.
 * What is shown is worked out in refresh(), which edits, store signals and file choices run again.
 * submit() hands the result to the store, and for a new video sendEnded() closes the sheet or
 * shows the refusal.
 */
#include "CutPlayground.h"

#include "AppModel.h"
#include "Common/UserText.h"
#include "Views/BrandButtonStyle.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Kit/VideoThumb.h"
#include "Views/Root/Requests.h"
#include "Views/Root/Spinner.h"
#include "Views/Root/WindowCommands.h"
#include "Views/Settings/ClipAmountPicker.h"
#include "Views/Settings/LeadingFlow.h"
#include "Views/Settings/MoreOptions.h"
#include "Views/Settings/RecordHolder.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Settings/TopicFields.h"
#include "Views/Stage/StageControls.h"
#include "Views/Stage/StageStyle.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavo {

namespace {

QFrame *divider(QWidget *parent, Qt::Orientation orientation)
{
    // A plain frame line is drawn in the foreground role's colour, so giving it the Mid role takes
    // the line's colour from the palette, with no colour fixed here.
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The prompt's card: the stage fill, with the accent ring over it while the editor has the focus.
class PromptBox : public QWidget {
public:
    explicit PromptBox(QWidget *parent) : QWidget(parent) {}
    // Null until buildPrompt() has made the editor inside this box, which is why painting tests it
    // before asking for the focus.
    QWidget *editor = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintSurface(p, QRectF(rect()), 10, Palette::fill, this);
        if (editor && editor->hasFocus()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Palette::withOpacity(Palette::mark.resolved(this), 0.7), 1.5));
            p.setBrush(Qt::NoBrush);
            // The inset is half the 1.5 pen, so the whole stroke stays inside the widget instead
            // of being cut at its edge. The radius shrinks by the same amount, 10 - 0.75 = 9.25,
            // to keep the ring parallel to the card's corner.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 9.25, 9.25);
        }
    }
};

// The most room a client's name takes in the sheet's sentences: a long one ends in "…" there, so the header
// keeps to two lines and the footer keeps its buttons in view.
constexpr int kNameRoom = 220;

// The client as the sheet's texts name it: a long name shortened to `room` pixels of `font`.
std::optional<Workspace> namedWithin(std::optional<Workspace> client, const QFont &font, int room)
{
    // `client` came by value, so only this copy's name is shortened, never the store's record. No
    // client passes through as none, and a negative room counts as 0.
    if (client)
        client->name = QFontMetrics(font).elidedText(client->name, Qt::ElideRight, qMax(0, room));
    return client;
}

void plainTextButtonLook(QPushButton *button, const QFont &font, QWidget *parent)
{
    button->setFlat(true);
    // Return in a dialog presses an auto-default button; with this off, Return in the link field
    // can't open the file chooser or clear the file.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Palette::markText.resolved(parent));
    button->setPalette(palette);
}

// The link to the client's look under what tavo works out: the sentence reads whole, going on to another
// line between words where the column it is given is too narrow for one; only a word wider than the whole
// column gives way with "…".
class LookLink : public QPushButton {
public:
    // The constructor leaves the button without text; the sentence comes with the first
    // setClient(), and fit() breaks it anew at each resize.
    LookLink(const QFont &font, QWidget *parent) : QPushButton(parent)
    {
        plainTextButtonLook(this, font, parent);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setClient(const std::optional<Workspace> &client)
    {
        // m_client starts out as none, so comparing alone would take a first call with no client
        // for "nothing new" and leave the button empty. m_set tells "never set" from "set to
        // none".
        if (m_set && client == m_client)
            return;
        m_set = true;
        m_client = client;
        fit();
        updateGeometry();
    }
    QSize sizeHint() const override
    {
        // The width asked for is that of the sentence on one line, however it is broken now, so
        // the link widens again when there is room. The height comes from the text as broken now,
        // which is why fit() has to announce a new number of lines.
        return {chrome() + textWidth(Playground::lookLink(m_client)), QPushButton::sizeHint().height()};
    }
    // The text takes no part in the least width, so a long client name can't force the column
    // wider; fit() breaks the sentence into the room there is.
    QSize minimumSizeHint() const override { return {chrome(), QPushButton::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPushButton::resizeEvent(event);
        fit();
    }

private:
    // What the button adds around its text (the icon and its spacing), measured the way the button
    // measures itself.
    int chrome() const
    {
        // Asks the base class by name: this class's sizeHint() calls chrome(), so an unqualified
        // call would recurse without end. With a hint of 150 for a text 120 wide, the icon and
        // spacing take 30.
        return QPushButton::sizeHint().width() - fontMetrics().size(Qt::TextShowMnemonic, text()).width();
    }
    int textWidth(const QString &plain) const { return fontMetrics().horizontalAdvance(plain); }
    void fit()
    {
        const QString whole = Playground::lookLink(m_client);
        // A button not laid out yet can be narrower than its own icon and spacing; at least 1
        // keeps the room positive for the measuring and eliding below.
        const int room = std::max(width() - chrome(), 1);
        QStringList lines;
        QString line;
        // Fills each line with as many words as fit. With room for 100, a space of 5 and words 40,
        // 50 and 30 wide, the first two make 95 and stay together; the third would make 130, so it
        // starts the second line.
        for (const QString &word : whole.split(u' ', Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + u' ' + word;
            if (textWidth(longer) <= room) {
                line = longer;
                continue;
            }
            // Empty when the very first word is too wide; adding it then would put a blank line on
            // top.
            if (!line.isEmpty())
                lines.append(line);
            line = textWidth(word) <= room ? word : fontMetrics().elidedText(word, Qt::ElideRight, room);
        }
        // The loop adds a line only when the next word doesn't fit, so the last one is still
        // waiting here.
        lines.append(line);
        // Each line on its own: the helper makes one line of whatever it is given.
        for (QString &shown : lines)
            shown = UserText::forControl(shown);
        const QString text = lines.join(u'\n');
        // A new text can change the layout and so resize the button, which leads back here;
        // stopping at an unchanged text ends that round.
        if (text == this->text())
            return;
        // Has to be counted before setText() replaces the old text. In spite of its name it is
        // also true when the lines become fewer, as the column must then shrink.
        const bool taller = text.count(u'\n') != this->text().count(u'\n');
        setText(text);
        // Another number of lines asks another height of the column.
        if (taller)
            updateGeometry();
    }

    std::optional<Workspace> m_client;
    bool m_set = false;
};

// A plain text button in the accent text colour, medium weight.
QPushButton *textButton(const QString &text, const QFont &font, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    plainTextButtonLook(button, font, parent);
    return button;
}

} // namespace

CutPlayground::CutPlayground(AppModel &store, const PlaygroundRequest &request, QWidget *parent)
    : QDialog(parent), m_store(store), m_request(request)
{
    setObjectName(QStringLiteral("playgroundSheet"));
    setWindowTitle(QStringLiteral("Cut a video"));
    setWindowModality(Qt::WindowModal);
    // 900 by 680, or as high as a lower window it opens over lets it be: both columns scroll.
    setMinimumSize(900, 540);
    setMaximumSize(900, 680);
    resize(900, 680);
    // The blank records only give the holders something to start with. m_strategy and m_brand stay
    // unset until load(), and refresh() shows the spinner until both are there. The holders have
    // to exist before buildEditors(), which hands them to the editors by reference.
    m_strategyHolder = new StrategyHolder(Strategy{}, this);
    m_brandHolder = new BrandKitHolder(BrandKit{}, this);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(buildHeader());
    stack->addWidget(divider(this, Qt::Horizontal));
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(buildLeft());
    body->addWidget(divider(this, Qt::Vertical));
    body->addWidget(buildSettings(), 1);
    stack->addLayout(body, 1);
    stack->addWidget(divider(this, Qt::Horizontal));
    stack->addWidget(buildFooter());

    // The editors write the per-cut copies only.
    connect(m_strategyHolder, &RecordHolderSignals::changed, this, [this] {
        // This copy, not the holder, is what changeCount() and submit() read, so a change has to
        // arrive here before refresh() counts.
        m_strategy = m_strategyHolder->value();
        refresh();
    });
    connect(m_brandHolder, &RecordHolderSignals::changed, this, [this] {
        m_brand = m_brandHolder->value();
        refresh();
    });
    // The signals can share one loop because their member pointers have the same type. With the
    // sheet as receiver, the connections end when it goes.
    for (auto signal : {&AppModel::workspacesChanged, &AppModel::workspaceIdChanged,
                        &AppModel::allVideosChanged, &AppModel::allClipsChanged})
        connect(&m_store, signal, this, &CutPlayground::refresh);

    // Ctrl+Return (also with the keypad's Enter) starts the cut while it can start.
    const QList<QKeySequence> submitKeys{
        QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Return)),
        QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Enter)),
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter)),
        QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter))};
    // A shortcut works whether or not the submit button is enabled, so submit() checks ready() and
    // m_sending again itself.
    for (const QKeySequence &keys : submitKeys) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &CutPlayground::submit);
    }
    // The builders leave the title, subtitle, footer and submit button without text and the three
    // source rows undecided; this first pass settles them before the sheet is shown.
    refresh();
}

CutPlayground::~CutPlayground() = default;

std::optional<Video> CutPlayground::video() const
{
    // Looked up in the store at each call, not kept, so the sheet sees the video as it is now.
    // Without an id, or when the store has no such video, the sheet acts as one for a new video.
    return m_request.videoId ? m_store.video(*m_request.videoId) : std::nullopt;
}

int CutPlayground::changeCount() const
{
    // Compared with the client's defaults as they are at this moment, so the count can also change
    // when the client is edited while the sheet is open.
    return Playground::changeCount(m_strategy, m_brand, m_store.workspace());
}

bool CutPlayground::ready() const
{
    // Says only whether there is something to cut. Whether a send is already under way is not part
    // of it; refresh() and submit() test m_sending besides.
    return Playground::ready(video().has_value(), m_file, m_linkField->text());
}

QWidget *CutPlayground::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 16, 24, 16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = new ThemedLabel(QString(), StageType::sheetTitle(), Foreground::Primary, header);
    title->keepRoomForMarksAbove(); // a video's name in capitals
    m_title = title;
    m_title->setObjectName(QStringLiteral("playgroundTitle"));
    titles->addWidget(m_title);
    m_subtitle = new ThemedLabel(QString(), StageType::body(), Foreground::Secondary, header);
    m_subtitle->setObjectName(QStringLiteral("playgroundSubtitle"));
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);
    m_reset = quietButton(new QPushButton(Icons::icon(u"arrow.uturn.backward"),
                                          QStringLiteral("Reset to Client Defaults"), header));
    m_reset->setObjectName(QStringLiteral("resetButton"));
    m_reset->setAutoDefault(false);
    setControlSize(m_reset, ControlSize::Small);
    // Its place is kept while it hides: the subtitle beside it would otherwise wrap anew when it shows, and
    // everything below would jump under the pointer.
    QSizePolicy keep = m_reset->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_reset->setSizePolicy(keep);
    connect(m_reset, &QPushButton::clicked, this, &CutPlayground::reset);
    row->addWidget(m_reset, 0, Qt::AlignTop);
    return header;
}

QWidget *CutPlayground::buildLeft()
{
    // Whole at the sheet's first height; in a sheet made lower by its window the column scrolls.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("playgroundLeft"));
    // Of the sheet's fixed 900 this leaves 520 for the vertical divider and the settings, which
    // take the stretch.
    scroll->setFixedWidth(380);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Left unfilled, like the widget inside it, so the dialog's own background shows through the
    // column.
    scroll->viewport()->setAutoFillBackground(false);
    auto *left = new QWidget;
    left->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    column->addWidget(buildSource());
    column->addWidget(buildPrompt());
    column->addStretch(1);
    scroll->setWidget(left);
    return scroll;
}

QWidget *CutPlayground::buildSource()
{
    // The three rows for the source are made together and live as long as the sheet; refresh()
    // shows exactly one of them. Switching between link and file therefore loses nothing typed.
    auto *section = new QWidget(this);
    auto *stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(stageEyebrow(QStringLiteral("VIDEO"), section));

    // Cut again: the video as it is, with no way to change the source.
    m_videoRow = new QWidget(section);
    m_videoRow->setObjectName(QStringLiteral("playgroundVideo"));
    stack->addWidget(m_videoRow);

    // A link, with a way to choose a file instead.
    auto *linkRow = new Surface(10, Palette::fill, section);
    m_linkRow = linkRow;
    linkRow->setObjectName(QStringLiteral("playgroundLinkRow"));
    linkRow->setFixedHeight(40);
    auto *link = new QHBoxLayout(linkRow);
    link->setContentsMargins(12, 0, 12, 0);
    link->setSpacing(8);
    link->addWidget(new SymbolView(QStringLiteral("link"), 13, Foreground::Secondary, linkRow));
    m_linkField = new QLineEdit(linkRow);
    m_linkField->setObjectName(QStringLiteral("playgroundLink"));
    m_linkField->setFrame(false);
    m_linkField->setFont(StageType::body());
    m_linkField->setPlaceholderText(QStringLiteral("Paste a YouTube link"));
    m_linkField->setAccessibleName(QStringLiteral("Paste a YouTube link"));
    QPalette clear = m_linkField->palette();
    // The field paints no background of its own, so the row's rounded fill shows behind the text.
    clear.setColor(QPalette::Base, Qt::transparent);
    m_linkField->setPalette(clear);
    link->addWidget(m_linkField, 1);
    QFont medium = StageType::body();
    medium.setWeight(QFont::Medium);
    m_choose = textButton(QStringLiteral("Choose File…"), medium, linkRow);
    m_choose->setObjectName(QStringLiteral("chooseFile"));
    link->addWidget(m_choose);
    stack->addWidget(linkRow);
    // textChanged also comes from setText(), so a link put in by load() reaches the submit button
    // too. The error further down listens to textEdited instead, which only the user's own editing
    // sends.
    connect(m_linkField, &QLineEdit::textChanged, this, &CutPlayground::refresh);
    connect(m_choose, &QPushButton::clicked, this, &CutPlayground::chooseFile);

    // A chosen file, with "Clear" to go back to the link.
    auto *fileRow = new Surface(10, Palette::fill, section);
    m_fileRow = fileRow;
    fileRow->setObjectName(QStringLiteral("playgroundFileRow"));
    fileRow->setFixedHeight(40);
    auto *file = new QHBoxLayout(fileRow);
    file->setContentsMargins(12, 0, 12, 0);
    file->setSpacing(8);
    file->addWidget(new SymbolView(QStringLiteral("film"), 13, Foreground(Palette::markText), fileRow));
    // Shortened in the middle, so a long name keeps its beginning and its file extension.
    m_fileName = new ElidedLabel(StageType::body(), Foreground::Primary, Qt::ElideMiddle, fileRow);
    m_fileName->setObjectName(QStringLiteral("playgroundFileName"));
    file->addWidget(m_fileName, 1);
    m_clear = textButton(QStringLiteral("Clear"), medium, fileRow);
    m_clear->setObjectName(QStringLiteral("clearFile"));
    file->addWidget(m_clear);
    stack->addWidget(fileRow);
    // Only m_file is dropped. The link field was merely hidden, so a link typed before the file
    // was chosen is there again.
    connect(m_clear, &QPushButton::clicked, this, [this] { setFile(std::nullopt); });

    m_sourceError = new ThemedLabel(QString(), StageType::caption(), Foreground(Palette::stop), section);
    m_sourceError->setObjectName(QStringLiteral("playgroundSourceError"));
    // The reason comes from outside the sheet, so anything in it that looks like markup is shown
    // as typed.
    m_sourceError->setTextFormat(Qt::PlainText);
    m_sourceError->setWordWrap(true);
    m_sourceError->hide();
    stack->addWidget(m_sourceError);
    // Mending the source puts the old reason away.
    connect(m_linkField, &QLineEdit::textEdited, m_sourceError, &QWidget::hide);
    return section;
}

QWidget *CutPlayground::buildPrompt()
{
    auto *section = new QWidget(this);
    auto *stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(stageEyebrow(QStringLiteral("PROMPT"), section));

    auto *box = new PromptBox(section);
    box->setFixedHeight(168);
    auto *inside = new QVBoxLayout(box);
    inside->setContentsMargins(7, 12, 7, 12);
    m_prompt = new QPlainTextEdit(box);
    m_prompt->setObjectName(QStringLiteral("playgroundPrompt"));
    m_prompt->setFrameShape(QFrame::NoFrame);
    m_prompt->setFont(StageType::body());
    // Tab moves on to the next control instead of typing a tab, so the rest of the sheet can be
    // reached by keyboard.
    m_prompt->setTabChangesFocus(true);
    m_prompt->setPlaceholderText(
        QStringLiteral("Describe the clips you want: who they're for, what to look for, "
                       "what to leave out and how they should look."));
    QPalette transparent = m_prompt->palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    transparent.setColor(QPalette::PlaceholderText, Palette::tertiary(this));
    m_prompt->setPalette(transparent);
    m_prompt->viewport()->setAutoFillBackground(false);
    box->editor = m_prompt;
    inside->addWidget(m_prompt);
    // The ring follows the editor's focus.
    connect(qApp, &QApplication::focusChanged, box, [box] { box->update(); });
    stack->addWidget(box);

    auto *chips = new QWidget(section);
    chips->setObjectName(QStringLiteral("playgroundChips"));
    auto *flow = new LeadingFlow(8, chips);
    for (const QString &text : Playground::suggestions()) {
        auto *chip = new StageChip(text, chips);
        flow->addWidget(chip);
        m_chips << chip;
        // The text is captured by value: the loop's reference is gone long before a chip is
        // clicked.
        connect(chip, &QAbstractButton::clicked, this, [this, text] { add(text); });
    }
    stack->addWidget(chips);

    auto *note = new QHBoxLayout;
    note->setSpacing(6);
    auto *wand = new SymbolView(QStringLiteral("wand.and.stars"), 12, Foreground::Secondary, section);
    note->addWidget(wand, 0, Qt::AlignTop);
    auto *noteText =
        new ThemedLabel(QStringLiteral("The prompt takes priority over the client's strategy and look, "
                                       "and over the settings on the right."),
                        StageType::caption(), Foreground::Secondary, section);
    noteText->setWordWrap(true);
    note->addWidget(noteText, 1);
    stack->addLayout(note);
    return section;
}

QWidget *CutPlayground::buildSettings()
{
    // The order of adding sets the page numbers refresh() switches between: 0 is the spinner, 1
    // the scrolling editors. The second page stays empty until buildEditors() fills
    // m_settingsStack.
    m_settings = new QStackedWidget(this);
    m_settings->setObjectName(QStringLiteral("playgroundSettings"));
    auto *waiting = new QWidget(m_settings);
    auto *centre = new QVBoxLayout(waiting);
    centre->addStretch(1);
    centre->addWidget(new Spinner(20, waiting), 0, Qt::AlignHCenter);
    centre->addStretch(1);
    m_settings->addWidget(waiting);

    auto *scroll = new QScrollArea(m_settings);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the column keeps its width when its content grows past the sheet's height;
    // a bar that came and went would wrap the texts anew.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_settingsStack = new QVBoxLayout(content);
    m_settingsStack->setContentsMargins(24, 24, 24, 24);
    m_settingsStack->setSpacing(32);
    scroll->setWidget(content);
    m_settings->addWidget(scroll);
    return m_settings;
}

void CutPlayground::buildEditors()
{
    if (m_editorsBuilt)
        return;
    // Has to be set before the blocks are made. buildDecides() calls refresh(), which comes back
    // here while both records are set; with the flag still false, the two would call each other
    // without end.
    m_editorsBuilt = true;
    QWidget *content = m_settingsStack->parentWidget();
    m_settingsStack->addWidget(new SettingsBlock(QStringLiteral("How many, and how long?"), std::nullopt,
                                                 new ClipAmountPicker(*m_strategyHolder), content));
    m_settingsStack->addWidget(new SettingsBlock(QStringLiteral("What to clip"), std::nullopt,
                                                 new TopicFields(*m_strategyHolder), content));
    m_settingsStack->addWidget(new SettingsBlock(QStringLiteral("What tavo works out for itself"),
                                                 std::nullopt, buildDecides(), content));
    m_settingsStack->addWidget(
        new MoreOptions(*m_strategyHolder, *m_brandHolder, MoreOptions::Showing::all, content));
    m_settingsStack->addStretch(1);
}

QWidget *CutPlayground::buildDecides()
{
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("decidesList"));
    auto *stack = new QVBoxLayout(list);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    for (const Playground::Decision &decision : Playground::decisions()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *symbol = new SymbolView(decision.symbol, 13, Foreground(Palette::markText), list);
        symbol->setWeight(QFont::Medium);
        symbol->setFixedWidth(18);
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto *text = new QVBoxLayout;
        text->setSpacing(4);
        text->addWidget(new ThemedLabel(decision.title, StageType::rowTitle(), Foreground::Primary, list));
        auto *detail = new ThemedLabel(decision.detail, StageType::caption(), Foreground::Secondary, list);
        detail->setWordWrap(true);
        text->addWidget(detail);
        row->addLayout(text, 1);
        stack->addLayout(row);
    }
    stack->addSpacing(4);
    stack->addWidget(divider(list, Qt::Horizontal));
    stack->addSpacing(4);
    QFont font = StageType::caption();
    font.setWeight(QFont::Medium);
    // refresh() casts m_lookLink back to LookLink without a check, so no other kind of button may
    // be stored in it.
    m_lookLink = new LookLink(font, list);
    m_lookLink->setObjectName(QStringLiteral("lookLink"));
    m_lookLink->setIcon(Icons::icon(u"slider.horizontal.3", Foreground(Palette::markText)));
    // The client's page opens behind the sheet; the sheet stays.
    connect(m_lookLink, &QPushButton::clicked, this, [] { WindowCommands::center().postOpenClient(); });
    // With an alignment the layout gives the link no more than its size hint, so the empty space
    // to its right isn't clickable.
    stack->addWidget(m_lookLink, 0, Qt::AlignLeft);
    // The refresh() that led here passed its m_lookLink step before the link existed. Without this
    // second one the link would stay blank until something else changed.
    refresh();
    return list;
}

QWidget *CutPlayground::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(10);
    m_footerSymbol = new SymbolView(QStringLiteral("slider.horizontal.3"), 12, Foreground::Secondary, footer);
    row->addWidget(m_footerSymbol);
    m_footer = new ThemedLabel(QString(), StageType::caption(), Foreground::Secondary, footer);
    m_footer->setObjectName(QStringLiteral("playgroundFooter"));
    row->addWidget(m_footer);
    row->addStretch(1);
    m_cancel = quietButton(new QPushButton(QStringLiteral("Cancel"), footer));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_cancel);
    m_submit = new QPushButton(Icons::icon(u"scissors", Foreground(Palette::ink)), QString(), footer);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setStyle(BrandButtonStyle::instance());
    // Plain Return in the link field must not start a cut; the shortcuts set up in the constructor
    // do that.
    m_submit->setAutoDefault(false);
    m_submit->setToolTip(QStringLiteral("Ctrl+Return"));
    connect(m_submit, &QPushButton::clicked, this, &CutPlayground::submit);
    row->addWidget(m_submit);
    setControlSize(footer, ControlSize::Large);
    return footer;
}

void CutPlayground::refresh()
{
    // The title is made in the first builder and the submit button in the last, so with both there
    // the other widgets used below exist too. The link to the client's look comes later, with the
    // editors, and is tested on its own.
    if (!m_submit || !m_title)
        return;
    const std::optional<Video> again = video();
    const std::optional<Workspace> client = m_store.workspace();
    m_title->setText(again ? QStringLiteral("CUT AGAIN") : QStringLiteral("CUT A VIDEO"));
    m_subtitle->setText(
        Playground::subtitle(again.has_value(), namedWithin(client, m_subtitle->font(), kNameRoom)));
    const int changes = changeCount();
    m_reset->setVisible(changes >= 1);
    m_footerSymbol->setVisible(changes >= 1);
    m_footer->setText(Playground::footer(changes, namedWithin(client, m_footer->font(), kNameRoom)));
    m_submit->setText(again ? QStringLiteral("Cut Again") : QStringLiteral("Cut It"));
    // Disabled while a new video is on its way to the engine, so that one press can't add it
    // twice; sendEnded() enables it again after a refusal.
    m_submit->setEnabled(ready() && !m_sending);
    if (m_lookLink)
        static_cast<LookLink *>(m_lookLink)->setClient(client);

    // The source: the video cut again, else the chosen file, else the link.
    m_videoRow->setVisible(again.has_value());
    // The three conditions exclude each other. With no video and a file chosen they give false,
    // false, true, so the file row alone shows, even if the link field still holds text.
    m_linkRow->setVisible(!again && !m_file);
    m_fileRow->setVisible(!again && m_file.has_value());
    if (m_file)
        m_fileName->setFullText(QFileInfo(*m_file).fileName());
    // Runs once: the layout made here is what stops later calls from stacking a second thumbnail
    // and title into the row. The picture is the first clip's poster, or none when the video has
    // no clips.
    if (again && !m_videoRow->layout()) {
        auto *row = new QHBoxLayout(m_videoRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        const QList<Clip> clips = m_store.clips(again->id);
        auto *thumb =
            new VideoThumb(*again, clips.isEmpty() ? std::nullopt : clips.first().posterPath, 8, m_videoRow);
        thumb->setFixedSize(96, 54);
        row->addWidget(thumb, 0, Qt::AlignVCenter);
        auto *text = new QVBoxLayout;
        text->setSpacing(4);
        auto *title =
            new ClampedLabel(again->title, StageType::rowTitle(), Foreground::Primary, 2, m_videoRow);
        title->setObjectName(QStringLiteral("playgroundVideoTitle"));
        text->addWidget(title);
        text->addWidget(new ThemedLabel(again->channel.value_or(QString()), StageType::caption(),
                                        Foreground::Secondary, m_videoRow));
        row->addLayout(text, 1);
    }

    // Both records are needed, since the editors work on the two holders together. If either is
    // unset again, as after a reset without a client, the page goes back to the spinner while the
    // built editors are kept.
    const bool copies = m_strategy && m_brand;
    if (copies)
        buildEditors();
    m_settings->setCurrentIndex(copies ? 1 : 0);
}

void CutPlayground::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window gets a show event each time it is shown again; loading a second time would
    // overwrite what the user has typed and set.
    if (!m_loaded)
        load();
}

void CutPlayground::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const Playground::Loaded loaded = Playground::load(m_request, video(), m_store.workspace());
    // A link that isn't empty runs refresh() right here through textChanged, before the file and
    // the records are in. refresh() copes with unset records, and the call further down brings the
    // sheet up to date.
    m_linkField->setText(loaded.link);
    m_file = loaded.file;
    m_prompt->setPlainText(loaded.prompt);
    m_strategy = loaded.strategy;
    m_brand = loaded.brand;
    // The holders get the values too, since the editors read from them and not from the sheet's
    // copies.
    if (m_strategy)
        m_strategyHolder->set(*m_strategy);
    if (m_brand)
        m_brandHolder->set(*m_brand);
    refresh();
    if (loaded.promptFocused) {
        m_prompt->setFocus(Qt::OtherFocusReason);
        // setPlainText() leaves the cursor at the start; at the end, typing carries on after the
        // loaded prompt.
        m_prompt->moveCursor(QTextCursor::End);
    } else {
        // No source yet: what the user types first is the link or the path, so it goes into the link field.
        m_linkField->setFocus(Qt::OtherFocusReason);
    }
}

void CutPlayground::reset()
{
    const std::optional<Workspace> client = m_store.workspace();
    // Both copies are replaced before either holder is set. A `changed` from the first holder runs
    // refresh(), which then counts two fresh records, not a fresh one beside an old one. The
    // prompt and the source are left as they are.
    m_strategy = client ? std::optional(client->strategy) : std::nullopt;
    m_brand = client ? std::optional(client->brand) : std::nullopt;
    if (m_strategy)
        m_strategyHolder->set(*m_strategy);
    if (m_brand)
        m_brandHolder->set(*m_brand);
    refresh();
}

void CutPlayground::setFile(const std::optional<QString> &file)
{
    // None means back to the link. The error is hidden as well, because it spoke of the source
    // just replaced.
    m_file = file;
    if (m_sourceError)
        m_sourceError->hide();
    refresh();
}

void CutPlayground::setStrategy(const Strategy &strategy)
{
    // Goes through the holder so the editors work on the same record; m_strategy is written by the
    // `changed` handler set up in the constructor, not here.
    m_strategyHolder->set(strategy);
}

void CutPlayground::setBrand(const BrandKit &brand)
{
    m_brandHolder->set(brand);
}

void CutPlayground::add(const QString &suggestion)
{
    // Playground::add() returns the whole new prompt, which replaces the old text and sends the
    // cursor to the start. The next two lines put it at the end and take the focus back from the
    // chip, so the user can type on.
    m_prompt->setPlainText(Playground::add(m_prompt->toPlainText(), suggestion));
    m_prompt->moveCursor(QTextCursor::End);
    m_prompt->setFocus(Qt::OtherFocusReason);
}

void CutPlayground::chooseFile()
{
    // Keeps a second click from opening another chooser. Only the second callback clears the flag,
    // so it has to run after a cancelled choice too, or the button would do nothing from then on.
    if (m_choosingFile)
        return;
    m_choosingFile = true;
    // The chooser may answer after the sheet is gone; the callbacks then find a null pointer and
    // do nothing.
    const QPointer<CutPlayground> self(this);
    Requests::chooseVideoFile(
        this,
        [self](const QString &path) {
            if (self)
                self->setFile(path);
        },
        [self] {
            if (self)
                self->m_choosingFile = false;
        });
}

void CutPlayground::submit()
{
    if (!ready() || m_sending)
        return;
    const std::optional<Video> again = video();
    const std::optional<Workspace> client = m_store.workspace();
    const JobOptionsPatch patch = Playground::patch(m_prompt->toPlainText(), m_strategy, m_brand, client);
    const Playground::Start start = Playground::start(again.has_value(), m_file);
    // Cutting again hands over a video the store already has and waits for no answer, so the sheet
    // closes at once. Reading `*again` relies on Playground::start() answering Recut only when
    // told there is a video.
    if (start == Playground::Start::Recut) {
        m_store.recut(*again, patch);
        done(QDialog::Accepted);
        return;
    }
    // A new video stays here until the engine has it: a link or file it refuses comes back with the prompt
    // and the settings as they were typed, not lost with a closed sheet. The answer may come at once (no
    // engine), so the sheet is marked first.
    m_sending = true;
    m_sourceError->hide();
    refresh();
    // Cancel stays usable while the answer is awaited, so the sheet may be gone by the time it
    // comes; the callbacks check this pointer first.
    const QPointer<CutPlayground> self(this);
    if (start == Playground::Start::AddLink) {
        // The answer is none when the link was taken, otherwise the reason it was refused.
        m_store.add(m_linkField->text(), patch, [self](std::optional<QString> refusal) {
            if (self)
                self->sendEnded(refusal);
        });
        return;
    }
    AppModel *store = &m_store;
    // What is neither Recut nor AddLink has to come with a chosen file, as m_file is read here
    // without a check. The first callback reports a refusal, the second a success.
    m_store.add(
        QUrl::fromLocalFile(*m_file), patch,
        [self, store = QPointer<AppModel>(store)] {
            // A refusal gives no reason of its own here, so the text is taken from the store's
            // banner. Without one an empty string is passed, which still counts as a refusal:
            // sendEnded() takes only none for success and puts a general sentence in place of an
            // empty one.
            if (self)
                self->sendEnded(store && store->banner() ? store->banner()->message : QString());
        },
        [self] {
            if (self)
                self->sendEnded(std::nullopt);
        });
}

void CutPlayground::sendEnded(const std::optional<QString> &refusal)
{
    // Cleared before the refresh() at the end, which otherwise would leave the submit button
    // disabled and the user unable to try again.
    m_sending = false;
    if (!refusal) {
        done(QDialog::Accepted);
        return;
    }
    m_sourceError->setText(refusal->isEmpty() ? QStringLiteral("tavo couldn't add this video.") : *refusal);
    m_sourceError->show();
    refresh();
}

} // namespace tavo
