// The label over a form field, in the field-label style and the secondary colour.
#pragma once

#include "ThemedLabel.h"

namespace tavo {

class FieldLabel : public ThemedLabel {
    Q_OBJECT
public:
    explicit FieldLabel(const QString &text, QWidget *parent = nullptr)
        : ThemedLabel(text, Font::fieldLabel(), Foreground::Secondary, parent)
    {
    }
};

} // namespace tavo
