// The notes vault beside the learnings: where the vault is, "Rebuild Notes" and "Show in Folder", the notes
// listed by kind with a search field, and the reader of the note the store shows. The application never
// writes a note.
#pragma once

#include "NoteLinks.h"
#include "Records/Learning.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QCollator;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace tavo {

class AppModel;
class ElidedLabel;
class MarkdownBody;
class ThemedLabel;

namespace Vault {

// The notes of one kind, in the order the list shows them.
struct Group {
    QString key; // "notes" for notes without a kind, else the kind with underscores as spaces
    QList<KnowledgeIndex::Note> notes;
};

// The notes kept by the search (path or summary holding the trimmed query, any case), grouped by key; the
// groups in plain code-point order of their keys, the notes by path as a file browser orders names
// (case-insensitive, digit runs by value).
QList<Group> groups(const QList<KnowledgeIndex::Note> &notes, const QString &query);

// How a file browser orders names: -1, 0 or 1.
int fileOrder(const QString &a, const QString &b, const QCollator &collator);

// "Reading…" before the index is loaded, "Not created yet" without the folder, else its path with the home
// folder as "~".
QString locationLine(const std::optional<KnowledgeIndex> &index);

// The note's age from the engine's modification time in seconds since 1970, as `Format::relative` words
// it: empty without a time, and for one that is not a number or lies outside the years 1 to 9999, which an
// ISO 8601 date cannot write.
QString ageLine(std::optional<double> mtime, const QDateTime &now = QDateTime::currentDateTime());

// What the reader says in place of a note it has no text of: a file larger than a note may be is said as
// such, with the most tavo reads; anything else "This note can't be read right now.".
QString unreadLine(const NoteLinks::NoteFile &note);

} // namespace Vault

class VaultBrowser : public QWidget {
    Q_OBJECT
public:
    explicit VaultBrowser(AppModel &store, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QListView *noteList() const { return m_list; }
    QPushButton *rebuildButton() const { return m_rebuild; }
    QPushButton *showInFolderButton() const { return m_reveal; }
    MarkdownBody *body() const { return m_body; }
    // The width the browser asks for: the note list, its divider and a note at the reader's full width.
    static int wantedWidth();
    // The reader's first line and its message, for what the reader shows.
    QString readerPath() const;
    QString readerAuthor() const;
    QString readerAge() const;
    bool showsNotes() const;    // the list and reader, not the empty state
    bool readerHasNote() const; // a note's text, not the pick-a-note or can't-read message
    QString readerMessage() const;

private:
    void refreshIndex();
    void refreshReader(bool pathChanged);
    // The shown note's file is read on a worker thread, again whenever it changes on disk (another editor
    // saving it), and its text replaces the body's when it lands; a read overtaken by a newer one is dropped.
    void readNote();
    void watch(const std::optional<QString> &file);
    void showText(const NoteLinks::NoteFile &note);
    static QCoro::Task<> read(QPointer<VaultBrowser> self, quint64 generation, QUrl url);

    AppModel &m_store;
    ElidedLabel *m_location = nullptr;
    QPushButton *m_rebuild = nullptr;
    QPushButton *m_reveal = nullptr;
    QStackedWidget *m_content = nullptr;
    QLineEdit *m_search = nullptr;
    QListView *m_list = nullptr;
    class NoteListModel *m_model = nullptr;
    QStackedWidget *m_reader = nullptr;
    ElidedLabel *m_path = nullptr;
    ThemedLabel *m_author = nullptr;
    ThemedLabel *m_age = nullptr;
    ThemedLabel *m_unreadable = nullptr;
    MarkdownBody *m_body = nullptr;
    std::optional<QString> m_shownPath;
    std::optional<double> m_shownTime; // the shown note's modification time, for its age
    QFileSystemWatcher *m_watcher = nullptr;
    QString m_watchedFile;
    QTimer m_changed;
    quint64 m_readGeneration = 0;
    bool m_toTop = false; // the next text shown starts at its top: it is another note's
};

} // namespace tavo
