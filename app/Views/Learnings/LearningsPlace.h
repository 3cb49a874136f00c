// The learnings column of the notes sheet beside the notes vault: its header with the counts line and
// Learn Now, the brief the engine works from, the findings grouped by scope and the experiments running.
#pragma once

#include "Records/Learning.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tavo {

class AppModel;
class ThemedLabel;
class VaultBrowser;
struct Experiment;

// A filled or outlined dot with "supported" or "tentative".
class ConfidenceMark : public QWidget {
    Q_OBJECT
public:
    explicit ConfidenceMark(bool supported, QWidget *parent = nullptr);
    void setSupported(bool supported);
    bool supported() const { return m_supported; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_supported;
};

// One finding on a card; a click opens its note when it has one.
class FindingCard : public QWidget {
    Q_OBJECT
public:
    FindingCard(AppModel &store, const Finding &finding, QWidget *parent = nullptr);
    void setFinding(const Finding &finding);
    const Finding &finding() const { return m_finding; }
    QString evidenceText() const;
    std::optional<QString> rangeText() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    AppModel &m_store;
    Finding m_finding;
    ThemedLabel *m_statement;
    ThemedLabel *m_evidence;
    ThemedLabel *m_range;
    ConfidenceMark *m_mark;
};

// The findings grouped by scope: "This client", "This niche", "Everywhere"; each group an item of its own.
class FindingsColumn : public QWidget {
    Q_OBJECT
public:
    explicit FindingsColumn(AppModel &store, QWidget *parent = nullptr);
    // The group titles shown, in order; and the finding ids of each.
    QStringList groupTitles() const;
    FindingCard *card(const QString &id) const { return m_cards.value(id); }
    bool showsExplanation() const;

private:
    void refresh();

    AppModel &m_store;
    QVBoxLayout *m_column;
    QWidget *m_empty;
    QList<QWidget *> m_groups;
    QHash<QString, FindingCard *> m_cards;
};

// "Still trying": the explore line and one row per experiment running.
class ExperimentsSection : public QWidget {
    Q_OBJECT
public:
    explicit ExperimentsSection(AppModel &store, QWidget *parent = nullptr);
    QString exploreText() const;
    QString messageText() const; // "Reading…", the none-at-the-moment text, or empty with rows
    QStringList rowTitles() const;

private:
    void refresh();

    AppModel &m_store;
    ThemedLabel *m_explore;
    ThemedLabel *m_message;
    QVBoxLayout *m_rows;
    QHash<QString, QWidget *> m_rowById;
    QStringList m_order;
};

// "Using right now": the brief the engine would use for the chosen stage, and where it came from.
class BriefCard : public QWidget {
    Q_OBJECT
public:
    explicit BriefCard(AppModel &store, QWidget *parent = nullptr);

    QString stage() const { return m_stage; }
    void setStage(const QString &stage);
    QAbstractButton *stageButton(const QString &stage) const;
    // What the content shows: the brief's text, "Reading…" or the nothing-yet text.
    QString shownText() const;
    QString provenanceText() const;
    bool isLoading() const { return m_loading; }
    int loadsStarted() const { return int(m_generation); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString key() const;
    void reloadIfKeyChanged();
    QCoro::Task<> load();
    void refresh();

    AppModel &m_store;
    QString m_stage = QStringLiteral("director");
    std::optional<DecisionBrief> m_brief;
    bool m_loading = false;
    quint64 m_generation = 0;
    std::optional<QString> m_loadedKey;
    QAbstractButton *m_finder;
    QAbstractButton *m_director;
    ThemedLabel *m_text;
    ThemedLabel *m_provenance;
    ThemedLabel *m_message;
    QWidget *m_textCard;
    QWidget *m_provenanceCard;
    QWidget *m_messageCard;
};

class LearningsPlace : public QWidget {
    Q_OBJECT
public:
    explicit LearningsPlace(AppModel &store, QWidget *parent = nullptr);

    QString countsText() const;
    QPushButton *learnNowButton() const { return m_learnNow; }
    BriefCard *briefCard() const { return m_brief; }
    FindingsColumn *findings() const { return m_findings; }
    ExperimentsSection *experiments() const { return m_experiments; }
    VaultBrowser *vault() const { return m_vault; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshCounts();

    AppModel &m_store;
    QScrollArea *m_column;
    ThemedLabel *m_counts;
    QPushButton *m_learnNow;
    BriefCard *m_brief;
    FindingsColumn *m_findings;
    ExperimentsSection *m_experiments;
    VaultBrowser *m_vault;
    bool m_shown = false;
};

} // namespace tavo
