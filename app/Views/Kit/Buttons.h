// The two button looks pages use: the brand look for their primary action and the quiet look for the
// secondary buttons beside it (usually at the small control size).
#pragma once

class QPushButton;

namespace tavo {

// Gives `button` the brand button style and nothing else.
QPushButton *prominentButton(QPushButton *button);
// Gives `button` the quiet look: a light capsule with a hairline edge and text in the primary colour.
QPushButton *quietButton(QPushButton *button);

} // namespace tavo
