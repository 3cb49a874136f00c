// Plays a second of a clip with sound the way tavo's players do, in a process set up as tavo's start sets it
// up, and says how far it got: "played <ms>", or "failed <why>" with a non-zero exit.
#include "Views/Players/MediaBackend.h"

#include <QApplication>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>

int main(int argc, char *argv[])
{
    tavo::MediaBackend::beforeTheApplication();
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: tavo-player-probe CLIP\n";
        return 2;
    }
    QMediaPlayer player;
    QAudioOutput sound;
    QVideoSink frames;
    player.setAudioOutput(&sound);
    player.setVideoSink(&frames);
    QTextStream out(stdout);
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &app, [&] {
        out << "failed " << player.errorString() << Qt::endl;
        QCoreApplication::exit(1);
    });
    player.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    player.play();
    // Until a second of it has played: how long the media framework takes to start depends on how busy the
    // machine is (a loaded one has taken more than a second and a half), the playing once it has started
    // does not.
    QElapsedTimer waited;
    waited.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        const bool played = player.position() >= 1000;
        if (!played && waited.elapsed() < 60000)
            return;
        watch.stop();
        out << "played " << player.position() << Qt::endl;
        QCoreApplication::exit(played ? 0 : 1);
    });
    watch.start(50);
    return app.exec();
}
