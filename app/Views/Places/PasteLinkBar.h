// The link field at the top of the library: paste a video link and press Return or "Cut It", or choose a
// video file. Either way the bar only opens the cut playground through the store; the cut starts there. A
// link the engine refuses comes back into the bar with the reason, for the user to mend.
#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace tavo {

class AppModel;
class LinkField;
class ThemedLabel;

class PasteLinkBar : public QWidget {
    Q_OBJECT
public:
    explicit PasteLinkBar(AppModel &store, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *cutButton() const { return m_cut; }
    QPushButton *fileButton() const { return m_file; }
    QWidget *signInPrompt() const { return m_signIn; }
    // Why the engine refused the text put back in the field; empty while there is nothing to say.
    QString problem() const;
    // Whether "Cut It" is offered for `text`: something besides spaces and tabs around it.
    // Opens the cut playground with the typed link (trimmed of spaces, tabs and line breaks), empties the
    // field and takes the focus from it. An empty result does nothing.
    void submit();

private:
    void refresh();
    void chooseFile();
    // A link the engine refused comes back into an empty field, with the reason under the bar, to be mended.
    void takeBack(const QString &link, const QString &why);

    AppModel &m_store;
    LinkField *m_bar = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_cut = nullptr;
    QPushButton *m_file = nullptr;
    QWidget *m_signIn = nullptr;
    ThemedLabel *m_problem = nullptr;
    bool m_choosingFile = false;
};

} // namespace tavo
