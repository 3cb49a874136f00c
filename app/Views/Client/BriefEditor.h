// The first thing in the client's strategy: the brief, a free text on whom the clips are for and what makes a
// good one, and below it a one-sentence prompt from which the engine drafts the whole strategy. Two quiet
// lines say what the engine reads before it picks and how published clips steer the picks. It edits the
// client editor's copy and never saves by itself.
#pragma once

#include "PiecedTextField.h"
#include "Records/Publication.h"
#include "Records/Workspace.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;

namespace tavo {

class AppModel;
class ClientCopy;
class Spinner;
class ThemedLabel;

// A text field of one to three lines that grows with its text; Return submits it (Shift+Return starts a new
// line).
class BriefPromptField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit BriefPromptField(const QString &placeholder, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int heightFor(int lines) const;
};

class BriefEditor : public QWidget {
    Q_OBJECT
public:
    // Published clips steer the picks once this many have views.
    static constexpr int kLearningThreshold = 6;

    // What the engine reads before it picks. The references phrase shows only when the store's current
    // client is the edited one and the engine has read some of its references.
    static QString reads(const std::optional<Workspace> &storeClient, const QString &editedId);
    // How published clips steer the picks: the client's published clips with a view count, published at
    // least 48 hours before `now`.
    static QString learning(const QList<Publication> &publications, const QString &clientId,
                            const QDateTime &now);

    BriefEditor(AppModel &store, ClientCopy &copy, QWidget *parent = nullptr);

    PiecedTextField *briefField() const { return m_brief; }
    BriefPromptField *promptField() const { return m_prompt; }
    QPushButton *writeButton() const { return m_write; }
    Spinner *spinner() const { return m_spinner; }
    ThemedLabel *errorLabel() const { return m_error; }
    ThemedLabel *readsLabel() const { return m_reads; }
    ThemedLabel *learningLabel() const { return m_learning; }
    bool isDrafting() const { return m_drafting; }

    // Starts a draft from the prompt: nothing for a blank prompt or while a draft is under way.
    void draft();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> runDraft(QPointer<BriefEditor> self, QPointer<ClientCopy> copy, AppModel *store,
                                  QString prompt, Workspace client);
    void refreshBrief();
    void refreshPromptRow();
    void refreshLines();

    AppModel &m_store;
    ClientCopy &m_copy;
    PiecedTextField *m_brief;
    // The brief as the field holds it, read once per edit rather than at every change of the copy.
    QString m_shownBrief;
    BriefPromptField *m_prompt;
    QPushButton *m_write;
    Spinner *m_spinner;
    ThemedLabel *m_error;
    ThemedLabel *m_reads;
    ThemedLabel *m_learning;
    bool m_drafting = false;
};

} // namespace tavo
