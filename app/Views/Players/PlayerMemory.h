// What a media player leaves behind when it goes, and who gives it back.
//
// A playing pipeline decodes on threads of its own, and the allocator gives each of those threads an arena of
// its own: the frames, buffers and decoder state of a player live there. When the player goes its threads
// end, but the allocator keeps what they freed in their arenas for threads that will never come back, so a
// session that opens one player after another grows by most of a player's size each time. The players release
// through here: the pipeline stops at once (its threads end and free what they held), and once a burst of
// releases is over the freed memory is handed back to the system.
#pragma once

#include <QtGlobal>
#include <qnamespace.h>

class QMediaPlayer;
class QVideoSink;

namespace tavo::PlayerMemory {

// Stops `player` at once (its pipeline ends, with its threads and buffers; it sends no further signal),
// detaches its picture, deletes it and asks for the memory to be given back. Nothing for none.
void release(QMediaPlayer *player);
// The same, but the emptied player object is deleted once control is back in the event loop: for a player
// whose own signal may be running.
void releaseLater(QMediaPlayer *player);

// For an owner that goes while its player may still be opening its file: a pipeline that is still coming up
// cannot be stopped before it is up, and stopping it then holds the GUI thread until it is (a few hundred
// milliseconds for the first file a session opens). The player is paused and muted at once, sends its owner
// no further signal and is no longer the owner's child; once its file is open (or after `kRetireMs` at most)
// it is released as above, `kRetireDelayMs` later, on a timer of its own. `sink`, the sink its pictures go
// to, is handed over by the owner and deleted after the player: taking the sink away first would make a
// paused pipeline wait for a picture it can no longer give, and the stop wait with it. Nothing for no player.
void retire(QMediaPlayer *player, QVideoSink *sink);
inline constexpr int kRetireMs = 3000;
// From a retired player's file being open until it is released.
inline constexpr int kRetireDelayMs = 100;
// Players retired and not yet released; for tests.
int retiring();

// Asks for the memory that released players freed to go back to the system, after `kQuietMs` without a
// further release or request (a page of players going at once gives back once), on a thread of its own.
void giveBack();
inline constexpr int kQuietMs = 750;

// How many times memory was given back, and the thread that gave it back last; for tests.
qint64 givenBack();
Qt::HANDLE givenBackOn();

} // namespace tavo::PlayerMemory
