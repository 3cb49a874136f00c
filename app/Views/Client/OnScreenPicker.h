// "Who stays on screen" when the framing follows the speaker: tiles over a brand kit's `speakers` and
// `keepOn`. Names set elsewhere (a brief, an edit) show as a fifth tile until another tile replaces them.
#pragma once

#include "Views/Settings/RecordHolder.h"

#include <QWidget>

namespace tavo {

class ChoiceTile;
class ThemedLabel;
class TileRow;
class TileText;

class OnScreenPicker : public QWidget {
    Q_OBJECT
public:
    enum class Choice { automatic, main, guest, host, named };

    static Choice choice(const BrandKit &brand);
    // The fifth tile's title: the stored names as an "and" list in the current locale.
    static QString namedTitle(const BrandKit &brand);

    OnScreenPicker(BrandKitHolder &brand, bool referencesHoldOnePerson, QWidget *parent = nullptr);

    void setReferencesHoldOnePerson(bool holds);
    // The tiles in order; the fifth only while the choice is `named`.
    QList<ChoiceTile *> tiles() const;
    ThemedLabel *floorNote() const { return m_note; }

private:
    void pick(Choice choice);
    void refresh();

    BrandKitHolder &m_brand;
    bool m_holdsOnePerson;
    TileRow *m_row;
    QList<ChoiceTile *> m_fixed;
    TileText *m_autoText;
    ChoiceTile *m_named;
    TileText *m_namedText;
    ThemedLabel *m_note;
};

} // namespace tavo
