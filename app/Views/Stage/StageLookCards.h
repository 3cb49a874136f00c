// The "Captions" section of the look tab: which caption look the clip has now and who chose it, then a row
// of cards to choose another: "None" and one per style of the engine's catalogue, each a live sample of the
// style on the clip's own poster in the client's highlight colour. Choosing changes only the unsaved edit.
#pragma once

#include "Records/Captions.h"
#include "Records/Clip.h"
#include "Views/Stage/StagePosterChoice.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

namespace tavo {

class AppModel;
class StageDraftBinding;

class StageLookCards : public QWidget {
    Q_OBJECT
public:
    // The look the clip has now and the colour its highlighted word was lit in for this footage.
    struct Picked {
        CaptionStyleInfo style;
        std::optional<QString> lit;
        bool operator==(const Picked &) const = default;
    };

    static std::optional<Picked> picked(const Clip &clip, const QList<CaptionStyleInfo> &catalogue);
    // Whether a person made the clip's caption decision.
    static bool byPerson(const Clip &clip);
    // The picked style first, the rest by name (code point order, no locale), equal names in catalogue order.
    static QList<CaptionStyleInfo> ordered(QList<CaptionStyleInfo> catalogue,
                                           const std::optional<QString> &pickedId);
    // "You chose …" or "tavo picked …".
    static QString title(const Picked &picked, bool byPerson);
    // The style's description, and a word on the lit colour when there is one.
    static QString note(const Picked &picked);
    // The words a card's sample shows.
    static const QStringList &sampleWords();

    StageLookCards(AppModel &store, const Clip &clip, StageDraftBinding *draft, QWidget *parent = nullptr);

    void setClip(const Clip &clip);

    // What is shown now, for the views around and tests.
    bool loading() const;
    QWidget *header() const { return m_header; }
    QLabel *headerTitle() const { return m_title; }
    QLabel *headerNote() const { return m_note; }
    QWidget *progressRow() const { return m_progress; }
    QScrollArea *cardRow() const { return m_scroll; }
    // "none" first, then the styles in card order.
    QList<StagePosterChoice *> cards() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void pick(const QString &id);
    QColor highlight() const;
    StagePosterChoice::Preview poster(const CaptionStyleInfo &style, const std::optional<QString> &lit) const;
    StagePosterChoice::Preview backdrop() const;

    AppModel &m_store;
    Clip m_clip;
    QPointer<StageDraftBinding> m_draft;
    QWidget *m_header;
    QWidget *m_headerPoster;
    QLabel *m_title;
    QLabel *m_note;
    QWidget *m_progress;
    QScrollArea *m_scroll;
    QWidget *m_row;
    StagePosterChoice *m_none;
    QList<StagePosterChoice *> m_styleCards; // in card order
    std::optional<Picked> m_picked;
};

} // namespace tavo
