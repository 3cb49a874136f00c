/*
 * Builds the scrolling settings page from five blocks and keeps them in step with the store and
 * the updater. Data goes round in one direction: a control sends its change to the store, the
 * store signals once its values have changed, and the block's refresh() writes those values back
 * into the widgets. Each constructor therefore builds its widgets, connects the signals and ends
 * with a first refresh(). The engine options carry state of their own besides: a model name being
 * typed or saved, and a model list being fetched, both of which must survive refreshes arriving in
 * between.
 */
#include "SettingsView.h"

#include "AppModel.h"
#include "Common/UserText.h"
#include "Folders.h"
#include "Updater.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/MoreOptionsToggle.h"
#include "Views/Kit/RelativeClock.h"
#include "Views/Kit/Tag.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/Spinner.h"
#include "Views/Settings/FieldSurface.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <qcorotask.h>

namespace tavo {

namespace {

// Auto-default is switched off because in a dialog Return would otherwise press such a button, for
// instance while a name is being typed.
QPushButton *smallButton(const QString &text, bool prominent, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    prominent ? prominentButton(button) : quietButton(button);
    setControlSize(button, ControlSize::Small);
    return button;
}

// A column of the block's own (SettingsBlock takes one content widget).
QWidget *column(int spacing, QWidget *parent, QVBoxLayout **layout)
{
    // The parent may be null, as for the engine rows; the caller then has to hand the column to
    // something that takes it over. The layout is returned through the pointer so that the caller
    // can fill it.
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    *layout = l;
    return w;
}

// A section of the engine options: a title and a wrapping detail above the section's content.
QWidget *field(const QString &title, const QString &detail, QWidget *content, QWidget *parent)
{
    QVBoxLayout *outer = nullptr;
    QWidget *section = column(8, parent, &outer);
    auto *header = new QVBoxLayout;
    header->setSpacing(2);
    header->addWidget(new ThemedLabel(title, Font::rowTitle(), Foreground::Primary, section));
    auto *d = new ThemedLabel(detail, Font::detail(), Foreground::Secondary, section);
    d->setWordWrap(true);
    header->addWidget(d);
    outer->addLayout(header);
    // The content may come in without a parent. From here on the section owns it and deletes it
    // along with itself.
    content->setParent(section);
    outer->addWidget(content);
    return section;
}

// Setting the index in code doesn't emit activated(), the signal the boxes save on, so a refresh
// can't send a value back to the engine.
void selectValue(QComboBox *box, const QString &value)
{
    // A value no entry holds (a browser offered elsewhere) selects nothing.
    box->setCurrentIndex(box->findData(value));
}

} // namespace

// --- account ---------------------------------------------------------------------------------------------

AccountBlockView::AccountBlockView(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    m_row = new SettingsRow(QString(), QString(), this);
    m_signOut = smallButton(QStringLiteral("Sign Out"), false, m_row);
    m_signIn = smallButton(QStringLiteral("Sign In with Google"), true, m_row);
    m_spinner = new Spinner(14, m_row);
    // All three go into the row once and refresh() shows the one that fits. The casts give the
    // list a single element type, which the loop needs.
    for (QWidget *w : {static_cast<QWidget *>(m_signOut), static_cast<QWidget *>(m_signIn),
                       static_cast<QWidget *>(m_spinner)})
        m_row->addTrailing(w);
    connect(m_signOut, &QPushButton::clicked, this, [this] { m_store.signOut(); });
    connect(m_signIn, &QPushButton::clicked, this, [this] { m_store.signIn(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsBlock(AccountBlock::title, AccountBlock::subtitle, m_row, this));
    for (auto signal : {&AppModel::signedInChanged, &AppModel::signingInChanged, &AppModel::accountChanged})
        connect(&m_store, signal, this, &AccountBlockView::refresh);
    // Connected apart from the signals above because this one may start a request, while refresh()
    // only redraws what the store already holds.
    connect(&m_store, &AppModel::signedInChanged, this, &AccountBlockView::refreshAccount);
    refresh();
}

void AccountBlockView::showEvent(QShowEvent *event)
{
    // A change that came while the block was hidden was passed over by refreshAccount(), so
    // showing it asks again.
    QWidget::showEvent(event);
    refreshAccount();
}

void AccountBlockView::refreshAccount()
{
    // Once when the block first shows and again whenever the signed-in state changes.
    if (!isVisible() || m_refreshedFor == m_store.signedIn())
        return;
    // The signed-out state is remembered too, though nothing is fetched for it. Signing out and in
    // again while the block is visible thus goes from true to false to true, and the second
    // sign-in fetches the account afresh.
    m_refreshedFor = m_store.signedIn();
    // The callback is empty because the row is redrawn through accountChanged, not from the task's
    // result.
    if (m_store.signedIn())
        QCoro::connect(m_store.refreshAccount(), this, [] {});
}

void AccountBlockView::refresh()
{
    const bool signedIn = m_store.signedIn();
    m_row->titleLabel()->setText(AccountBlock::rowTitle(signedIn, m_store.account()));
    m_row->setDetail(AccountBlock::rowDetail(signedIn, m_store.account()));
    // The three conditions exclude each other and cover every case: signed in shows Sign Out,
    // signed out shows Sign In, and signed out with a sign-in under way shows the spinner.
    m_signOut->setVisible(signedIn);
    m_signIn->setVisible(!signedIn && !m_store.signingIn());
    m_spinner->setVisible(!signedIn && m_store.signingIn());
}

// --- AI model --------------------------------------------------------------------------------------------

PickerChoiceView::PickerChoiceView(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    QVBoxLayout *content = nullptr;
    QWidget *inner = column(12, this, &content);
    m_tiles = new TileRow(inner);
    for (const PickerChoice::Option &option : PickerChoice::options()) {
        QVBoxLayout *lines = nullptr;
        QWidget *label = column(3, nullptr, &lines);
        auto *title = new ThemedLabel(option.title, Font::rowTitle(), Foreground::Primary, label);
        auto *cost = new ThemedLabel(option.cost, Font::system(11, QFont::Medium),
                                     Foreground(Palette::markText), label);
        auto *detail = new ThemedLabel(option.detail, Font::meta(), Foreground::Secondary, label);
        detail->setWordWrap(true);
        for (ThemedLabel *l : {title, cost, detail}) {
            l->setAlignment(Qt::AlignHCenter);
            lines->addWidget(l);
        }
        auto *tile = new ChoiceTile(label, 10, m_tiles);
        // refresh() compares this name with the chosen preset's id, so the selection depends on it
        // staying the option's id.
        tile->setObjectName(option.id);
        tile->setAccessibleName(option.title);
        // The option is captured by value, so the handler holds its own provider and model and
        // sends the two together.
        connect(tile, &ChoiceTile::clicked, this, [this, option] {
            // The choice shows as made once the engine's answer is stored.
            SettingsUpdate update;
            update.llm = LLMChoice{option.provider, option.model};
            m_store.save(update);
        });
        m_tiles->addTile(tile);
    }
    content->addWidget(m_tiles);
    m_noteRow = new QWidget(inner);
    auto *noteLine = new QHBoxLayout(m_noteRow);
    noteLine->setContentsMargins(0, 0, 0, 0);
    noteLine->setSpacing(6);
    auto *icon = new QLabel(m_noteRow);
    // The picture is drawn once in the warning colour; refresh() only shows or hides it, as the
    // sign-in note alone has it.
    icon->setPixmap(Icons::icon(u"person.crop.circle", Foreground(Palette::stop)).pixmap(14, 14));
    m_noteIcon = icon;
    m_note = new ThemedLabel({}, Font::detail(), Foreground::Secondary, m_noteRow);
    m_note->setWordWrap(true);
    noteLine->addWidget(icon);
    noteLine->addWidget(m_note, 1);
    content->addWidget(m_noteRow);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsBlock(PickerChoice::title, PickerChoice::subtitle, inner, this));
    for (auto signal : {&AppModel::signedInChanged, &AppModel::settingsChanged})
        connect(&m_store, signal, this, &PickerChoiceView::refresh);
    refresh();
}

QList<ChoiceTile *> PickerChoiceView::tiles() const
{
    return m_tiles->tiles();
}

void PickerChoiceView::refresh()
{
    // A model that matches no preset gives an empty result, and then every tile is deselected
    // rather than the last one keeping its mark.
    const auto chosen = PickerChoice::chosen(m_store.settings());
    for (ChoiceTile *tile : m_tiles->tiles())
        tile->setSelected(chosen && chosen->id == tile->objectName());
    const auto note = PickerChoice::note(m_store.signedIn(), m_store.settings());
    // The whole row is hidden without a note, not just its text emptied, so no blank line stays
    // under the tiles.
    m_noteRow->setVisible(note.has_value());
    if (!note)
        return;
    m_note->setText(note->text);
    m_note->setForeground(note->signIn ? Foreground(Palette::stop) : Foreground(Foreground::Secondary));
    m_noteIcon->setVisible(note->signIn);
}

// --- publishing ------------------------------------------------------------------------------------------

ConnectionsView::ConnectionsView(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    m_row = new SettingsRow(QStringLiteral("YouTube"), QString(), this);
    m_ready = new Tag(QStringLiteral("Ready"), Palette::go, m_row);
    m_row->addTrailing(m_ready);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsBlock(QStringLiteral("Publishing"), std::nullopt, m_row, this));
    for (auto signal : {&AppModel::signedInChanged, &AppModel::settingsChanged})
        connect(&m_store, signal, this, &ConnectionsView::refresh);
    refresh();
}

void ConnectionsView::refresh()
{
    const auto youtube = Connections::youtube(m_store.settings(), m_store.signedIn());
    // The text and the tag come from the same answer, so "Ready" can't stand beside a sentence
    // asking the user to sign in.
    m_row->setDetail(youtube.detail);
    m_ready->setVisible(youtube.ready);
}

// --- updates ---------------------------------------------------------------------------------------------

UpdateBlockView::UpdateBlockView(AppUpdater &updater, QWidget *parent) : QWidget(parent), m_updater(updater)
{
    QVBoxLayout *content = nullptr;
    QWidget *inner = column(10, this, &content);
    m_row = new SettingsRow(UpdateBlock::rowTitle(m_updater.currentVersion()), QString(), inner);
    content->addWidget(m_row);
    // Asked once, while building: when updates are off, neither the button nor the check box is
    // made, and refresh() relies on the missing button to stop early.
    if (m_updater.enabled()) {
        m_button = new QPushButton(inner);
        m_button->setAutoDefault(false);
        setControlSize(m_button, ControlSize::Small);
        m_row->addTrailing(m_button);
        connect(m_button, &QPushButton::clicked, this, [this] { m_updater.checkNow(); });
        auto *box = new QCheckBox(QStringLiteral("Check for updates automatically"), inner);
        box->setFont(Font::bodyText());
        // Set before toggled is connected, so showing the stored value isn't taken for a change by
        // the user.
        box->setChecked(m_updater.automaticChecks());
        connect(box, &QCheckBox::toggled, this, [this](bool on) { m_updater.setAutomaticChecks(on); });
        // Follows changes made elsewhere. The round trip ends by itself, since setChecked() with
        // the value the box already has emits nothing.
        connect(&m_updater, &AppUpdater::automaticChecksChanged, box,
                [this, box] { box->setChecked(m_updater.automaticChecks()); });
        m_switch = box;
        content->addWidget(box);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsBlock(QStringLiteral("Updates"), std::nullopt, inner, this));
    for (auto signal : {&AppUpdater::lastCheckedChanged, &AppUpdater::availableVersionChanged})
        connect(&m_updater, signal, this, &UpdateBlockView::refresh);
    // "Checked 5 minutes ago" moves on with the clock every other relative time follows.
    RelativeClock::keep(m_row->detailLabel(), [this] { return detail(); });
    refresh();
}

QString UpdateBlockView::detail() const
{
    // The current time is read at each call, so the clock and refresh() share this text and both
    // get it up to date.
    return UpdateBlock::rowDetail(m_updater.enabled(), m_updater.lastChecked(), QDateTime::currentDateTime());
}

void UpdateBlockView::refresh()
{
    m_row->setDetail(detail());
    if (!m_button)
        return;
    const auto version = m_updater.availableVersion();
    m_button->setText(UpdateBlock::buttonText(version));
    // An available version makes the button prominent, and losing it again turns it back to quiet;
    // the style has to be set both ways as the same button is reused.
    version ? prominentButton(m_button) : quietButton(m_button);
}

// --- engine options --------------------------------------------------------------------------------------

EngineOptionsView::EngineOptionsView(AppModel &store, QWidget *parent)
    : QWidget(parent), m_store(store), m_open([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_toggle = new MoreOptionsToggle(QStringLiteral("More options"), false, this);
    layout->addWidget(m_toggle, 0, Qt::AlignLeading);

    QVBoxLayout *sections = nullptr;
    m_body = column(24, this, &sections);

    // A particular model.
    m_modelRow = new QWidget;
    auto *modelLine = new QHBoxLayout(m_modelRow);
    modelLine->setContentsMargins(0, 0, 0, 0);
    modelLine->setSpacing(8);
    m_provider = new QComboBox(m_modelRow);
    m_provider->setAccessibleName(QStringLiteral("Provider"));
    for (const EngineOptions::Choice &c : EngineOptions::providers())
        m_provider->addItem(c.label, c.value);
    m_model = fieldSurface(new QLineEdit(m_modelRow));
    m_model->setPlaceholderText(QStringLiteral("Model"));
    // A push button with a menu keeps room for the menu's arrow beside its label; a tool button that opens
    // its menu at once draws the arrow over the label's end.
    m_choose = new QPushButton(QStringLiteral("Choose"), m_modelRow);
    m_choose->setAutoDefault(false);
    // The menu has to exist from the start because fetchModels() fills the one it finds on the
    // button. It begins empty, and the button stays hidden as long as there are no models.
    m_choose->setMenu(new QMenu(m_choose));
    modelLine->addWidget(m_provider);
    modelLine->addWidget(m_model, 1);
    modelLine->addWidget(m_choose);
    sections->addWidget(
        field(QStringLiteral("A particular model"),
              QStringLiteral("Only if you know which one you want. Ollama runs on this computer and "
                             "costs nothing."),
              m_modelRow, m_body));

    // The browser whose YouTube sign-in the engine may borrow.
    m_browser = new QComboBox;
    m_browser->setAccessibleName(QStringLiteral("Browser"));
    for (const EngineOptions::Choice &c : EngineOptions::browsers())
        m_browser->addItem(c.label, c.value);
    auto *browserBox = new QWidget;
    auto *browserLine = new QHBoxLayout(browserBox);
    browserLine->setContentsMargins(0, 0, 0, 0);
    browserLine->addWidget(m_browser);
    browserLine->addStretch(1);
    m_browser->setParent(browserBox);
    sections->addWidget(field(QStringLiteral("If YouTube blocks this network"),
                              QStringLiteral("tavo can borrow a browser's YouTube sign-in."), browserBox,
                              m_body));

    // This computer.
    QVBoxLayout *rows = nullptr;
    QWidget *engineRows = column(8, nullptr, &rows);
    m_engineRow = new SettingsRow(QStringLiteral("Engine"), QString(), engineRows);
    QPushButton *restart = smallButton(QStringLiteral("Restart"), false, m_engineRow);
    QPushButton *log = smallButton(QStringLiteral("Log"), false, m_engineRow);
    m_engineRow->addTrailing(restart);
    m_engineRow->addTrailing(log);
    m_libraryRow = new SettingsRow(QStringLiteral("Library folder"), QString(), engineRows);
    QPushButton *show = smallButton(QStringLiteral("Show"), false, m_libraryRow);
    m_libraryRow->addTrailing(show);
    rows->addWidget(m_engineRow);
    rows->addWidget(m_libraryRow);
    sections->addWidget(
        field(QStringLiteral("This computer"),
              QStringLiteral("Videos are cut here. Transcripts and clips are saved in your library "
                             "folder."),
              engineRows, m_body));
    layout->addWidget(m_body);
    // Matches the toggle, which starts closed; from then on openChanged keeps the two together.
    m_body->setVisible(false);

    connect(restart, &QPushButton::clicked, this, [this] { m_store.restartEngine(); });
    connect(log, &QPushButton::clicked, this, [this] { m_open(QUrl::fromLocalFile(logPath())); });
    connect(show, &QPushButton::clicked, this,
            [this] { m_store.reveal(QUrl::fromLocalFile(libraryFolder())); });
    // Closing calls fetchModels() too: the open state is part of its key, so a request still
    // running is cancelled.
    connect(m_toggle, &MoreOptionsToggle::openChanged, this, [this](bool open) {
        m_body->setVisible(open);
        fetchModels();
    });
    // activated() comes from the user's choice alone. The provider and the model are saved as a
    // pair, so the model's name goes along unchanged.
    connect(m_provider, &QComboBox::activated, this, [this](int index) {
        const auto &settings = m_store.settings();
        if (!settings)
            return;
        SettingsUpdate update;
        update.llm = LLMChoice{m_provider->itemData(index).toString(), settings->llm.model};
        m_store.save(update);
        selectValue(m_provider, settings->llm.provider); // shows the new one once the engine has it
    });
    // Lets eventFilter() see Esc before the field and the window do.
    m_model->installEventFilter(this);
    // A name is sent once typed (Return, or the field left), never one key at a time: a name half typed is
    // no model, and the engine would keep it as its choice.
    connect(m_model, &QLineEdit::editingFinished, this, [this] {
        // Say "a" is being saved and the field is left with "a" still in it: it equals the name
        // sent last, so nothing more goes out. Had "b" been queued meanwhile, "b" would be the
        // name to compare with, being the latest on its way.
        const auto &settings = m_store.settings();
        const QString typed = m_model->text();
        // Return and then leaving the field both finish the same typing: it is sent once.
        const bool onItsWay = m_nameInFlight && typed == m_nameWaiting.value_or(m_nameSent);
        if (settings && typed != settings->llm.model && !onItsWay)
            saveName(typed);
        // Runs even when nothing was sent, so that a field left without a change falls in line
        // with the engine's name.
        refresh();
    });
    connect(m_browser, &QComboBox::activated, this, [this](int index) {
        SettingsUpdate update;
        update.youtubeCookies = m_browser->itemData(index).toString();
        m_store.save(update);
        // The box goes back to the stored browser at once and moves to the new one when
        // settingsChanged brings it.
        selectValue(m_browser, EngineOptions::cookies(m_store.settings()));
    });
    for (auto signal : {&AppModel::settingsChanged, &AppModel::engineStateChanged})
        connect(&m_store, signal, this, &EngineOptionsView::refresh);
    // Most settings changes leave the provider alone, and fetchModels() then returns at its key
    // test without a request.
    connect(&m_store, &AppModel::settingsChanged, this, &EngineOptionsView::fetchModels);
    refresh();
}

bool EngineOptionsView::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested first, as only for these two kinds is the cast to a key event valid.
    const bool escape = (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
                        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
                        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier;
    if (watched != m_model || !escape || !m_store.settings())
        return QWidget::eventFilter(watched, event);
    // What the field shows when nobody types in it: the name on its way to the engine, else the engine's.
    const QString kept = m_nameWaiting.value_or(m_nameInFlight ? m_nameSent : m_store.settings()->llm.model);
    if (m_model->text() == kept)
        return QWidget::eventFilter(watched, event); // nothing typed: Esc is the window's
    // Qt offers a key as ShortcutOverride before it tries shortcuts. Accepting it makes the same
    // Esc arrive again as a KeyPress, which restores the name below. With "a" kept and "ab" typed,
    // the first Esc brings back "a"; a second finds nothing typed and goes on to the window.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // the key comes to the field rather than closing the window
        return true;
    }
    // Setting the text in code doesn't emit editingFinished, so putting the name back saves
    // nothing.
    m_model->setText(kept);
    return true;
}

QString EngineOptionsView::logPath()
{
    return QDir(Folders::inside(Folders::Root::Support)).filePath(QStringLiteral("engine.log"));
}

QString EngineOptionsView::libraryFolder() const
{
    // The Show button and the row's detail both ask here, so the folder opened is the one
    // displayed. Without a library in the settings it is the Movies folder.
    const auto &settings = m_store.settings();
    if (settings && settings->library)
        return *settings->library;
    return Folders::inside(Folders::Root::Movies);
}

void EngineOptionsView::refresh()
{
    const auto &settings = m_store.settings();
    // With no settings there is no provider to pair a name with, so the row is hidden until they
    // arrive.
    m_modelRow->setVisible(settings.has_value());
    if (settings) {
        // The field is also left alone while a name is being saved or waits its turn: the store
        // still holds the old name then, and writing it would make the new one seem lost.
        selectValue(m_provider, settings->llm.provider);
        // What is typed stays while the field has the focus; the engine's value shows once it is left.
        if (!m_model->hasFocus() && !m_nameInFlight && !m_nameWaiting)
            m_model->setText(settings->llm.model);
    }
    selectValue(m_browser, EngineOptions::cookies(settings));
    m_engineRow->setDetail(EngineOptions::engineDetail(m_store.engineState(), settings));
    m_libraryRow->setDetail(libraryFolder());
    m_choose->setVisible(!m_models.isEmpty());
}

void EngineOptionsView::fetchModels()
{
    const auto &settings = m_store.settings();
    // Joins all the list depends on, for example "geminitrue" when open and "geminifalse" when
    // closed. An unchanged key means the list is there or on its way.
    const QString key = (settings ? settings->llm.provider : QString()) +
                        (m_toggle->isOpen() ? QStringLiteral("true") : QStringLiteral("false"));
    if (key == m_modelsKey)
        return;
    m_modelsKey = key;
    // A request for another key is no longer wanted.
    if (m_abortModels)
        std::exchange(m_abortModels, nullptr)();
    // Tested only after the cancelling above, so closing the options stops a request even though
    // it starts none.
    if (!m_toggle->isOpen() || !settings)
        return;
    // Each request takes a number, and an answer whose number is no longer the latest is dropped.
    // A late list for Gemini thus can't replace the one for Claude.
    const quint64 request = ++m_modelsRequest;
    const auto apply = [this, request](const QList<QString> &models) {
        if (request != m_modelsRequest)
            return;
        m_abortModels = nullptr;
        // Kept beside the menu because refresh(), called at the end, decides by this list whether
        // the Choose button is visible.
        m_models = models;
        QMenu *menu = m_choose->menu();
        menu->clear();
        for (const QString &model : m_models) {
            // Listed without "models/", sent exactly as the engine listed it.
            menu->addAction(UserText::forControl(PickerChoice::shownModel(model)), this, [this, model] {
                // Read at the click rather than when the menu was filled, since the settings may
                // have changed or gone in the meantime.
                const auto &current = m_store.settings();
                if (!current)
                    return;
                SettingsUpdate update;
                update.llm = LLMChoice{current->llm.provider, model};
                m_store.save(update);
            });
        }
        refresh();
    };
    const std::shared_ptr<EngineClient> client = m_store.client();
    if (!client) {
        // No engine to ask counts as an empty list, which clears the names of the provider before
        // and hides the button.
        apply({});
        return;
    }
    EngineCancelToken token;
    m_abortModels = [token] { token.cancel(); };
    // Tied to this view, so an answer that comes after the view is gone doesn't reach the lambda
    // holding it.
    QCoro::connect(client->models(settings->llm.provider, token), this, apply);
}

void EngineOptionsView::saveName(const QString &text)
{
    // One save runs at a time and one name can wait behind it. With "a" under way, "b" and then
    // "c" typed, "c" takes the place of "b" and is the only one sent afterwards.
    if (m_nameInFlight) {
        m_nameWaiting = text;
        return;
    }
    const auto &settings = m_store.settings();
    if (!settings)
        return;
    // Both are set before save() is called, so whatever it sets off, such as a refresh, already
    // finds the name marked as on its way.
    m_nameInFlight = true;
    m_nameSent = text;
    SettingsUpdate update;
    update.llm = LLMChoice{settings->llm.provider, text};
    // The store may call back after the window has closed; the guarded pointer is null by then and
    // the answer is ignored.
    QPointer<EngineOptionsView> self(this);
    m_store.save(update, [self] {
        if (!self)
            return;
        // Has to be cleared before the waiting name is sent, or saveName() would only queue it
        // again. The exchange empties the waiting place first, so that name goes out once.
        self->m_nameInFlight = false;
        if (self->m_nameWaiting)
            self->saveName(*std::exchange(self->m_nameWaiting, std::nullopt));
        else
            self->refresh();
    });
}

// --- the window ------------------------------------------------------------------------------------------

namespace {

constexpr QSize kSettingsSize(620, 640);

} // namespace

void SettingsView::fitTo(const QSize &room)
{
    // Takes the smaller of each side: a room of 500 by 800 gives 500 by 640. More room never makes
    // the view larger than its normal size.
    setFixedSize(kSettingsSize.boundedTo(room));
}

SettingsView::SettingsView(AppModel &store, AppUpdater &updater, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("settingsView"));
    setFixedSize(kSettingsSize);
    setFrameShape(QFrame::NoFrame);
    // The page follows the width of the viewport, which the wrapping texts need to find their line
    // breaks.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so opening the engine options doesn't narrow the page and wrap its texts anew.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *page = new QWidget;
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(28, 24, 28, 24);
    auto *inner = new QWidget(page);
    // The normal width of 620 less two margins of 28 leaves 564, and the scroll bar may take its
    // share of that, so the cap makes little difference at this size.
    inner->setMaximumWidth(560);
    auto *blocks = new QVBoxLayout(inner);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(32);
    m_account = new AccountBlockView(store, inner);
    m_picker = new PickerChoiceView(store, inner);
    m_connections = new ConnectionsView(store, inner);
    m_updates = new UpdateBlockView(updater, inner);
    m_engine = new EngineOptionsView(store, inner);
    // The order here is the order on the page. The list's type is spelled out because the blocks
    // are of five different classes.
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_account, m_picker, m_connections, m_updates, m_engine})
        blocks->addWidget(w);
    blocks->addStretch(1);
    // Centred between two stretches rather than by an alignment: an aligned widget is laid out at its size
    // hint's width but measured for the page's height at the full width, so wrapped rows would be cut off at
    // the bottom and the page would not scroll down to them.
    outer->addStretch(0);
    outer->addWidget(inner, 1);
    outer->addStretch(0);
    // The page was made without a parent; the scroll area takes ownership of it here.
    setWidget(page);
}

} // namespace tavo
