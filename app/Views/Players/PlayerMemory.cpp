#include "PlayerMemory.h"

#include <QCoreApplication>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <malloc.h>

namespace tavo::PlayerMemory {

namespace {

qint64 s_givenBack = 0;

QTimer *quiet()
{
    // Owned by the application, so it goes before the event loop it needs.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(kQuietMs);
        QObject::connect(timer, &QTimer::timeout, [] {
            // Every arena, the main one and those of the decoder threads that have ended, down to what is
            // in use.
            malloc_trim(0);
            ++s_givenBack;
        });
    }
    return timer;
}

// An empty source takes the pipeline down now, not whenever the object is finally deleted: its decoder
// threads end and free their frames at once.
void empty(QMediaPlayer *player)
{
    player->disconnect();
    player->stop();
    player->setVideoOutput(nullptr);
    player->setSource(QUrl());
}

} // namespace

void release(QMediaPlayer *player)
{
    if (!player)
        return;
    empty(player);
    delete player;
    giveBack();
}

void releaseLater(QMediaPlayer *player)
{
    if (!player)
        return;
    empty(player);
    player->deleteLater();
    giveBack();
}

void giveBack()
{
    if (QCoreApplication::instance())
        quiet()->start();
}

qint64 givenBack()
{
    return s_givenBack;
}

} // namespace tavo::PlayerMemory
