// The button looks pages use: the brand look for their primary action, the quiet look for the secondary
// buttons beside it (usually at the small control size), and the link look of text buttons inside running
// text and tiles.
#pragma once

class QPushButton;

namespace tavo {

// Gives `button` the brand button style and nothing else.
QPushButton *prominentButton(QPushButton *button);
// Gives `button` the quiet look: a light capsule with a hairline edge and text in the primary colour.
QPushButton *quietButton(QPushButton *button);
// Gives `button` the link look: no bezel, its text alone in 12.5 medium and the accent text colour (tertiary
// while disabled), resolved when painted so it follows the window's appearance.
QPushButton *linkButton(QPushButton *button);

} // namespace tavo
