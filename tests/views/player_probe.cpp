// Plays a clip with sound for a moment the way tavo's players do, in a process set up as tavo's start sets it
// up, and says how far it got: "played <ms>", or "failed <why>" with a non-zero exit.
#include "Views/Players/MediaBackend.h"

#include <QApplication>
#include <QAudioOutput>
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
    QTimer::singleShot(1500, &app, [&] {
        out << "played " << player.position() << Qt::endl;
        QCoreApplication::exit(player.position() > 0 ? 0 : 1);
    });
    return app.exec();
}
