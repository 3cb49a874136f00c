// The one-line analytics of a published clip: how much of it viewers watched on average and a small
// retention curve; when the client's channel was connected without access to its analytics, a link that
// connects it again instead.
#pragma once

#include "Records/Records.h"

#include <QWidget>

class QPushButton;

namespace tavo {

class AppModel;
class ThemedLabel;

// The audience still watching, from start to end, as a line; nothing else is drawn.
class RetentionSparkline : public QWidget {
    Q_OBJECT
public:
    explicit RetentionSparkline(QWidget *parent = nullptr);
    void setPoints(const QList<double> &points);
    QList<double> points() const { return m_points; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_points;
};

class PublicationAnalytics : public QWidget {
    Q_OBJECT
public:
    PublicationAnalytics(AppModel &store, const Publication &publication, QWidget *parent = nullptr);
    void setPublication(const Publication &publication);

    ThemedLabel *watched() const { return m_watched; }
    RetentionSparkline *sparkline() const { return m_sparkline; }
    QPushButton *reconnect() const { return m_reconnect; }

private:
    void refresh();

    AppModel &m_store;
    Publication m_publication;
    std::optional<Workspace> m_client; // as drawn: the reconnect link connects this client
    ThemedLabel *m_watched;
    RetentionSparkline *m_sparkline;
    QPushButton *m_reconnect;
};

} // namespace tavo
