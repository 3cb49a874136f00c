// The needs-you inbox: failed cuts, clips a client asked to change, weekly plans to approve, channels to
// sign in again and the picture requests put off, one row card each with the buttons that act on it.
// Nothing at all shows while nothing waits. The file also holds `RunningRow`, the progress card of one
// running cut.
#pragma once

#include "InboxItem.h"
#include "Views/Theme.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavo {

class AppModel;
class Group2;
class StageTrack;

// The look of one inbox row: a tinted symbol, a title, a detail line and the caller's buttons.
class NeedsYouRow : public QWidget {
    Q_OBJECT
public:
    NeedsYouRow(const QString &symbol, ThemeColor tint, const QString &title, const QString &detail,
                QWidget *parent = nullptr);
    // Adds a button at the trailing end, small, in the quiet or the prominent look.
    QPushButton *addButton(const QString &text, bool prominent, std::function<void()> action);
    QLabel *titleLabel() const { return m_title; }
    QLabel *detailLabel() const { return m_detail; }
    QList<QPushButton *> buttons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_detail;
    QWidget *m_actions;
    QList<QPushButton *> m_buttons;
};

class NeedsYou : public QWidget {
    Q_OBJECT
public:
    explicit NeedsYou(AppModel &store, QWidget *parent = nullptr);

    // What one item's row shows; none for an item without a row (a review item, or a failed cut or change
    // request whose video the store no longer has).
    struct Button {
        QString text;
        bool prominent = false;
        bool enabled = true;
        bool operator==(const Button &) const = default;
    };
    struct Content {
        QString symbol;
        ThemeColor tint;
        QString title;
        QString detail;
        QList<Button> buttons;
        bool operator==(const Content &) const = default;
    };
    static std::optional<Content> content(const AppModel &store, const InboxItem &item);

    Group2 *group() const { return m_group; }
    NeedsYouRow *row(const QString &itemId) const { return m_rows.value(itemId); }
    QList<NeedsYouRow *> rows() const;

private:
    void refresh();
    NeedsYouRow *makeRow(const InboxItem &item, const Content &content);

    AppModel &m_store;
    Group2 *m_group = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QHash<QString, NeedsYouRow *> m_rows;
    QHash<QString, InboxItem> m_items;
};

// The progress card of one running cut: the video's title, the job's message and progress, its stages, and
// "Open" and "Stop".
class RunningRow : public QWidget {
    Q_OBJECT
public:
    RunningRow(AppModel &store, const Job &job, QWidget *parent = nullptr);

    void setJob(const Job &job);
    const Job &job() const { return m_job; }
    // "Queued · 0%", "Rendering clip 2 · 45%".
    static QString statusLine(const Job &job);
    // The video's title, or "Video" when the store has no such video.
    static QString title(const AppModel &store, const Job &job);
    QLabel *titleLabel() const { return m_title; }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *stopButton() const { return m_stop; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    AppModel &m_store;
    Job m_job;
    QLabel *m_title;
    QLabel *m_status;
    StageTrack *m_track;
    QPushButton *m_open;
    QPushButton *m_stop;
};

} // namespace tavo
