// A row of small chips summing up what a `Strategy` and a `BrandKit` ask of a cut. `items` is plain code over
// the two records (the video page calls it for the options a cut ran with); the view only shows the texts.
#pragma once

#include "Records/Workspace.h"

#include <QHash>
#include <QWidget>

#include <optional>

namespace tavo {

class LeadingFlow;

class SummaryChips : public QWidget {
    Q_OBJECT
public:
    // The chip texts in order; a missing record gives none of its chips.
    static QStringList items(const std::optional<Strategy> &strategy, const std::optional<BrandKit> &brand);

    // `alignment` is kept for the embedder's layout; the chips always run from the leading edge.
    explicit SummaryChips(const QStringList &items = {}, Qt::Alignment alignment = Qt::AlignLeading,
                          QWidget *parent = nullptr);

    // Shows `items` in place: chips are kept by their text.
    void setItems(const QStringList &items);
    QStringList shownItems() const;

private:
    LeadingFlow *m_flow;
    QHash<QString, QWidget *> m_chips;
    QStringList m_items;
};

} // namespace tavo
