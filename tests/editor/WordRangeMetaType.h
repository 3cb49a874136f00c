// A word range that may be missing, as a column of Qt Test's data tables. Declared here once: the editor's
// tests compile together, and a type's meta-type declaration may appear only once in a unit.
#pragma once

#include "Views/Stage/StageDraft.h"

#include <QMetaType>

#include <optional>

Q_DECLARE_METATYPE(std::optional<tavo::WordRange>)
