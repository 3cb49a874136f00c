// The last section of the performance place: public accounts the client does not own whose numbers the
// engine reads, a field to add one by its profile link, the client's own published clips first, then one
// card per watched account. The typed link, "Adding…" and the cards' own state survive snapshots.
#pragma once

#include "Records/Records.h"

#include <QMap>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tavo {

class AppModel;
class Eyebrow;
class PostLine;
class ThemedLabel;
class WatchedAccountCard;

// The client's own published clips: how many, what they usually reach, and the first three.
class OwnClipsCard : public QWidget {
    Q_OBJECT
public:
    OwnClipsCard(AppModel &store, const OwnClips &own, QWidget *parent = nullptr);
    void setOwn(const OwnClips &own);
    QString summaryText() const;
    QList<PostLine *> postLines() const { return m_lines; }

private:
    void refresh();

    AppModel &m_store;
    OwnClips m_own;
    ThemedLabel *m_summary;
    QWidget *m_posts;
    QList<PostLine *> m_lines;
};

class WatchingSection : public QWidget {
    Q_OBJECT
public:
    explicit WatchingSection(AppModel &store, QWidget *parent = nullptr);

    Eyebrow *eyebrow() const { return m_eyebrow; }
    QLineEdit *field() const { return m_field; }
    QPushButton *watchButton() const { return m_watch; }
    bool adding() const { return m_adding; }
    OwnClipsCard *ownCard() const { return m_own; }
    // The cards in the order shown.
    QList<WatchedAccountCard *> cards() const;

    // The add steps: Return in the field or the button.
    void add();

private:
    void refresh();
    void refreshControls();

    AppModel &m_store;
    bool m_adding = false;
    Eyebrow *m_eyebrow;
    QLineEdit *m_field;
    QPushButton *m_watch;
    OwnClipsCard *m_own;
    QVBoxLayout *m_cardsLayout;
    QMap<QString, WatchedAccountCard *> m_cards;
};

} // namespace tavo
