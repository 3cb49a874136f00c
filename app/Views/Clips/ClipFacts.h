// A column of facts and warnings about one clip: why the moment was chosen, its subject, a format that is
// no longer possible, the client's verdict, its publication and a failed re-render of a clip that still
// plays its earlier file. It follows the store's clients, so a change of the brand kit shows at once.
#pragma once

#include "ClipTexts.h"
#include "Records/Clip.h"

#include <QWidget>

class QVBoxLayout;

namespace tavo {

class AppModel;

class ClipFacts : public QWidget {
    Q_OBJECT
public:
    ClipFacts(AppModel &store, const Clip &clip, QWidget *parent = nullptr);
    void setClip(const Clip &clip);
    const QList<ClipTexts::Fact> &shownFacts() const { return m_facts; }
    // Where the publication block goes. Empty until the publishing views fill it.
    QWidget *publicationSlot() const { return m_publicationSlot; }

private:
    void refresh();

    AppModel &m_store;
    Clip m_clip;
    QList<ClipTexts::Fact> m_facts;
    SharedOptional<ClipReasoning> m_reasoning;
    QVBoxLayout *m_column;
    QWidget *m_publicationSlot = nullptr;
};

} // namespace tavo
