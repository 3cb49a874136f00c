#pragma once

#include "EngineContext.h"

namespace tavo::standin {

// A fresh engine holds one client, so that the app's first run has a client to name.
void seedIfEmpty(EngineContext &context);

} // namespace tavo::standin
