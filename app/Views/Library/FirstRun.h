// What the library shows while the current client has no video: a two-line hero and a sentence, then, while
// signed in, a link field with "Cut It" and a file button (both open the cut playground), and while signed
// out the large sign-in prompt.
#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavo {

class AppModel;
class Headline;
class SignInPrompt;

class FirstRun : public QWidget {
    Q_OBJECT
public:
    explicit FirstRun(AppModel &store, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *cutButton() const { return m_cut; }
    QAbstractButton *fileButton() const { return m_file; }
    QWidget *linkBox() const { return m_box; }
    SignInPrompt *signInPrompt() const { return m_prompt; }
    QLabel *hint() const { return m_hint; }
    Headline *headline() const { return m_headline; }
    // The link (trimmed of spaces, tabs and line breaks) opens the cut playground and the field empties;
    // nothing left after trimming does nothing and keeps the text.
    void submit();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void fitHeadline();

    AppModel &m_store;
    Headline *m_headline = nullptr;
    QWidget *m_box = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_cut = nullptr;
    QAbstractButton *m_file = nullptr;
    SignInPrompt *m_prompt = nullptr;
    QLabel *m_hint = nullptr;
    bool m_choosingFile = false;
};

} // namespace tavo
