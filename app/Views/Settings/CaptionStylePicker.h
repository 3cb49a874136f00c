// The per-client editor of the caption look over a `BrandKit`'s captions: leave the style to the engine per
// clip, pin one built style for every clip, or burn in none; below the choice the looks the engine has made
// for this client or the catalogue of built styles, and the client's highlight colour. It writes through
// the holder and never saves. Its rules are plain functions of the brand kit and the store's values, so the
// summary chips, the "More options" editor and the client page read the same caption mode.
#pragma once

#include "RecordHolder.h"
#include "Records/Captions.h"
#include "Records/Clip.h"
#include "Records/Learning.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QPushButton;
class QStackedWidget;

namespace tavo {

class AdaptiveGridLayout;
class AppModel;
class ChoiceTile;
class ThemedLabel;
class TileText;

class CaptionStylePicker : public QWidget {
    Q_OBJECT
public:
    enum class Mode { perClip, pinned, olderLook, noCaptions };

    // A look the engine made for the client's clips: a base style, perhaps lit in a colour of its own.
    struct MadeLook {
        QString key; // the base style's id, "|", the lit colour text or nothing
        CaptionStyleInfo style;
        std::optional<QString> lit;
        qint64 clips = 0;
        std::optional<Posterior> result;
        bool operator==(const MadeLook &) const = default;
    };

    // The style values that leave the style to the engine: "word_level" and "mix".
    static const QStringList &unsetStyles();
    static const QStringList &swatches();
    // Captions off: noCaptions; a non-empty style id: pinned; an unset style: perClip; else olderLook.
    static Mode mode(const BrandKit &brand);

    // The middle tile's note.
    static QString pinnedNote(const BrandKit &brand, const QList<CaptionStyleInfo> &styles);
    // The catalogue with the pinned style first, then by name in code-point order (stable).
    static QList<CaptionStyleInfo> pinnedFirst(const QList<CaptionStyleInfo> &styles, const BrandKit &brand);
    // The explanation over the catalogue, none for a pinned style the catalogue lacks.
    static std::optional<QString> catalogueExplanation(const BrandKit &brand, const QList<CaptionStyleInfo> &styles);
    // The looks of the client's clips, most clips first (newer first among equals), at most eight.
    static QList<MadeLook> madeLooks(const QList<Clip> &clips, const std::optional<LearningReport> &report,
                                     const QString &clientId, const QList<CaptionStyleInfo> &styles);
    static QString madeDetail(const MadeLook &look);
    // The style "One look for every clip" pins when the client is on no single look: the learned best, the
    // look made most, "simple_lime" or the first style; "simple_lime" when none is in the catalogue.
    static QString pinChoice(const QList<Clip> &clips, const std::optional<LearningReport> &report,
                             const std::optional<QString> &clientId, const QList<CaptionStyleInfo> &styles);

    CaptionStylePicker(AppModel &store, BrandKitHolder &brand, QWidget *parent = nullptr);

    QList<ChoiceTile *> modeTiles() const { return m_modeTiles; }
    // The catalogue tiles in their shown order, by style id.
    QStringList catalogueOrder() const { return m_catalogueIds; }
    ChoiceTile *catalogueTile(const QString &id) const { return m_catalogueTiles.value(id); }
    // The scrolling list the catalogue tiles sit in.
    QWidget *catalogueList() const { return m_scroll; }
    QStringList madeKeys() const { return m_madeKeys; }
    QPushButton *pinButton(const QString &key) const { return m_pinButtons.value(key); }
    QList<QPushButton *> swatchButtons() const { return m_swatches; }
    QPushButton *colourWell() const { return m_well; }
    ThemedLabel *explanationLabel() const { return m_explanation; }
    ThemedLabel *emptyLooksLabel() const { return m_emptyLooks; }
    QWidget *readingRow() const { return m_reading; }

    void leaveToTavo();
    void pin(const QString &id);
    void pinSomething();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    // The catalogue list as tall as its rows at its width, up to the height past which it scrolls.
    void fitCatalogueHeight();
    void refreshCatalogue(const BrandKit &brand);
    void refreshMade(const BrandKit &brand);
    void refreshHighlight(const BrandKit &brand);
    void chooseColour();

    AppModel &m_store;
    BrandKitHolder &m_brand;
    QList<ChoiceTile *> m_modeTiles;
    QList<TileText *> m_modeTexts;

    QWidget *m_made;
    ThemedLabel *m_madeIntro;
    QWidget *m_madeGrid;
    AdaptiveGridLayout *m_madeLayout;
    ThemedLabel *m_emptyLooks;
    QStringList m_madeKeys;
    QList<MadeLook> m_shownLooks;
    QString m_madeHighlight;
    QHash<QString, QPushButton *> m_pinButtons;

    QWidget *m_catalogue;
    ThemedLabel *m_explanation;
    QWidget *m_reading;
    QWidget *m_scroll;
    AdaptiveGridLayout *m_catalogueLayout;
    QStringList m_catalogueIds;
    QString m_catalogueHighlight;
    QHash<QString, ChoiceTile *> m_catalogueTiles;

    QWidget *m_highlight;
    QList<QPushButton *> m_swatches;
    QPushButton *m_well;
    ThemedLabel *m_highlightNote;
};

} // namespace tavo
