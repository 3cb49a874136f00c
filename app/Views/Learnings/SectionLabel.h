// The small upper-case label that opens each section of the learnings column and the notes list, with the
// product word kept in lower case.
#pragma once

#include "Views/Kit/ThemedLabel.h"

namespace tavo {

class SectionLabel : public ThemedLabel {
    Q_OBJECT
public:
    explicit SectionLabel(const QString &text, QWidget *parent = nullptr);
};

} // namespace tavo
