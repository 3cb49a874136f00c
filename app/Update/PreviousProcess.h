// A tavo started by an update waits for the one it replaces to end before it claims the single instance.
#pragma once

namespace tavo::update {

// When this process was started by an update, waits up to `timeoutMs` for the process it replaces to end;
// the variable naming it is removed so children do not inherit it. Whether that process has ended (true
// when there was none).
bool waitForPreviousProcess(int timeoutMs = 30000);

} // namespace tavo::update
