// A lift, the factor of a result against what is typical (1.0), as a small coloured figure: "1.3×" in the
// success colour from 1.15 on, in the failure colour up to 0.85, "–" when there is none.
#pragma once

#include "Views/Kit/ThemedLabel.h"

#include <optional>

namespace tavo {

class LiftLabel : public ThemedLabel {
    Q_OBJECT
public:
    LiftLabel(std::optional<double> lift, qreal size, QWidget *parent = nullptr);

    std::optional<double> lift() const { return m_lift; }
    void setLift(std::optional<double> lift);

private:
    std::optional<double> m_lift;
};

} // namespace tavo
