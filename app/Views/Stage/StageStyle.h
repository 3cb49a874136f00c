// The stage's own look, quieter than the rest of the application: colour tokens, type tokens and the eyebrow
// label style. The clip editor's stage and the cut playground share them. Every colour but `canvas` has a
// light and a dark value, chosen each time it is drawn from the window it is drawn in.
#pragma once

#include "Views/Theme.h"

#include <QColor>
#include <QFont>

class QLabel;
class QPainter;
class QRectF;
class QWidget;

namespace tavo {

namespace StageStyle {
// The window's background colour, which follows the appearance by itself.
QColor canvas(const QWidget *context);
// The palette's own colours under stage names (the same values, not copies).
inline constexpr ThemeColor paper = Palette::card;
inline constexpr ThemeColor hairline = Palette::hairline;
inline constexpr ThemeColor fill = Palette::fill;
inline constexpr ThemeColor fillStrong = Palette::fillStrong;
inline constexpr ThemeColor raised = ThemeColor::dynamic({1, 1, 1, 1}, {0.16f, 0.165f, 0.18f, 1});
// The text and glyph tones, strongest to weakest; `ghost` is also a disabled icon's.
inline constexpr ThemeColor text = ThemeColor::dynamic({0, 0, 0, 0.88f}, {1, 1, 1, 0.92f});
inline constexpr ThemeColor quiet = ThemeColor::dynamic({0, 0, 0, 0.58f}, {1, 1, 1, 0.58f});
inline constexpr ThemeColor faint = ThemeColor::dynamic({0, 0, 0, 0.40f}, {1, 1, 1, 0.36f});
inline constexpr ThemeColor ghost = ThemeColor::dynamic({0, 0, 0, 0.26f}, {1, 1, 1, 0.24f});
} // namespace StageStyle

namespace StageType {
QFont sheetTitle();   // 22, heavy, expanded
QFont sectionTitle(); // 16, semibold
QFont eyebrow();      // 11, semibold, expanded
QFont rowTitle();     // 13, semibold
QFont body();         // 13, regular
QFont caption();      // 12, regular
QFont micro();        // 11, medium, digits of equal width
} // namespace StageType

// Styles `label` as a stage eyebrow: the eyebrow type with 1.2 of letter tracking in the quiet tone.
// Callers write eyebrow texts in capitals.
void stageEyebrow(QLabel *label);
// A new plain-text eyebrow label.
QLabel *stageEyebrow(const QString &text, QWidget *parent = nullptr);

// A rounded shape's border stroked inside it: the pen runs half its width inside the edge.
void strokeInside(QPainter &p, const QRectF &rect, qreal radius, const QColor &color, qreal width);

} // namespace tavo
