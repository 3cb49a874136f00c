// A live miniature of one vertical clip as a client's brand kit would make it: the picture framed as the kit
// says, the sample headline, a caption sample in the kit's caption look at the height the engine puts
// captions, and the logo in its corner. It only draws. When the look is chosen per clip it steps through the
// looks the client's clips got, one every 1.6 seconds of the wall clock.
//
// Sizes and places of the look are pixels of a 1080 x 1920 frame, drawn scaled by width / 1080; the
// geometry and the looks to step through are plain functions, so they are tested without pixels.
#pragma once

#include "Records/Captions.h"
#include "Records/Clip.h"
#include "Records/Workspace.h"

#include <QImage>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace tavo {

class AppModel;
class CaptionStyleSample;
class RemotePicture;

class BrandPreview : public QWidget {
    Q_OBJECT
public:
    // One look to step through: a catalogue style, perhaps lit in a colour made for the clip.
    struct Look {
        CaptionStyleInfo style;
        std::optional<QString> lit;
        bool operator==(const Look &) const = default;
    };
    // The looks of the client's clips, newest clip first, the first of each (style, lit) pair, at most four;
    // without any, the first four catalogue styles unlit.
    static QList<Look> cycle(const QList<Clip> &clips, const QList<CaptionStyleInfo> &styles);
    // Which look shows at a wall-clock time in milliseconds since the Unix epoch: whole 1.6-second steps
    // since 1 January 2001, modulo the count (0 for no looks).
    static qsizetype lookIndex(qint64 msSinceEpoch, qsizetype count);
    // Milliseconds from `msSinceEpoch` to the next step, 1 to 1600.
    static qint64 msToNextStep(qint64 msSinceEpoch);

    // Where the layers go, in points of a preview `width` wide.
    static QPointF headlineCentre(const BrandKit &brand, qreal width);
    // The vertical centre of an older look, in frame pixels: 1480 at the bottom, else 1374 in the whole
    // picture and 1210 in a filled frame.
    static qreal olderCaptionY(const BrandKit &brand);
    // The logo's frame for a picture of `imageSize`.
    static QRectF logoFrame(const LogoOptions &logo, const QSize &imageSize, qreal width);

    // An older look's sample: its words (upper-cased when asked) and the highlighted one (-1 for none).
    struct OlderLook {
        QStringList words;
        int highlighted = -1;
        bool boxed = false;
        bool operator==(const OlderLook &) const = default;
    };
    static OlderLook olderLook(const QString &style, bool upper);

    enum class Caption { none, built, older };

    BrandPreview(AppModel &store, qreal width, QWidget *parent = nullptr);
    ~BrandPreview() override;

    void setBrand(const BrandKit &brand);
    void setFrame(const std::optional<QUrl> &frame);
    // The wall clock, in milliseconds since the Unix epoch; replaceable for tests.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

    qreal previewWidth() const { return m_width; }
    // Draws the miniature `width` wide from now on: a pane short of room shows it smaller.
    void setPreviewWidth(qreal width);
    qreal previewHeight() const { return m_width * 16 / 9; }
    // What is drawn now, for tests and screen readers.
    Caption caption() const { return m_caption; }
    // The built look shown (per clip or pinned).
    std::optional<Look> shownLook() const { return m_shown; }
    // The centre of the caption layer, in the preview's points.
    std::optional<QPointF> captionCentre() const;
    QString olderStyle() const { return m_olderStyle; }
    std::optional<QRectF> logoRect() const;
    bool showsStill() const;
    CaptionStyleSample *sample() const { return m_sample; }
    QTimer *stepTimer() { return &m_step; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Stage;
    class Overlay;
    friend class Stage;
    friend class Overlay;

    void refresh();
    void refreshCaption();
    void readLogo();
    void aimStep();
    QImage backdrop(const QSize &size);

    AppModel &m_store;
    qreal m_width;
    BrandKit m_brand;
    std::optional<QUrl> m_frame;
    Clock m_clock;
    Stage *m_stage;
    Overlay *m_overlay;
    CaptionStyleSample *m_sample;
    RemotePicture *m_picture;
    QTimer m_step;

    Caption m_caption = Caption::none;
    std::optional<Look> m_shown;
    QString m_olderStyle;
    QString m_olderFrom;
    qreal m_olderBlend = 1;
    QVariantAnimation *m_olderFade;
    QImage m_logo;

    // The backdrop, made once per picture, size and framing.
    QImage m_backdrop;
    qint64 m_backdropPicture = -1;
    QSize m_backdropSize;
    bool m_backdropFit = false;
};

} // namespace tavo
