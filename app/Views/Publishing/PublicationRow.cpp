/*
 * Builds a stat card and a publication row, each wrapped in a Surface card. The row's constructor
 * creates the widgets for every state once, and refresh() then decides from the stored record and
 * rank which of them show. New data enters through setPublication, which stores it and calls
 * refresh(); a RelativeClock callback rewrites just the detail line in between. Button clicks pass
 * the stored record to the store and leave the row as it is. The text getters read back what the
 * widgets show, not the record.
 */
#include "PublicationRow.h"

#include "Views/Kit/RelativeClock.h"

#include "AppModel.h"
#include "Common/LocaleFormat.h"
#include "Common/WebLink.h"
#include "PublishTexts.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/RankBadge.h"
#include "Views/Kit/Surface.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace tavo {

StatTile::StatTile(const QString &label, const QString &value, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);
    // Tabular digits are all equally wide, so a changing figure doesn't jitter.
    m_value = new ThemedLabel(value, Font::withTabularDigits(Font::system(26, QFont::Bold)),
                              Foreground::Primary, content);
    m_label = new ThemedLabel(label, Font::system(12), Foreground::Secondary, content);
    column->addWidget(m_value);
    column->addWidget(m_label);
    outer->addWidget(Surface::card(content, 12));
    setAccessibleName(label);
}

void StatTile::setValue(const QString &value)
{
    if (m_value->text() != value)
        m_value->setText(value);
}

QString StatTile::label() const
{
    return m_label->text();
}

QString StatTile::value() const
{
    return m_value->text();
}

PublicationRow::PublicationRow(AppModel &store, const Publication &publication, std::optional<qint64> rank,
                               QWidget *parent)
    : QWidget(parent), m_store(store), m_publication(publication), m_rankValue(rank)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    outer->addWidget(Surface::card(content, 12));

    // The 1 is a placeholder for a row without a rank: refresh() hides the badge then, and sets
    // the real rank otherwise.
    m_rank = new RankBadge(rank.value_or(1), content);
    m_symbolFrame = new QWidget(content);
    // The fixed width keeps titles aligned whichever symbol shows: 16 margin + 20 frame + 12
    // spacing puts the title 48 pixels into the content.
    m_symbolFrame->setFixedWidth(20);
    auto *frame = new QHBoxLayout(m_symbolFrame);
    frame->setContentsMargins(0, 0, 0, 0);
    m_symbol = new SymbolView(QString(), 15, Foreground::Primary, m_symbolFrame);
    m_symbol->setWeight(QFont::Medium);
    frame->addWidget(m_symbol, 0, Qt::AlignCenter);
    row->addWidget(m_rank, 0, Qt::AlignVCenter);
    row->addWidget(m_symbolFrame, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title =
        new ClampedLabel(QString(), Font::system(13.5, QFont::DemiBold), Foreground::Primary, 1, content);
    m_detail = new ClampedLabel(QString(), Font::system(12), Foreground::Secondary, 2, content);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    // The stretch gives the texts all spare width, which pushes the trailing widgets to the right
    // edge.
    row->addLayout(texts, 1);
    row->addSpacing(8);

    m_views = new ThemedLabel(QString(), Font::withTabularDigits(Font::system(13.5, QFont::DemiBold)),
                              Foreground::Primary, content);
    m_reactions =
        new ThemedLabel(QString(), Font::withTabularDigits(Font::system(12)), Foreground::Secondary, content);
    m_open = new QToolButton(content);
    m_open->setAutoRaise(true);
    m_open->setIcon(Icons::icon(u"arrow.up.right", Foreground::Secondary));
    m_open->setToolTip(QStringLiteral("Open on YouTube"));
    m_open->setAccessibleName(QStringLiteral("Open on YouTube"));
    // The record is read at the moment of the click, so after an update the button opens the
    // current address, and one that is absent or not a web link opens nothing.
    connect(m_open, &QToolButton::clicked, this, [this] {
        if (m_publication.url && WebLink::isWebLink(*m_publication.url))
            m_store.openInBrowser(QUrl(*m_publication.url));
    });
    m_progress = new QProgressBar(content);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(90, 6);
    m_cancel = quietButton(new QPushButton(QStringLiteral("Cancel"), content));
    // Inside a dialog a push button is auto-default, and Enter could press it; this turns that
    // off.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_store.cancel(m_publication); });
    m_retry = quietButton(new QPushButton(QStringLiteral("Try Again"), content));
    m_retry->setAutoDefault(false);
    connect(m_retry, &QPushButton::clicked, this, [this] { m_store.retry(m_publication); });
    m_dismiss = new QToolButton(content);
    m_dismiss->setAutoRaise(true);
    m_dismiss->setIcon(Icons::icon(u"xmark", Foreground::Secondary));
    m_dismiss->setToolTip(QStringLiteral("Remove this from the list"));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    // The same request as Cancel: the row goes when the engine's next snapshot no longer lists it.
    connect(m_dismiss, &QToolButton::clicked, this, [this] { m_store.cancel(m_publication); });
    // All seven share the row in this order. A hidden widget takes no room in a box layout, so
    // each state closes up around its own.
    for (QWidget *w : std::initializer_list<QWidget *>{m_views, m_reactions, m_open, m_progress, m_cancel,
                                                       m_retry, m_dismiss})
        row->addWidget(w, 0, Qt::AlignVCenter);
    setControlSize(m_cancel, ControlSize::Small);
    setControlSize(m_retry, ControlSize::Small);
    // The detail has to be recomputed here too, because setPublication returns early for an
    // unchanged record and would leave the old wording standing.
    RelativeClock::follow(this, [this] {
        const QString detail = PublishTexts::Perf::rowDetail(m_publication);
        if (m_detail->text() != detail)
            m_detail->setText(detail);
    });
    // Must stay last: refresh() uses the widget pointers set above without checking them.
    refresh();
}

