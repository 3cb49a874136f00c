/*
 * Shows a published clip's average watched share and retention curve in one row, or a link to
 * reconnect the channel. `refresh` works out everything from the stored publication and the
 * store's current client, and runs when either changes. The row hides itself when it has neither
 * analytics nor a reason to offer the link, so its owner need not decide that.
 */
#include "PublicationAnalytics.h"

#include "AppModel.h"
#include "PublishTexts.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/Sparkline.h"
#include "Views/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tavo {

RetentionSparkline::RetentionSparkline(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(QStringLiteral("Retention"));
}

void RetentionSparkline::setPoints(const QList<double> &points)
{
    if (points == m_points)
        return;
    m_points = points;
    update();
}

// The curve is fitted to the widget's size at paint time, so only the raw points are stored.
void RetentionSparkline::paintEvent(QPaintEvent *)
{
    paintSparkline(this, PublishTexts::retentionPoints(m_points, QSizeF(size())),
                   Palette::mark.resolved(this));
}

PublicationAnalytics::PublicationAnalytics(AppModel &store, const Publication &publication, QWidget *parent)
    : QWidget(parent), m_store(store), m_publication(publication)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_watched =
        new ThemedLabel(QString(), Font::withTabularDigits(Font::detail()), Foreground::Primary, this);
    m_sparkline = new RetentionSparkline(this);
    m_sparkline->setFixedSize(72, 18);
    m_sparkline->setToolTip(QStringLiteral("How many viewers were still watching, from start to end"));
    m_reconnect = linkButton(new QPushButton(QStringLiteral("Reconnect to See Retention"), this));
    // Keeps Enter in a dialog from pressing this link.
    m_reconnect->setAutoDefault(false);
    m_reconnect->setToolTip(
        QStringLiteral("Sign in to the channel again and allow tavo to read its analytics"));
    connect(m_reconnect, &QPushButton::clicked, this, [this] {
        // Connects the client the link was last drawn for, from the copy `refresh` took.
        if (m_client)
            m_store.connectYouTube(*m_client);
    });
    row->addWidget(m_watched);
    row->addWidget(m_sparkline);
    row->addWidget(m_reconnect);
    row->addStretch(1);
    // A reconnected channel or another client changes the link without any change to the
    // publication, so the store's signals must trigger a refresh as well.
    connect(&store, &AppModel::workspacesChanged, this, &PublicationAnalytics::refresh);
    connect(&store, &AppModel::workspaceIdChanged, this, &PublicationAnalytics::refresh);
    refresh();
}

void PublicationAnalytics::setPublication(const Publication &publication)
{
    if (publication == m_publication)
        return;
    m_publication = publication;
    refresh();
}

void PublicationAnalytics::refresh()
{
    // May be empty when there is no current client; the link then stays hidden and its click does
    // nothing.
    m_client = m_store.workspace();
    const std::optional<ClipAnalytics> &analytics = m_publication.analytics;
    const std::optional<QString> watched = analytics && analytics->averageViewPercentage
                                               ? PublishTexts::watchedText(*analytics->averageViewPercentage)
                                               : std::nullopt;
    m_watched->setText(watched.value_or(QString()));
    m_watched->setVisible(watched.has_value());
    // Fewer than two points make no line, so the sparkline is emptied and hidden.
    const bool curve = analytics && analytics->retention.size() >= 2;
    m_sparkline->setPoints(curve ? analytics->retention : QList<double>{});
    m_sparkline->setVisible(curve);
    // Only an explicit "no" to analytics asks for the sign-in again; an unreported access shows nothing.
    const bool reconnect = !analytics && m_publication.status == u"published" && m_client &&
                           m_client->publishing && m_client->publishing->channel &&
                           m_client->publishing->channel->analytics == false;
    // A published clip with no analytics whose channel reports false gets the link. If the channel
    // reports nothing, the comparison with false fails and the link stays hidden.
    m_reconnect->setVisible(reconnect);
    // Hiding the whole row, and not just its parts, lets the owner read from it whether anything
    // is shown.
    setVisible(analytics.has_value() || reconnect);
}

} // namespace tavo
