// The sheet that answers the engine's request for one picture a clip would be better with: it explains the
// request and takes a picture file (chosen or dropped), a link to the picture or its page, or a note of
// what the graphic should show. "Use This" answers, "Skip This Graphic" tells the engine to do without, and
// "Later" (also Esc and the window's close button) puts the request off for this run of the application.
// Each of them runs once and closes the sheet; the root view closes it quietly when the store moves on.
// The sheet names the video the clip comes from and how many more requests wait behind it, both kept up to
// date in place while it shows, so that requests arriving meanwhile wait their turn.
#pragma once

#include "Records/Review.h"

#include <QDialog>
#include <QUrl>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavo {

class AppModel;
class NoteField;
class RequestDropZone;

class ResourceRequestSheet : public QDialog {
    Q_OBJECT
public:
    ResourceRequestSheet(AppModel &store, const ResourceRequest &request, QWidget *parent);

    // "a photo", "a logo", else "a screenshot" (the kinds are matched exactly, letter case included).
    static QString kindPhrase(const QString &kind);
    // Seconds as minutes and two-digit seconds, rounded half away from zero, never below 0:00.
    static QString clock(double seconds);
    // Whether "Use This" is enabled: a file, or a link or note holding more than spaces and tabs. A typed
    // link that is not a web link still holds the answer back: pressing "Use This" then says why.
    static bool isReady(const std::optional<QUrl> &file, const QString &link, const QString &note);
    // What is wrong with a typed link: none when the field is blank or holds an http or https address with
    // a host; else a sentence saying that what was typed is not a web link.
    static std::optional<QString> linkProblem(const QString &link);
    // The explanation as rich text, every inserted value escaped and the request's `what` in bold.
    static QString explanation(const ResourceRequest &request);
    // `why` with its first character upper-cased.
    static QString whyText(const QString &why);
    // The line naming the request's video.
    static QString videoText(const QString &title);
    // How many more requests wait behind this one; empty when none does.
    static QString queueText(qsizetype others);

    bool ready() const;
    // Takes a drop of addresses: the first one counts, a file becoming the file and any other address the
    // link. False (nothing taken) without an address.
    bool drop(const QList<QUrl> &urls);
    // A file the user gave, by the chooser or a drop: taken when it is a picture an answer can be, else
    // the line under the zone says why and the file chosen before stays.
    void takeFile(const QUrl &file);
    void setFile(const std::optional<QUrl> &file);

    const QString &requestId() const { return m_request.id; }
    const ResourceRequest &request() const { return m_request; }
    const std::optional<QUrl> &file() const { return m_file; }
    QLineEdit *linkField() const { return m_link; }
    // The line under the link field that says why a typed link cannot be used; hidden while there is none.
    QLabel *linkErrorLabel() const { return m_linkError; }
    // The line under the drop zone that says why a given file cannot be used; hidden while there is none.
    QLabel *fileErrorLabel() const { return m_fileError; }
    NoteField *noteField() const { return m_note; }
    QWidget *dropZone() const;
    QLabel *explanationLabel() const { return m_explanation; }
    QLabel *whyLabel() const { return m_why; }
    QLabel *videoLabel() const { return m_video; }
    QLabel *queueLabel() const { return m_queue; }
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *laterButton() const { return m_later; }
    QPushButton *useButton() const { return m_use; }
    // The text the drop zone shows now.
    QString dropText() const;

    // The store moved on: the sheet closes without acting.
    void closeForStore();

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Action { Use, Skip, Later };
    void act(Action action);
    // "Use This", by its button, Return or the note's submission.
    void use();
    void refresh();
    // The video's name and the count of requests waiting, as the store has them now.
    void refreshQueue();
    // Shows or hides the link's error line; while `typing`, an error only goes, so a link half typed is not
    // called wrong.
    void refreshLinkError(bool typing);
    void choose();

    AppModel &m_store;
    ResourceRequest m_request;
    std::optional<QUrl> m_file;
    bool m_done = false;
    bool m_choosing = false;
    QLabel *m_explanation;
    QLabel *m_why;
    QLabel *m_video;
    QLabel *m_queue;
    RequestDropZone *m_zone;
    QLabel *m_fileError;
    QLineEdit *m_link;
    QLabel *m_linkError;
    NoteField *m_note;
    QPushButton *m_skip;
    QPushButton *m_later;
    QPushButton *m_use;
};

} // namespace tavo
