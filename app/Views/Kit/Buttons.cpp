#include "Buttons.h"

#include "Views/BrandButtonStyle.h"

#include <QPushButton>

namespace tavo {

QPushButton *prominentButton(QPushButton *button)
{
    if (button)
        button->setStyle(BrandButtonStyle::instance());
    return button;
}

QPushButton *quietButton(QPushButton *button)
{
    if (button)
        button->setStyle(QuietButtonStyle::instance());
    return button;
}

} // namespace tavo
