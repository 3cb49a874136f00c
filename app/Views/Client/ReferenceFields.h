// A client's reference clips in the brand pane: a link and what it is for, sent to the engine at once to be
// measured and read; one row per reference with what was measured and what was taken from it; and two
// summary lines, on what was taken from all of them and on how the client's clips are paced. The list is
// read from the store's copy of the client, so references added or removed show before the page saves.
#pragma once

#include "Records/Workspace.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tavo {

class AppModel;
class ClampedLabel;
class ThemedLabel;

class ReferenceFields : public QWidget {
    Q_OBJECT
public:
    // The texts of the block, as plain functions of the records.
    // "24 changes a minute · 2.5s shots".
    static QString measureLine(const ClipReference &reference);
    enum class TookKind { took, reading, failed };
    struct Took {
        TookKind kind = TookKind::took;
        QString text;
        bool operator==(const Took &) const = default;
    };
    // The second line of a measured reference: what was taken from it, that it is being watched, or that
    // watching it failed; none for an unmeasured one or an engine word it does not know.
    static std::optional<Took> took(const ClipReference &reference);
    // The line on what was taken from all references together; shapes and payoffs outside the shown
    // tables are left out.
    static std::optional<QString> shared(const std::optional<ReferenceSynthesis> &read);
    // The pacing line.
    static QString summary(const Workspace &live);
    // Rules as a tooltip: "• " and a rule on each line, as plain text.
    static QString rulesTip(const QList<QString> &rules);
    // Why a typed link cannot be sent: none when it is blank, a web link or the path of a file on this
    // computer; otherwise the sentence that refuses it.
    static std::optional<QString> linkProblem(const QString &link);

    // `edited` answers the client page's copy of the client, given to the store's operations.
    ReferenceFields(AppModel &store, std::function<Workspace()> edited, QWidget *parent = nullptr);

    QLineEdit *linkField() const { return m_link; }
    QLineEdit *labelField() const { return m_label; }
    QPushButton *readButton() const { return m_read; }
    QWidget *progress() const { return m_progress; }
    // The sentence under the entry row that refuses a link; hidden while there is none.
    ThemedLabel *linkError() const { return m_linkError; }
    ThemedLabel *sharedLabel() const { return m_shared; }
    ThemedLabel *summaryLabel() const { return m_summary; }

    // One reference's row, kept by its id while the reference is listed.
    struct Row {
        QWidget *widget = nullptr;
        ThemedLabel *title = nullptr;
        ThemedLabel *measure = nullptr;
        QPushButton *remove = nullptr;
        ThemedLabel *took = nullptr;
    };
    QStringList rowIds() const { return m_order; }
    const Row *row(const QString &id) const;

    // Sends the typed link, unless a reference is being measured or the link is refused; the fields are
    // emptied once it is sent or when the link is blank. A refused link stays in its field, with the
    // sentence under it.
    void add();

private:
    Workspace live() const;
    void refresh();
    void refreshEntry();
    // Shows or hides the refusal for the typed link; while typing it only follows a refusal already shown.
    void refreshLinkError(bool typing);
    Row makeRow(const ClipReference &reference);
    void fillRow(Row &row, const ClipReference &reference);

    AppModel &m_store;
    std::function<Workspace()> m_edited;
    QLineEdit *m_link;
    QLineEdit *m_label;
    QPushButton *m_read;
    QWidget *m_progress;
    ThemedLabel *m_linkError;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    ThemedLabel *m_shared;
    ThemedLabel *m_summary;
    QStringList m_order;
    QHash<QString, Row> m_byId;
};

} // namespace tavo
