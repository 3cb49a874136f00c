// The cut playground until it is built: the sheet names the video it was opened for, says the cut is still to
// come, and already holds the clip amount, topic and "More options" editors on copies of the current
// client's strategy and brand kit. The copies live with the sheet; nothing is saved or sent.
#pragma once

#include "PlaceholderSheet.h"
#include "Views/Settings/RecordHolder.h"

namespace tavo {

class AppModel;
class ClipAmountPicker;
class MoreOptions;
class TopicFields;

class PlaygroundPlaceholderSheet : public PlaceholderSheet {
    Q_OBJECT
public:
    PlaygroundPlaceholderSheet(AppModel &store, const QString &subject, QWidget *parent);

    StrategyHolder &strategy() { return m_strategy; }
    BrandKitHolder &brand() { return m_brand; }
    ClipAmountPicker *amountPicker() const { return m_amount; }
    TopicFields *topicFields() const { return m_topics; }
    MoreOptions *moreOptions() const { return m_more; }

private:
    StrategyHolder m_strategy;
    BrandKitHolder m_brand;
    ClipAmountPicker *m_amount;
    TopicFields *m_topics;
    MoreOptions *m_more;
};

} // namespace tavo
