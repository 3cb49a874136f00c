// The clip editor's panel for a change easier said than pointed at: a field whose request goes to the store
// (one small model call, then a render), a notice while the request is worked out or the clip renders or
// when the last request could not be carried out, three ready-made suggestions, and the log of every request
// made on the clip, newest first. Only the typed text and the field's focus live here; the rest is read from
// the clip and the store's set of clips being edited.
#pragma once

#include "Records/Clip.h"
#include "Views/Theme.h"

#include <QPlainTextEdit>
#include <QScrollArea>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace tavo {

class AppModel;
class StageChip;
class StageNotice;

namespace StageAsk {

// Where the panel stands: a request being worked out, a render under way, a last request that could not be
// carried out, or none of these.
enum class State { working, rendering, failed, idle };
State state(bool working, const Clip &clip);

struct Notice {
    QString text;
    QString symbol;
    ThemeColor tint;
};
std::optional<Notice> notice(bool working, const Clip &clip);
// The text after the note's first "Couldn't do:", trimmed; none without it or when nothing follows.
std::optional<QString> failureText(const QString &note);
// What the note says was done: the part before "Couldn't do:", trimmed, or "Nothing changed."; a note
// without the marker as it stands.
QString summary(const QString &note);
// Not working, the clip not rendering again, and some text typed.
bool canSend(bool working, const Clip &clip, const QString &ask);
// The outcome's symbol and its colour.
std::pair<QString, ThemeColor> outcomeSymbol(const QString &outcome);
QStringList suggestions();

} // namespace StageAsk

// The request field: 1 to 4 lines high, Return sends, Shift+Return starts a new line.
class StageAskField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit StageAskField(QWidget *parent = nullptr);
    // How many lines it shows for its text now, 1 to 4.
    int shownLines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void submitted();
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

class StageAskPanel : public QScrollArea {
    Q_OBJECT
public:
    StageAskPanel(AppModel &store, const Clip &clip, QWidget *parent = nullptr);

    // The clip as the store holds it now.
    void setClip(const Clip &clip);
    const Clip &clip() const { return m_clip; }
    bool working() const;

    StageAskField *field() const { return m_field; }
    QAbstractButton *sendButton() const { return m_send; }
    // The state notice; null while no notice applies.
    StageNotice *notice() const { return m_notice; }
    QList<StageChip *> chips() const { return m_chips; }
    QWidget *suggestionRow() const { return m_suggestions; }
    // The log's rows, newest first; empty when nothing was asked for.
    QList<QWidget *> rows() const { return m_rows; }
    QLabel *emptyLog() const { return m_empty; }

    // Sends the typed request, when it can be sent.
    void send();

Q_SIGNALS:
    // The field is about to be disabled while a request runs and gives up the keyboard: the editor takes
    // the keys.
    void fieldLeft();
    // The request has ended and the field is enabled again: it can take the keyboard back.
    void fieldReady();

private:
    void refresh();
    void refreshLog();

    AppModel &m_store;
    Clip m_clip;
    StageAskField *m_field;
    QWidget *m_fieldFrame;
    QAbstractButton *m_send;
    QVBoxLayout *m_noticeHolder;
    StageNotice *m_notice = nullptr;
    std::optional<QString> m_noticeText;
    QWidget *m_suggestions;
    QList<StageChip *> m_chips;
    QVBoxLayout *m_log;
    QLabel *m_empty = nullptr;
    QWidget *m_heading = nullptr;
    QList<QWidget *> m_rows;
    std::optional<QList<ClipChange>> m_shownChanges;
};

} // namespace tavo
