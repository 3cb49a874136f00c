#include "PlayerMemory.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>

#include <malloc.h>

#include <atomic>

namespace tavo::PlayerMemory {

namespace {

std::atomic<qint64> s_givenBack = 0;
std::atomic<Qt::HANDLE> s_givenBackOn = nullptr;

// One thread of its own: a trim walks every arena and hands back hundreds of megabytes page by page, tens to
// hundreds of milliseconds that the GUI thread would not answer in. Owned by the application, whose end waits
// for a trim still running before the allocator's last users go.
QThreadPool *trimmer()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("PlayerMemory"));
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(2000);
    }
    return pool;
}

QTimer *quiet()
{
    // Owned by the application, so it goes before the event loop it needs.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(kQuietMs);
        QObject::connect(timer, &QTimer::timeout, [] {
            // A trim asked for while one runs waits for it: the second then finds what the first left.
            trimmer()->start([] {
                // Every arena, the main one and those of the decoder threads that have ended, down to what
                // is in use.
                malloc_trim(0);
                s_givenBackOn = QThread::currentThreadId();
                ++s_givenBack;
            });
        });
    }
    return timer;
}

// Holds the retired players until they are released: owned by the application, so one still retiring at the
// end goes with it.
QObject *retirement()
{
    static QPointer<QObject> holder;
    if (!holder) {
        holder = new QObject(QCoreApplication::instance());
        holder->setObjectName(QStringLiteral("PlayerMemory retirement"));
    }
    return holder;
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

void retire(QMediaPlayer *player, QVideoSink *sink)
{
    const auto goes = [](QMediaPlayer *player, QVideoSink *sink) {
        release(player);
        if (sink)
            sink->deleteLater();
    };
    if (!player || !QCoreApplication::instance()) {
        goes(player, sink);
        return;
    }
    player->disconnect();
    if (QAudioOutput *audio = player->audioOutput())
        audio->setMuted(true);
    // Pausing only asks the pipeline to pause and returns; stopping waits for it.
    player->pause();
    player->setParent(retirement());
    const QPointer<QMediaPlayer> retired = player;
    // Once, from a timer, never from within the player's own signal.
    const auto goSoon = [retired, sink, goes] {
        QTimer::singleShot(kRetireDelayMs, retirement(), [retired, sink, goes] {
            if (!retired)
                return;
            goes(retired, sink);
        });
    };
    if (player->mediaStatus() != QMediaPlayer::LoadingMedia) {
        goSoon();
        return;
    }
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, retirement(),
                     [retired, goSoon](QMediaPlayer::MediaStatus status) {
                         if (status != QMediaPlayer::LoadingMedia && retired) {
                             retired->disconnect(retirement());
                             goSoon();
                         }
                     });
    QTimer::singleShot(kRetireMs, retirement(), [retired, sink, goes] {
        if (retired)
            goes(retired, sink);
    });
}

int retiring()
{
    return int(retirement()->findChildren<QMediaPlayer *>(Qt::FindDirectChildrenOnly).size());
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

Qt::HANDLE givenBackOn()
{
    return s_givenBackOn;
}

} // namespace tavo::PlayerMemory
