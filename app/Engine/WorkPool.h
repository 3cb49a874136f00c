// The threads the app's own background work runs on: decoding snapshots, reading posters, copying files,
// reading the key store.
//
// Not Qt's global pool: the raster paint engine splits large fills across that pool and the GUI thread
// waits for them, so a paint queued behind a poster's decoding or a file copy held the window until that
// work was done.
#pragma once

class QThreadPool;

namespace tavo {

QThreadPool &workPool();

} // namespace tavo
