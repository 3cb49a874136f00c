// How a wide talking-head video is framed in the vertical clip, and the headline written on it: tiles over a
// brand kit's `layout` and `hook`, with "Who stays on screen" while the speaker is followed. It reads the
// engine settings from the store (whether the vision helper was found) and writes only through the holder.
#pragma once

#include "RecordHolder.h"
#include "Records/Settings.h"

#include <QWidget>

#include <optional>

namespace tavo {

class AppModel;
class ChoiceTile;
class OnScreenPicker;
class ThemedLabel;
class TileRow;
class TileText;

// The small drawing on a layout tile: the speaker filling the frame, or the whole picture in a band.
class FramingSketch : public QWidget {
    Q_OBJECT
public:
    explicit FramingSketch(bool fill, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {34, 60}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_fill;
};

class FramingPicker : public QWidget {
    Q_OBJECT
public:
    // The note under the layout tiles. Settings not loaded yet, or no word on the vision helper, count as
    // the helper being there.
    static QString layoutNote(const QString &layout, const std::optional<EngineSettings> &settings);
    // "First N seconds" of the "At the start" tile: the length cut to whole seconds, 4 when it is 0 or less.
    static QString startDetail(const HookOptions &hook);

    FramingPicker(AppModel &store, BrandKitHolder &brand, bool referencesHoldOnePerson, QWidget *parent = nullptr);

    QList<ChoiceTile *> layoutTiles() const;
    QList<ChoiceTile *> headlineTiles() const;
    ThemedLabel *layoutNoteLabel() const { return m_layoutNote; }
    ThemedLabel *headlineNoteLabel() const { return m_headlineNote; }
    OnScreenPicker *onScreen() const { return m_onScreen; }
    void setReferencesHoldOnePerson(bool holds);

private:
    void refresh();

    AppModel &m_store;
    BrandKitHolder &m_brand;
    TileRow *m_layoutRow;
    TileRow *m_headlineRow;
    TileText *m_startText;
    ThemedLabel *m_layoutNote;
    ThemedLabel *m_headlineNote;
    OnScreenPicker *m_onScreen;
};

} // namespace tavo
