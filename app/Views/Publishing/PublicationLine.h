// Where one clip stands on YouTube: `PublicationLine`, the one-line status of the clip card and row, and
// `PublicationBlock`, the fuller block of the clip's facts with its numbers, analytics and actions. Both
// show the record they are handed and change nothing themselves: the actions go through the store and the
// next snapshot brings the new record.
#pragma once

#include "Records/Records.h"
#include "Views/Theme.h"

#include <QWidget>

class QHBoxLayout;
class QProgressBar;
class QPushButton;

namespace tavo {

class AppModel;
class PublicationAnalytics;
class SymbolView;
class ThemedLabel;

class PublicationLine : public QWidget {
    Q_OBJECT
public:
    // `plain` is the colour of every status but a failure: white over a card's picture; a line on a light
    // surface (the clip row) passes the primary text colour so it stays readable.
    explicit PublicationLine(const Publication &publication, QWidget *parent = nullptr,
                             Foreground plain = Foreground(ThemeColor::rgb(255, 255, 255)));
    void setPublication(const Publication &publication);
    QString text() const;
    QString symbol() const;

    // Shows in `slot` the line of `publication`, updating the line already there, or hides the slot when
    // there is none.
    static void fill(QWidget *slot, const std::optional<Publication> &publication,
                     Foreground plain = Foreground(ThemeColor::rgb(255, 255, 255)));

private:
    Publication m_publication;
    Foreground m_plain;
    SymbolView *m_symbol;
    ThemedLabel *m_text;
};

class PublicationBlock : public QWidget {
    Q_OBJECT
public:
    PublicationBlock(AppModel &store, const Publication &publication, QWidget *parent = nullptr);
    void setPublication(const Publication &publication);
    const Publication &publication() const { return m_publication; }

    QString title() const;
    // The texts of the action row's buttons, in order.
    QStringList actions() const;
    QPushButton *action(const QString &text) const;
    QProgressBar *progress() const { return m_progress; }
    ThemedLabel *numbers() const { return m_numbers; }
    ThemedLabel *visibility() const { return m_visibility; }
    ThemedLabel *error() const { return m_error; }
    PublicationAnalytics *analytics() const { return m_analytics; }
    // Whether the analytics row has its place (a published post).
    bool analyticsShown() const;

    // Shows in `slot` the block of `publication`, updating the block already there, or hides the slot.
    static void fill(QWidget *slot, AppModel &store, const std::optional<Publication> &publication);

private:
    void refresh();

    AppModel &m_store;
    Publication m_publication;
    SymbolView *m_symbol;
    ThemedLabel *m_title;
    QProgressBar *m_progress;
    ThemedLabel *m_numbers;
    QWidget *m_analyticsBox;
    PublicationAnalytics *m_analytics;
    ThemedLabel *m_visibility;
    ThemedLabel *m_error;
    QWidget *m_actionRow;
    QList<QPushButton *> m_actions;
};

} // namespace tavo
