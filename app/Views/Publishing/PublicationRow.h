// One publication as a card-like row of the performance place: a status symbol or rank, the title and a
// detail line, and what fits the state (numbers and a link, the upload's progress, Cancel, or Try Again and
// Dismiss). Its buttons call the store; the row changes only when a snapshot brings the new record.
#pragma once

#include "Records/Records.h"

#include <QWidget>

#include <optional>

class QProgressBar;
class QPushButton;
class QToolButton;

namespace tavo {

class AppModel;
class ClampedLabel;
class RankBadge;
class SymbolView;
class ThemedLabel;

// A figure on a card: the value large, its label under it.
class StatTile : public QWidget {
    Q_OBJECT
public:
    StatTile(const QString &label, const QString &value, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString label() const;
    QString value() const;

private:
    ThemedLabel *m_value;
    ThemedLabel *m_label;
};

class PublicationRow : public QWidget {
    Q_OBJECT
public:
    PublicationRow(AppModel &store, const Publication &publication, std::optional<qint64> rank,
                   QWidget *parent = nullptr);
    void setPublication(const Publication &publication, std::optional<qint64> rank);
    const Publication &publication() const { return m_publication; }

    QString titleText() const;
    QString detailText() const;
    // The texts of the trailing part as shown ("1.2K views", "3 likes · 0 comments").
    QStringList trailingTexts() const;
    QString statusSymbol() const;
    RankBadge *rankBadge() const { return m_rank; }
    QProgressBar *progress() const { return m_progress; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *retryButton() const { return m_retry; }
    QToolButton *dismissButton() const { return m_dismiss; }
    QToolButton *openButton() const { return m_open; }

private:
    void refresh();

    AppModel &m_store;
    Publication m_publication;
    std::optional<qint64> m_rankValue;
    RankBadge *m_rank;
    QWidget *m_symbolFrame;
    SymbolView *m_symbol;
    ClampedLabel *m_title;
    ClampedLabel *m_detail;
    ThemedLabel *m_views;
    ThemedLabel *m_reactions;
    QToolButton *m_open;
    QProgressBar *m_progress;
    QPushButton *m_cancel;
    QPushButton *m_retry;
    QToolButton *m_dismiss;
};

} // namespace tavo
