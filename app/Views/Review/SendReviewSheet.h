// The sheet that sends chosen clips to the client behind one review link: a title, a note and a toggle per
// offered clip, or, while review links cannot be made, why not (signed in but not available for the
// account) or the sign-in prompt. The body follows the store's readiness and sign-in state live.
#pragma once

#include "Records/Clip.h"

#include <QDialog>
#include <QHash>
#include <QSet>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace tavo {

class AppModel;
class NoteField;
class SheetFooter;
class SignInPrompt;

class SendReviewSheet : public QDialog {
    Q_OBJECT
public:
    // `approved`: the clips offered, in the order shown. Without a default title the client's name and
    // today's date make the title.
    SendReviewSheet(AppModel &store, QList<Clip> approved, std::optional<QString> defaultTitle,
                    QWidget *parent = nullptr);

    enum class Body { Form, Unavailable, SignIn };
    Body body() const;

    const QSet<QString> &chosen() const { return m_chosen; }
    void setChosen(const QString &clipId, bool chosen);
    QString title() const;
    QString note() const;
    QString headerText() const;
    QLineEdit *titleField() const { return m_title; }
    NoteField *noteField() const { return m_note; }
    QCheckBox *toggle(const QString &clipId) const { return m_toggles.value(clipId); }
    SheetFooter *footer() const { return m_footer; }
    SignInPrompt *signInPrompt() const { return m_signIn; }

    // The footer's primary action: the chosen clips in the order offered, the title trimmed, the note as
    // typed, to the store. Nothing while no clip is chosen.
    void send();

private:
    void refreshBody();
    void refreshChoice();

    AppModel &m_store;
    QList<Clip> m_clips;
    QSet<QString> m_chosen;
    QStackedWidget *m_bodies;
    QWidget *m_form;
    QLabel *m_unavailable;
    SignInPrompt *m_signIn;
    QLineEdit *m_title;
    NoteField *m_note;
    QLabel *m_header;
    QHash<QString, QCheckBox *> m_toggles;
    SheetFooter *m_footer;
};

} // namespace tavo
