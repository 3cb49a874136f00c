// What the engine worked out about an episode before cutting it: the brief (guest, why it matters, the idea
// it is built around, its themes and trailer lines to copy) and, folded away, the research on the show.
// Also the two small views a clip's facts show: the angle tag and the line that says why a clip was chosen.
// They show the records they are given and read no store.
#pragma once

#include "Records/Clip.h"
#include "Records/Research.h"

#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace tavo {

// A clip's angle in a small capsule, each word capitalised.
class AngleTag : public QWidget {
    Q_OBJECT
public:
    explicit AngleTag(const QString &angle, QWidget *parent = nullptr);
    // "big claim" -> "Big Claim", "HOT TAKE" -> "Hot Take".
    static QString shownText(const QString &angle);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// Why a clip was chosen: its angle tag and "Why: " with the reason; nothing without either.
class ClipWhy : public QWidget {
    Q_OBJECT
public:
    explicit ClipWhy(const ClipReasoning &reasoning, QWidget *parent = nullptr);
    // Whether anything shows for `reasoning`.
    static bool shows(const ClipReasoning &reasoning);
    // "Why: " and the trimmed reason; none when the reason is empty after trimming.
    static std::optional<QString> whyText(const ClipReasoning &reasoning);
    AngleTag *tag() const { return m_tag; }
    QLabel *whyLabel() const { return m_why; }

private:
    AngleTag *m_tag = nullptr;
    QLabel *m_why = nullptr;
};

// The unfolded research: the show, its guests and how its Shorts perform.
class ResearchSummary : public QWidget {
    Q_OBJECT
public:
    explicit ResearchSummary(const VideoResearch &research, QWidget *parent = nullptr);
    // 999 -> "999", 1000 -> "1K", 999999 -> "999K", 1000000 -> "1.0M", 12345678 -> "12.3M".
    static QString count(qint64 n);
    // The present, non-empty parts joined with " · ".
    static QString line(const QList<std::optional<QString>> &parts);
    // The texts shown, top to bottom (for what the summary says, without pixels).
    QStringList texts() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *addDetail(QVBoxLayout *stack, const QString &text);
    QList<QLabel *> m_labels;
};

class EpisodeBriefCard : public QWidget {
    Q_OBJECT
public:
    EpisodeBriefCard(const std::optional<EpisodeBrief> &brief, const std::optional<VideoResearch> &research,
                     QWidget *parent = nullptr);

    // Whether the research part shows at all: a show with a name (even an empty one) or any guest.
    static bool hasResearch(const std::optional<VideoResearch> &research);

    QAbstractButton *researchButton() const { return m_researchButton; }
    QAbstractButton *trailerButton() const { return m_trailerButton; }
    ResearchSummary *researchSummary() const { return m_summary; }
    QWidget *trailerList() const { return m_trailerList; }
    // Each trailer line's copy button; its "copied" property is true on the line copied last.
    QList<QAbstractButton *> copyButtons() const { return m_copyButtons; }
    std::optional<QString> copied() const { return m_copied; }
    // The texts of the card's visible labels, top to bottom.
    QStringList shownTexts() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *trailerRow(const TrailerLine &line);
    void copy(const QString &quote);
    void refresh();

    std::optional<EpisodeBrief> m_brief;
    std::optional<VideoResearch> m_research;
    bool m_showResearch = false;
    bool m_showTrailer = false;
    std::optional<QString> m_copied;
    QAbstractButton *m_researchButton = nullptr;
    QAbstractButton *m_trailerButton = nullptr;
    ResearchSummary *m_summary = nullptr;
    QWidget *m_trailerList = nullptr;
    QList<QAbstractButton *> m_copyButtons;
    QStringList m_copyQuotes;
};

} // namespace tavo
