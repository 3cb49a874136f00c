// A live miniature of a caption style: two or three sample words in the style's font, case, colours,
// outline, box and active-word highlight, sized to fit the width of the frame they are drawn for (style sizes
// are pixels of a frame 1080 wide). `CaptionStyleTileFace` shows one on a dark gradient as a picker's tile.
// `CaptionFonts` registers the font files the catalogue names, once per file per process.
#pragma once

#include "Records/Captions.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

namespace tavo {

namespace CaptionFonts {
// The face a font file holds: its family and style name ("Inter", "Black").
struct Face {
    QString family;
    QString styleName;
    bool operator==(const Face &) const = default;
};
// Registers the style's font file for this process on first use and answers its face; none when the style
// names no file or nothing could be read from it (such a file is not tried again).
std::optional<Face> face(const CaptionStyleInfo::FontInfo &font);
// The face's family, as the sample uses it.
std::optional<QString> name(const CaptionStyleInfo::FontInfo &font);
} // namespace CaptionFonts

class CaptionStyleSample : public QWidget {
    Q_OBJECT
public:
    // The sample words shown: the last of `style.words` (3 when empty) held to 1..3 of them, in the style's
    // letter case.
    static QStringList shownWords(const CaptionStyleInfo &style, const QStringList &words);
    // The highlighted word: the second of two or three, the only one of one, none of none.
    static int activeIndex(int shown);
    // The weight of the interface font standing in for a style without a font file.
    static QFont::Weight weight(qint64 cssWeight);
    // The font words are measured (at `pixelSize`) and drawn in.
    static QFont font(const CaptionStyleInfo &style, qreal pixelSize);
    // The size at which the shown words fill 94 % of `width`, no larger than the style's capped size and
    // never under 6.
    static qreal fittedSize(const CaptionStyleInfo &style, const QStringList &shown, qreal width);
    // A colour reference of the style: "brand", "brand_ink", "#RRGGBB", anything else white.
    static QColor colour(const QString &reference, const QColor &highlight);
    // The colour of the highlighted word.
    static QColor litColour(const CaptionStyleInfo &style, const QColor &highlight, const std::optional<QString> &lit);

    CaptionStyleSample(const CaptionStyleInfo &style, const QColor &highlight, const std::optional<QString> &lit,
                       qreal width, const QStringList &words, QWidget *parent = nullptr);

    void setStyle(const CaptionStyleInfo &style, const QColor &highlight, const std::optional<QString> &lit);
    void setFrameWidth(qreal width);
    qreal currentSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CaptionStyleInfo m_style;
    QColor m_highlight;
    std::optional<QString> m_lit;
    qreal m_width;
    QStringList m_words;
};

class CaptionStyleTileFace : public QWidget {
    Q_OBJECT
public:
    static const QStringList &sampleWords();

    CaptionStyleTileFace(const CaptionStyleInfo &style, const QColor &highlight, const std::optional<QString> &lit,
                         qreal height, QWidget *parent = nullptr);

    void setStyle(const CaptionStyleInfo &style, const QColor &highlight, const std::optional<QString> &lit);
    CaptionStyleSample *sample() const { return m_sample; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CaptionStyleSample *m_sample;
    qreal m_height;
};

} // namespace tavo
