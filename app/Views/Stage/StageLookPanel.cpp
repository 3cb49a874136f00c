/*
 * Builds a scrolling column of three titled sections and keeps them all on one clip. The
 * constructor gives the same clip and draft binding to the headline, format and caption pickers,
 * and setClip passes a changed clip on to all three. The format notice is worked out here instead:
 * refreshNotice derives it from the stored clip and the current workspace's brand, so it runs
 * again when either changes.
 */
#include "StageLookPanel.h"

#include "StageCapability.h"
#include "StageControls.h"
#include "StageFormatCards.h"
#include "StageHeadlinePicker.h"
#include "StageLookCards.h"
#include "StageStyle.h"
#include "Store/AppModel.h"
#include "Views/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavo {

StageLookPanel::StageLookPanel(AppModel &store, const Clip &clip, StageDraftBinding *draft, QWidget *parent)
    : QScrollArea(parent), m_store(store), m_clip(clip)
{
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width but does not shrink below its own minimum, which is
    // what brings up the sideways scroll.
    setWidgetResizable(true);
    // The format row does not wrap: a column narrower than its five cards scrolls sideways rather than
    // cutting the last ones off.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(32);

    m_headline = new StageHeadlinePicker(clip, draft);
    layout->addWidget(
        section(QStringLiteral("Headline"), QStringLiteral("Over the opening seconds"), m_headline));

    auto *format = new QWidget;
    auto *formatLayout = new QVBoxLayout(format);
    formatLayout->setContentsMargins(0, 0, 0, 0);
    formatLayout->setSpacing(12);
    m_notice = new StageNotice(QString(), QStringLiteral("exclamationmark.circle"), Palette::mark, format);
    m_formats = new StageFormatCards(store, clip, draft, format);
    formatLayout->addWidget(m_notice);
    formatLayout->addWidget(m_formats);
    layout->addWidget(section(QStringLiteral("Format"), QStringLiteral("Where the picture sits"), format));

    m_looks = new StageLookCards(store, clip, draft);
    layout->addWidget(
        section(QStringLiteral("Captions"), QStringLiteral("How the words look on screen"), m_looks));
    layout->addStretch(1);
    // Handed over once the layout is in place, as QScrollArea requires; from here the scroll area
    // owns the content.
    setWidget(content);

    connect(&store, &AppModel::workspacesChanged, this, &StageLookPanel::refreshNotice);
    connect(&store, &AppModel::workspaceIdChanged, this, &StageLookPanel::refreshNotice);
    // The signals tell only of later changes, so the first state is worked out here.
    refreshNotice();
}

void StageLookPanel::setClip(const Clip &clip)
{
    if (clip == m_clip)
        return;
    // Stored before refreshNotice runs, since that reads m_clip.
    m_clip = clip;
    m_headline->setClip(clip);
    m_formats->setClip(clip);
    m_looks->setClip(clip);
    refreshNotice();
}

// Adding the content to the layout gives it its parent, so callers may pass a widget without one.
// The title label is appended on each call, so m_titles keeps the order of the calls.
QWidget *StageLookPanel::section(const QString &title, const QString &note, QWidget *content)
{
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel *eyebrow = stageEyebrow(title.toUpper());
    auto *noteLabel = new ThemedLabel(note, StageType::caption(), StageStyle::faint);
    // Both texts on one baseline: labels are aligned at their bottoms, the one whose font reaches less far
    // below the baseline lifted by the difference.
    const qreal eyebrowDescent = QFontMetricsF(eyebrow->font()).descent();
    const qreal noteDescent = QFontMetricsF(noteLabel->font()).descent();
    // Descents of 3.2 and 4.0 give a lift of 1, put under the eyebrow as the shallower of the two.
    const int lift = qRound(qAbs(eyebrowDescent - noteDescent));
    (eyebrowDescent < noteDescent ? static_cast<QLabel *>(eyebrow) : static_cast<QLabel *>(noteLabel))
        ->setContentsMargins(0, 0, 0, lift);
    header->addWidget(eyebrow, 0, Qt::AlignBottom);
    header->addWidget(noteLabel, 0, Qt::AlignBottom);
    header->addStretch(1);
    layout->addLayout(header);
    layout->addWidget(content);
    m_titles.append(eyebrow);
    return section;
}

void StageLookPanel::refreshNotice()
{
    const std::optional<Workspace> client = m_store.workspace();
    // Without a current workspace the check gets no brand at all, not an empty one.
    const std::optional<QString> lapsed =
        Capability::lapsed(m_clip, client ? std::optional<BrandKit>(client->brand) : std::nullopt);
    if (lapsed)
        m_notice->label()->setText(*lapsed);
    m_notice->setVisible(lapsed.has_value());
}

} // namespace tavo
