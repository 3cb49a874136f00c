/*
 * Lays out a modal dialog as one column: a header with title, subtitle and Done, the learnings
 * view, and the prompt bar, with hairlines between them. The store is handed on to the view and
 * the bar; the sheet itself reads from it only the current workspace, for the subtitle. Two store
 * signals lead to that refresh. Return is handled here before QDialog sees it, so that it presses
 * a default button such as the plan card's Run and does not close the sheet.
 */
#include "NotesSheet.h"

#include "AppModel.h"
#include "LearningsPlace.h"
#include "PromptBar.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tavo {

namespace {

class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    // The colour is resolved at paint time, not stored, so a repaint after a theme change draws
    // the line in the new colour.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Palette::hairline.resolved(this)); }
};

} // namespace

NotesSheet::NotesSheet(AppModel &store, QWidget *parent) : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("notesSheet"));
    setWindowTitle(QStringLiteral("tavo's notes"));
    setModal(true);
    setMinimumSize(820, 540);
    resize(1020, 680);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 16, 24, 16);
    header->setSpacing(12);
    auto *book = new SymbolView(QStringLiteral("book.closed"), 14, Foreground(Palette::markText), this);
    book->setWeight(QFont::Medium);
    header->addWidget(book, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new ThemedLabel(QStringLiteral("tavo's notes"), Font::system(18, QFont::Bold),
                                      Foreground::Primary, this));
    m_subtitle = new ThemedLabel(QString(), Font::system(12), Foreground::Secondary, this);
    m_subtitle->setObjectName(QStringLiteral("notesSubtitle"));
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_done = quietButton(new QPushButton(QStringLiteral("Done"), this));
    // In a dialog a push button is auto-default unless told otherwise, and could then become the
    // one that Return presses.
    m_done->setAutoDefault(false);
    // Esc ends in reject as well, so both ways of closing give the same dialog result.
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(m_done, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(new Divider(this));

    m_place = new LearningsPlace(m_store, this);
    column->addWidget(m_place, 1);
    column->addWidget(new Divider(this));
    m_prompt = new PromptBar(m_store, this);
    column->addWidget(m_prompt);

    // The key cap on the prompt reads Ctrl+K: the key does what it shows.
    auto *focusPrompt = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    // The shortcut fires only while the focus is on the sheet or a widget inside it.
    focusPrompt->setContext(Qt::WidgetWithChildrenShortcut);
    connect(focusPrompt, &QShortcut::activated, this,
            [this] { m_prompt->field()->setFocus(Qt::ShortcutFocusReason); });

    // Both signals need the same pointer type to stand in one list.
    for (auto signal : {&AppModel::workspaceIdChanged, &AppModel::workspacesChanged})
        connect(&m_store, signal, this, &NotesSheet::refreshSubtitle);
    // The label was made with empty text and no signal has arrived yet, so the first text is set
    // by hand.
    refreshSubtitle();
}

QString NotesSheet::subtitle() const
{
    return m_subtitle->text();
}

void NotesSheet::refreshSubtitle()
{
    // With no current workspace the sentence reads "worked out for this client".
    const std::optional<Workspace> client = m_store.workspace();
    m_subtitle->setText(QStringLiteral("What tavo has worked out for %1, and where to ask it for something.")
                            .arg(client ? client->name : QStringLiteral("this client")));
}

void NotesSheet::keyPressEvent(QKeyEvent *event)
{
    // Return belongs to the plan card's Run button and the prompt field, never to Done.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // The search goes through all descendants, so it reaches the Run button deep inside the
        // prompt bar. A default button that is hidden, or disabled while the store is asking, is
        // passed over.
        for (QPushButton *button : findChildren<QPushButton *>()) {
            if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                button->click();
                return;
            }
        }
        // With nothing to press, the key is still consumed, so that QDialog does not look for a
        // button of its own.
        event->accept();
        return;
    }
    // The other keys keep QDialog's handling; Esc closes the sheet here.
    QDialog::keyPressEvent(event);
}

} // namespace tavo
