// A tavo started by an update waits for the one it replaces to end before it claims the single instance.
#pragma once

namespace tavo::update {

// When this process was started by an update, waits for the process it replaces to end, however long that
// takes: its quit may first ask whether to lose what waits for the engine, and that question stays open
// until the user answers it. Handed over to while it still runs, the reopen would end with it and leave no
// tavo. The variable naming it is removed so children do not inherit it.
void waitForPreviousProcess();

} // namespace tavo::update