void PublicationRow::setPublication(const Publication &publication, std::optional<qint64> rank)
{
    // The rank is compared as well, since a clip can move from 3 to 2 while its record stays
    // equal.
    if (publication == m_publication && rank == m_rankValue)
        return;
    m_publication = publication;
    m_rankValue = rank;
    refresh();
}

void PublicationRow::refresh()
{
    const Publication &p = m_publication;
    m_rank->setVisible(m_rankValue.has_value());
    if (m_rankValue)
        m_rank->setRank(*m_rankValue);
    // Badge and symbol exclude each other: a ranked row shows its number, any other its status
    // symbol.
    m_symbolFrame->setVisible(!m_rankValue);
    const bool failed = p.status == u"failed";
    // The clock is the fallback, so it stands for scheduled and also for any status not named
    // here.
    m_symbol->setSymbol(failed                     ? QStringLiteral("exclamationmark.triangle")
                        : p.status == u"uploading" ? QStringLiteral("arrow.up.circle")
                                                   : QStringLiteral("clock"));
    m_symbol->setForeground(Foreground(failed ? Palette::stop : Palette::wait));
    if (m_title->text() != p.title)
        m_title->setText(p.title);
    const QString detail = PublishTexts::Perf::rowDetail(p);
    if (m_detail->text() != detail)
        m_detail->setText(detail);
    m_detail->setForeground(failed ? Foreground(Palette::stop) : Foreground(Foreground::Secondary));

    const bool published = p.status == u"published";
    const bool uploading = p.status == u"uploading";
    const bool scheduled = p.status == u"scheduled";
    // Every status outside the three lands here, not just "failed", and gets Try Again and
    // Dismiss.
    const bool other = !published && !uploading && !scheduled;
    m_views->setText(Count::compact(p.views) + QStringLiteral(" views"));
    m_reactions->setText(PublishTexts::Perf::rowReactions(p));
    m_views->setVisible(published);
    m_reactions->setVisible(published);
    m_open->setVisible(published && p.url && WebLink::isWebLink(*p.url));
    // Clamped while still 64-bit, so the narrowing to int can't overflow, and because QProgressBar
    // ignores a value outside its range: 120 shows as 100, -5 as 0.
    m_progress->setValue(int(std::clamp<qint64>(p.progress, 0, 100)));
    m_progress->setVisible(uploading);
    // An upload under way shows its bar and no button.
    m_cancel->setVisible(scheduled);
    m_retry->setVisible(other);
    m_dismiss->setVisible(other);
}

QString PublicationRow::titleText() const
{
    return m_title->text();
}

QString PublicationRow::detailText() const
{
    return m_detail->text();
}

QStringList PublicationRow::trailingTexts() const
{
    QStringList texts;
    for (const ThemedLabel *label : {m_views, m_reactions}) {
        // isHidden() reflects the setVisible calls in refresh(), whereas isVisible() would be
        // false for both labels until the window itself is shown. Unless the record is published,
        // the list comes back empty.
        if (!label->isHidden())
            texts.append(label->text());
    }
    return texts;
}

QString PublicationRow::statusSymbol() const
{
    // refresh() sets a symbol even on a ranked row, so the frame is asked first and a ranked row
    // yields an empty string.
    return m_symbolFrame->isHidden() ? QString() : m_symbol->symbol();
}

} // namespace tavo
