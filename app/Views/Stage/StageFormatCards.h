// The "Format" row of the look tab: one poster card per format, each a miniature of the format built from
// the clip's own poster, the unsaved edit's format marked. Which formats are possible follows the current
// client's brand kit at every redraw, so setting a background video frees "Over a video" at once.
#pragma once

#include "Records/Clip.h"
#include "Views/Stage/StagePosterChoice.h"

#include <QPointer>
#include <QWidget>

namespace tavo {

class AppModel;
class StageDraftBinding;

class StageFormatCards : public QWidget {
    Q_OBJECT
public:
    // The miniature of one format drawn from `poster` (none: the strip colour where the poster would be).
    static StagePosterChoice::Preview preview(const QString &id, const std::optional<QImage> &poster,
                                              const std::optional<QString> &posterPath = std::nullopt);
    // The poster blurred (radius 4) and darkened (brightness −0.25) to fill `size`, made once per poster
    // file, size and pixel ratio and kept in a cache of at most `kBackdropCacheKilobytes`.
    static QImage blurredBackdrop(const std::optional<QString> &path, const QImage &poster, QSize size,
                                  qreal devicePixelRatio);
    static constexpr int kBackdropCacheKilobytes = 4 * 1024;

    StageFormatCards(AppModel &store, const Clip &clip, StageDraftBinding *draft, QWidget *parent = nullptr);

    void setClip(const Clip &clip);
    QList<StagePosterChoice *> cards() const { return m_cards; }

private:
    void refresh();
    void choose(const QString &id);

    AppModel &m_store;
    Clip m_clip;
    QPointer<StageDraftBinding> m_draft;
    QList<StagePosterChoice *> m_cards;
    std::optional<QString> m_previewsFor; // the poster path the previews were made from
    bool m_previewsMade = false;
};

} // namespace tavo
