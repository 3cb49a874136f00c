// The stand-in engine when its disk or its files let it down: a disk that fills during a cut, a library it
// may not write, a store file that is empty, not a database, damaged or unreadable, a disk without room or
// mounted read-only at start, and a job that takes the engine down again and again. The engine serves on,
// a failed cut says why in the system's words and keeps the clips there were, a store it cannot trust is
// refused and left as it is, a full or read-only disk is said as one, and no job starts for ever.
#include "Harness.h"

#include "../support/MountedDisk.h"
#include "../support/SmallDisk.h"
#include "../support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QStandardPaths>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace standintest;

namespace standinfaults {

QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// The video and poster files of the clips.
QStringList filesOf(const QHash<QString, QJsonObject> &clips)
{
    QStringList files;
    for (const QJsonObject &clip : clips)
        files << text(clip, "path") << text(clip, "poster_path");
    files.sort();
    return files;
}

// Three clips of a second each.
QJsonObject threeShortClips()
{
    return {{QStringLiteral("brief"), QString()},
            {QStringLiteral("focus"), QJsonArray()},
            {QStringLiteral("focus_mode"), QStringLiteral("prefer")},
            {QStringLiteral("avoid"), QJsonArray()},
            {QStringLiteral("angle"), QString()},
            {QStringLiteral("max_clips"), 3},
            {QStringLiteral("min_s"), 1},
            {QStringLiteral("max_s"), 1}};
}

QString addVideo(const Engine &engine, const QString &path)
{
    const Answer added =
        engine.send("POST", QStringLiteral("videos"),
                    standintest::json({{QStringLiteral("path"), path},
                                       {QStringLiteral("options"),
                                        QJsonObject{{QStringLiteral("strategy"), threeShortClips()}}}}));
    return added.status == 200 ? text(added.object(), "id") : QString();
}

// Waits until `done` holds for a snapshot (or 180 s pass); answers it, else an empty one. Each next snapshot
// is asked for as the app does, held by the engine until its revision moves (or a second passes: a failure
// the engine could not store shows without one).
template <class Pred> QJsonObject waitFor(const Engine &engine, Pred done)
{
    QElapsedTimer timer;
    timer.start();
    std::optional<qint64> seen;
    while (timer.elapsed() < 180000) {
        const QString path =
            seen ? QStringLiteral("snapshot?since=%1&wait=1").arg(*seen) : QStringLiteral("snapshot");
        const QJsonObject snapshot = engine.get(path).object();
        if (!snapshot.isEmpty() && done(snapshot))
            return snapshot;
        if (snapshot.isEmpty()) {
            seen.reset();
            QTest::qWait(20);
        } else {
            seen = snapshot.value(QStringLiteral("rev")).toInteger();
        }
    }
    return {};
}

// Waits until the job `jobId` of the video has ended, done or failed; answers that snapshot, else an empty
// one.
QJsonObject waitForJobEnd(const Engine &engine, const QString &videoId, const QString &jobId)
{
    return waitFor(engine, [&](const QJsonObject &s) {
        const QJsonObject job = jobOf(s, videoId);
        return text(job, "id") == jobId &&
               (text(job, "status") == u"succeeded" || text(job, "status") == u"failed");
    });
}

// The engine's ffmpeg, held at one point of a job until the test has changed the disk under it: the job
// then runs on at once, rather than the test racing a pause between the job's steps. The engine finds this
// ffmpeg first on its PATH (environment()).
class FfmpegHold {
public:
    FfmpegHold()
    {
        QFile wrapper(m_tools.filePath(QStringLiteral("ffmpeg")));
        m_ok = m_tools.isValid() && wrapper.open(QIODevice::WriteOnly) &&
               wrapper.write(
                   QStringLiteral(
                       "#!/bin/sh\n"
                       "dir='%1'\n"
                       "for out; do :; done\n"
                       "held() {\n"
                       "  [ -e \"$dir/$1\" ] || return 1\n"
                       "  case \"$out\" in $(cat \"$dir/$1\")) rm \"$dir/$1\";; *) return 1;; esac\n"
                       "}\n"
                       "hold() {\n"
                       "  touch \"$dir/reached\"; n=0\n"
                       "  while [ ! -e \"$dir/go\" ] && [ $n -lt 2400 ]; do sleep 0.05; n=$((n+1)); done\n"
                       "}\n"
                       "if [ -e \"$dir/next\" ] && rm \"$dir/next\"; then hold; fi\n"
                       "if held before; then hold; fi\n"
                       "'%2' \"$@\"; status=$?\n"
                       "if held after; then hold; fi\n"
                       "if held then-next; then touch \"$dir/next\"; fi\n"
                       "exit $status\n")
                       .arg(m_tools.path(), QStandardPaths::findExecutable(QStringLiteral("ffmpeg")))
                       .toUtf8()) > 0;
        wrapper.close();
        m_ok = m_ok && wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool ok() const { return m_ok; }
    // What the engine needs in its environment to run this ffmpeg.
    void addTo(QProcessEnvironment &env) const
    {
        env.insert(QStringLiteral("PATH"), m_tools.path() + u':' + qEnvironmentVariable("PATH"));
    }
    // The next run that writes a file matching `pattern` (a shell pattern) waits before it starts, after it
    // ends, or the run after it waits before it starts.
    enum When { Before, After, BeforeTheNext };
    bool holdAt(When when, const QString &pattern)
    {
        QFile file(m_tools.filePath(when == Before  ? QStringLiteral("before")
                                    : when == After ? QStringLiteral("after")
                                                    : QStringLiteral("then-next")));
        return file.open(QIODevice::WriteOnly) && file.write(pattern.toUtf8()) > 0;
    }
    // Whether a run waits at the point asked for, within 60 s.
    bool reached() const
    {
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(m_tools.filePath(QStringLiteral("reached")))) {
            if (timer.elapsed() > 60000)
                return false;
            QTest::qWait(20);
        }
        return true;
    }
    // Lets the waiting run go on.
    bool release()
    {
        QFile go(m_tools.filePath(QStringLiteral("go")));
        return go.open(QIODevice::WriteOnly);
    }
    // Ready to hold another run, as before the first.
    bool rearm()
    {
        for (const char *name : {"reached", "go"})
            QFile::remove(m_tools.filePath(QLatin1String(name)));
        return !QFileInfo::exists(m_tools.filePath(QStringLiteral("go")));
    }

private:
    QTemporaryDir m_tools;
    bool m_ok = false;
};

qint64 revOf(const Engine &engine)
{
    return engine.get(QStringLiteral("snapshot")).object().value(QStringLiteral("rev")).toInteger(-1);
}

using testsupport::MountedDisk;

// The stand-in's full-disk switch: while its flag file is there the engine's disk counts as full (its renders
// and, unless the file says "renders", its store's writes fail with ENOSPC), as on any machine and in CI.
class FlaggedDisk {
public:
    explicit FlaggedDisk(QString flag) : m_flag(std::move(flag)) {}
    ~FlaggedDisk() { free(); }
    QString flag() const { return m_flag; }
    // Full to the last byte, or (`rendersOnly`) full where the clips go while the store's log still has room.
    bool fill(bool rendersOnly = false)
    {
        QFile file(m_flag);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(rendersOnly ? "renders" : "") >= 0;
    }
    void free() { QFile::remove(m_flag); }

private:
    QString m_flag;
};

// The clips of a video by their moment (rank: the first moment is 1).
QMap<qint64, QJsonObject> clipsByMoment(const QJsonObject &snapshot, const QString &videoId)
{
    QMap<qint64, QJsonObject> moments;
    for (const QJsonObject &clip : clipsById(snapshot, videoId))
        moments.insert(clip.value(QStringLiteral("rank")).toInteger(), clip);
    return moments;
}

// Waits until the cutting worker has looked at every job there is: a job queued now, of a file with no
// video in it, ends at its first step only after the worker took up or passed over every older job.
bool workerCaughtUp(const Engine &engine, const QString &notAVideo)
{
    const Answer added = engine.send("POST", QStringLiteral("videos"),
                                     standintest::json({{QStringLiteral("path"), notAVideo}}));
    if (added.status != 200)
        return false;
    const QString id = text(added.object(), "id");
    return !waitFor(engine, [&](const QJsonObject &s) {
                return text(jobOf(s, id), "status") == u"failed";
            }).isEmpty();
}

QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace standinfaults

using namespace standinfaults;

class StandinFaultsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;
    QString m_video;     // 8 seconds
    QString m_notAVideo; // a text file

    // Cuts the video into three clips and judges two: the first approved, the second rejected, the third
    // left for later. Answers the video's id.
    static QString cutAndJudge(const Engine &engine, const QString &path)
    {
        const QString id = addVideo(engine, path);
        const QJsonObject cut = waitFor(engine, [&](const QJsonObject &s) {
            return !text(jobOf(s, id), "status").isEmpty() && text(jobOf(s, id), "status") != u"running" &&
                   text(jobOf(s, id), "status") != u"queued";
        });
        if (id.isEmpty() || text(jobOf(cut, id), "status") != u"succeeded" || clipsById(cut, id).size() != 3)
            return {};
        QStringList ids = clipsById(cut, id).keys();
        ids.sort();
        const char *reviews[] = {"approved", "rejected"};
        for (int i = 0; i < 2; ++i) {
            if (engine
                    .send("PATCH", QStringLiteral("clips/") + ids[i],
                          standintest::json({{QStringLiteral("review"), QLatin1String(reviews[i])}}))
                    .status != 200)
                return {};
        }
        return id;
    }

    static QString cutAgain(const Engine &engine, const QJsonObject &snapshot, const QString &videoId)
    {
        const Answer again =
            engine.send("POST", QStringLiteral("jobs/%1/retry").arg(text(jobOf(snapshot, videoId), "id")),
                        standintest::json({{QStringLiteral("options"),
                                            QJsonObject{{QStringLiteral("strategy"), threeShortClips()}}}}));
        return again.status == 200 ? text(again.object(), "id") : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                 "the tests cut a video");
        m_video = m_files.path() + QStringLiteral("/talk.mp4");
        QVERIFY(makeTalk(m_video, 8));
        m_notAVideo = m_files.path() + QStringLiteral("/notes.txt");
        QFile notes(m_notAVideo);
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a video\n") > 0);
    }

    // The disk fills as a cut again renders its first clip: ffmpeg cannot write the clip and the store
    // cannot write the job. The engine serves on; the job has failed with the system's cause, in memory and
    // after the next start; the video keeps its clips and their files. Once there is room the failure is
    // stored, and trying again cuts the video. The engine is told its disk is full (the switch), or its
    // writes really find no room: refused past the room left (the preloaded small disk, on any machine), or
    // on a small filesystem of its own, which only the superuser can mount.
    void aFullDiskFailsTheCutWithItsCauseAndLosesNothing_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::newRow("told by the full-disk switch") << "switch";
        QTest::newRow("writes refused past the room left") << "preloaded";
        QTest::newRow("a small filesystem filled up") << "mounted";
    }

    void aFullDiskFailsTheCutWithItsCauseAndLosesNothing()
    {
        QFETCH(QString, disk);
        FlaggedDisk flagged(m_files.path() + QStringLiteral("/disk-full"));
        FfmpegHold hold;
        QVERIFY(hold.ok());
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"),
                   QStringLiteral("job-step=0") +
                       (disk == u"switch" ? QStringLiteral(",full-disk=") + flagged.flag() : QString()));
        hold.addTo(env);
        std::optional<MountedDisk> small; // goes after the engine, which stops first
        Engine engine(env);
        testsupport::SmallDisk preloaded(engine.root());
        if (disk == u"preloaded") {
            QVERIFY(preloaded.available());
            engine.addDisk(preloaded);
        }
        if (disk == u"mounted" && !small.emplace(engine.root(), "16m").mounted())
            QSKIP(qPrintable(
                QStringLiteral("a small filesystem could not be mounted (%1): the test runs as root")
                    .arg(small->why())));
        const auto fill = [&] {
            return disk == u"mounted"     ? small->fill()
                   : disk == u"preloaded" ? preloaded.fill()
                                          : flagged.fill();
        };
        const auto free = [&] {
            if (disk == u"mounted")
                small->free();
            else if (disk == u"preloaded")
                preloaded.makeRoom();
            else
                flagged.free();
        };
        QVERIFY(engine.start());
        const QString videoId = cutAndJudge(engine, m_video);
        QVERIFY(!videoId.isEmpty());
        const QJsonObject before = engine.get(QStringLiteral("snapshot")).object();
        const QHash<QString, QJsonObject> clips = clipsById(before, videoId);
        const QStringList files = filesOf(clips);

        // The first clip's render (its first piece, with or without a cold open) waits for the full disk.
        QVERIFY(hold.holdAt(FfmpegHold::Before, QStringLiteral("*.rendering.mp4*")));
        const QString jobId = cutAgain(engine, before, videoId);
        QVERIFY(!jobId.isEmpty());
        QVERIFY(hold.reached());
        QVERIFY(!waitFor(engine, [&](const QJsonObject &s) {
                     return text(jobOf(s, videoId), "id") == jobId &&
                            text(jobOf(s, videoId), "message").startsWith(u"Rendering clip 1 of");
                 }).isEmpty());
        QVERIFY(fill());
        QVERIFY(hold.release());

        const auto failedOnDisk = [&](const QJsonObject &s) {
            const QJsonObject job = jobOf(s, videoId);
            return text(job, "id") == jobId && text(job, "status") == u"failed";
        };
        QJsonObject after = waitFor(engine, failedOnDisk);
        QVERIFY(!after.isEmpty());
        QVERIFY2(text(jobOf(after, videoId), "message").contains(u"No space left on device"),
                 qPrintable(text(jobOf(after, videoId), "message")));
        QVERIFY(!text(jobOf(after, videoId), "message").contains(engine.root()));
        QCOMPARE(
            jobOf(after, videoId).value(QStringLiteral("error")).toObject().value(QStringLiteral("message")),
            jobOf(after, videoId).value(QStringLiteral("message")));
        QCOMPARE(clipsById(after, videoId), clips);
        for (const QString &file : files)
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        QCOMPARE(engine.process().state(), QProcess::Running);
        QCOMPARE(request("GET", engine.url(QStringLiteral("health"))).status, 200);

        // Started again on the full disk, it shows the failure, not a job that runs for ever.
        QVERIFY(engine.stop() >= 0);
        QVERIFY(engine.start());
        after = waitFor(engine, failedOnDisk);
        QVERIFY(!after.isEmpty());
        QVERIFY(text(jobOf(after, videoId), "message").contains(u"No space left on device"));
        QCOMPARE(clipsById(after, videoId), clips);

        // Room again: the next write stores the failure too, so a start after it still shows it; trying
        // again then cuts the video, and its new clips replace the one nobody judged.
        free();
        QStringList ids = clips.keys();
        ids.sort();
        const QByteArray retitled =
            standintest::json({{QStringLiteral("title"), QStringLiteral("Kept through a full disk")}});
        QCOMPARE(engine.send("PATCH", QStringLiteral("clips/") + ids[0], retitled).status, 200);
        QVERIFY(engine.stop() >= 0);
        QVERIFY(engine.start());
        QVERIFY(workerCaughtUp(engine, m_notAVideo)); // a job taken up again would be running by now
        after = engine.get(QStringLiteral("snapshot")).object();
        QVERIFY(failedOnDisk(after));
        QVERIFY(text(jobOf(after, videoId), "message").contains(u"No space left on device"));
        const Answer retried = engine.send("POST", QStringLiteral("jobs/%1/retry").arg(jobId));
        QCOMPARE(retried.status, 200);
        const QString retryId = text(retried.object(), "id");
        after = waitFor(engine, [&](const QJsonObject &s) {
            return text(jobOf(s, videoId), "id") == retryId &&
                   text(jobOf(s, videoId), "status") == u"succeeded";
        });
        QVERIFY(!after.isEmpty());
        const QHash<QString, QJsonObject> now = clipsById(after, videoId);
        QVERIFY(now.contains(ids[0]) && now.contains(ids[1]) && !now.contains(ids[2]));
        QVERIFY(engine.stop() >= 0);
        small.reset(); // before the engine's folder goes
    }

    // The disk fills once a cut again or a more-clips job has rendered the first of its three clips, while
    // the store still has room: the job has failed, for it did not make all it was asked to, and says what
    // it made, how many it could not make and why, in words a person reads (no working file of the
    // engine's: the log keeps that). No clip that could not be made stands in the video, and an earlier clip
    // goes only for a new one that is ready: the cut again keeps the earlier clips whose replacements failed,
    // files and all. The clips folder is told full by the switch, or really fills (the preloaded small disk).
    void aJobThatFillsTheDiskPartWayKeepsTheClipsItCouldNotReplace_data()
    {
        QTest::addColumn<bool>("more");
        QTest::addColumn<bool>("really");
        QTest::newRow("cut again, told by the switch") << false << false;
        QTest::newRow("more clips, told by the switch") << true << false;
        QTest::newRow("cut again, the clips folder fills") << false << true;
        QTest::newRow("more clips, the clips folder fills") << true << true;
    }

    void aJobThatFillsTheDiskPartWayKeepsTheClipsItCouldNotReplace()
    {
        QFETCH(bool, more);
        QFETCH(bool, really);
        FlaggedDisk flagged(m_files.path() + QStringLiteral("/renders-full"));
        FfmpegHold hold;
        QVERIFY(hold.ok());
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"),
                   QStringLiteral("job-step=0") +
                       (really ? QString() : QStringLiteral(",full-disk=") + flagged.flag()));
        hold.addTo(env);
        Engine engine(env);
        testsupport::SmallDisk clipsDisk(engine.library());
        if (really) {
            QVERIFY(clipsDisk.available());
            QVERIFY(QDir().mkpath(engine.library()));
            engine.addDisk(clipsDisk);
        }
        engine.keepErrors();
        QVERIFY(engine.start());
        const QString videoId = addVideo(engine, m_video);
        QVERIFY(!videoId.isEmpty());
        const QJsonObject before = waitFor(
            engine, [&](const QJsonObject &s) { return text(jobOf(s, videoId), "status") == u"succeeded"; });
        QCOMPARE(clipsById(before, videoId).size(), 3);
        QStringList earlier = clipsById(before, videoId).keys();
        // The order they were made in: identifiers count up.
        std::sort(earlier.begin(), earlier.end(), [](const QString &a, const QString &b) {
            return std::pair(a.size(), a) < std::pair(b.size(), b);
        });
        // The job's ffmpeg waits once its first clip is made: the switch is checked before each run, so it is
        // turned on as the first clip's poster is written; the small disk counts what is given back too, so
        // it fills once the first clip took the place of the earlier one, as the second clip starts.
        QVERIFY(hold.holdAt(really ? FfmpegHold::BeforeTheNext : FfmpegHold::After,
                            QStringLiteral("*.rendering.jpg")));

        const Answer asked =
            more ? engine.send("POST", QStringLiteral("videos/%1/more").arg(videoId),
                               standintest::json(
                                   {{QStringLiteral("count"), 3}, {QStringLiteral("prompt"), QString()}}))
                 : engine.send(
                       "POST", QStringLiteral("jobs/%1/retry").arg(text(jobOf(before, videoId), "id")),
                       standintest::json({{QStringLiteral("options"),
                                           QJsonObject{{QStringLiteral("strategy"), threeShortClips()}}}}));
        QCOMPARE(asked.status, 200);
        const QString jobId = text(asked.object(), "id");
        QVERIFY(hold.reached());
        QVERIFY(!waitFor(engine, [&](const QJsonObject &s) {
                     return text(jobOf(s, videoId), "id") == jobId &&
                            text(jobOf(s, videoId), "message") ==
                                (really ? u"Rendering clip 2 of 3" : u"Rendering clip 1 of 3");
                 }).isEmpty());
        QVERIFY(really ? clipsDisk.fill() : flagged.fill(true));
        QVERIFY(hold.release());
        const QJsonObject after = waitForJobEnd(engine, videoId, jobId);
        QVERIFY(!after.isEmpty());
        const QJsonObject job = jobOf(after, videoId);
        QCOMPARE(text(job, "status"), QStringLiteral("failed"));

        // The first new clip was made before the disk filled; on a busy machine the second may have been too.
        const QHash<QString, QJsonObject> clips = clipsById(after, videoId);
        qsizetype made = 0;
        for (const QJsonObject &clip : clips) {
            QCOMPARE(text(clip, "status"), QStringLiteral("ready"));
            made += earlier.contains(text(clip, "id")) ? 0 : 1;
        }
        QVERIFY2(made == 1 || made == 2, qPrintable(QString::number(made)));
        const qsizetype unmade = 3 - made;
        const QString cause = QStringLiteral(". The disk is full (No space left on device).");
        const QString says =
            more ? (made == 1 ? QStringLiteral("1 more clip ready") : QStringLiteral("2 more clips ready")) +
                       QStringLiteral("; %1 could not be made").arg(unmade) + cause
                 : (made == 1 ? QStringLiteral("1 new clip ready") : QStringLiteral("2 new clips ready")) +
                       QStringLiteral("; %1 could not be made, so %1 earlier ").arg(unmade) +
                       (unmade == 1 ? QStringLiteral("clip stays") : QStringLiteral("clips stay")) + cause;
        QCOMPARE(text(job, "message"), says);
        const QJsonObject error = job.value(QStringLiteral("error")).toObject();
        QCOMPARE(error.value(QStringLiteral("code")).toString(), QStringLiteral("render_failed"));
        QCOMPARE(error.value(QStringLiteral("message")).toString(), says);
        // A cut again's new clips took the places of the first earlier clips; more clips added them.
        QCOMPARE(clips.size(), more ? 3 + made : 3);
        QCOMPARE(job.value(QStringLiteral("clips_ready")).toInt(), clips.size());
        for (qsizetype i = 0; i < earlier.size(); ++i) {
            const bool stays = more || i >= made;
            QCOMPARE(clips.contains(earlier[i]), stays);
            const QJsonObject was = clipsById(before, videoId).value(earlier[i]);
            for (const char *key : {"path", "poster_path"})
                QCOMPARE(QFileInfo::exists(text(was, key)), stays);
        }
        // The log has what ffmpeg said (the switch's words name the file that could not be written).
        QTRY_VERIFY(QString::fromUtf8(engine.errors())
                        .contains(really ? QStringLiteral("could not be rendered: ")
                                         : QStringLiteral(".rendering.mp4: No space left on device")));
        QVERIFY(QString::fromUtf8(engine.errors()).contains(u"No space left on device"));
    }

    // A cut again whose disk fills once it has made its first clip, three times over on one video: each
    // time the new clip of the first moment takes the place of that moment's clip alone, whichever cut made
    // it, and the clips of the moments that could not be made again stay as they were, files and all. The
    // video holds one clip of each moment after every run, and each run says what it made and kept.
    void aCutAgainThatFailsPartWayAgainAndAgainKeepsEachMomentOnce_data()
    {
        QTest::addColumn<bool>("really");
        QTest::newRow("told by the switch") << false;
        QTest::newRow("the clips folder fills") << true;
    }

    void aCutAgainThatFailsPartWayAgainAndAgainKeepsEachMomentOnce()
    {
        QFETCH(bool, really);
        FlaggedDisk flagged(m_files.path() + QStringLiteral("/renders-full-each-time"));
        FfmpegHold hold;
        QVERIFY(hold.ok());
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"),
                   QStringLiteral("job-step=0") +
                       (really ? QString() : QStringLiteral(",full-disk=") + flagged.flag()));
        hold.addTo(env);
        Engine engine(env);
        testsupport::SmallDisk clipsDisk(engine.library());
        if (really) {
            QVERIFY(clipsDisk.available());
            QVERIFY(QDir().mkpath(engine.library()));
            engine.addDisk(clipsDisk);
        }
        QVERIFY(engine.start());
        const QString videoId = addVideo(engine, m_video);
        QVERIFY(!videoId.isEmpty());
        QJsonObject shown = waitFor(
            engine, [&](const QJsonObject &s) { return text(jobOf(s, videoId), "status") == u"succeeded"; });
        QMap<qint64, QJsonObject> moments = clipsByMoment(shown, videoId);
        QCOMPARE(moments.keys(), (QList<qint64>{1, 2, 3}));

        for (int run = 1; run <= 3; ++run) {
            QVERIFY(hold.rearm());
            QVERIFY(hold.holdAt(really ? FfmpegHold::BeforeTheNext : FfmpegHold::After,
                                QStringLiteral("*.rendering.jpg")));
            const QString jobId = cutAgain(engine, shown, videoId);
            QVERIFY(!jobId.isEmpty());
            QVERIFY(hold.reached());
            QVERIFY(really ? clipsDisk.fill() : flagged.fill(true));
            QVERIFY(hold.release());
            shown = waitForJobEnd(engine, videoId, jobId);
            QVERIFY(!shown.isEmpty());
            const QJsonObject job = jobOf(shown, videoId);
            QCOMPARE(text(job, "status"), QStringLiteral("failed"));

            // The first moment was made again before the disk filled; on a busy machine the second may
            // have been too. A moment made again has a new clip at the same place in the video.
            const QMap<qint64, QJsonObject> now = clipsByMoment(shown, videoId);
            QCOMPARE(clipsById(shown, videoId).size(), qsizetype(3));
            QCOMPARE(now.keys(), moments.keys());
            qint64 made = 0;
            for (auto it = now.cbegin(); it != now.cend(); ++it) {
                const QJsonObject &clip = *it;
                const QJsonObject &was = moments.value(it.key());
                QCOMPARE(clip.value(QStringLiteral("start_s")), was.value(QStringLiteral("start_s")));
                QCOMPARE(text(clip, "status"), QStringLiteral("ready"));
                QVERIFY2(QFileInfo::exists(text(clip, "path")), qPrintable(text(clip, "path")));
                if (text(clip, "id") == text(was, "id")) {
                    QCOMPARE(clip, was);
                    continue;
                }
                ++made;
                QCOMPARE(text(clip, "job_id"), jobId);
                QCOMPARE(it.key(), made); // the moments are made in their order
                for (const char *key : {"path", "poster_path"})
                    QVERIFY(!QFileInfo::exists(text(was, key)));
            }
            QVERIFY2(made == 1 || made == 2, qPrintable(QString::number(made)));
            const qint64 unmade = 3 - made;
            QCOMPARE(
                text(job, "message"),
                QStringLiteral("%1 new %2 ready; %3 could not be made, so %3 earlier %4. The disk is full "
                               "(No space left on device).")
                    .arg(made)
                    .arg(made == 1 ? QStringLiteral("clip") : QStringLiteral("clips"))
                    .arg(unmade)
                    .arg(unmade == 1 ? QStringLiteral("clip stays") : QStringLiteral("clips stay")));
            moments = now;
            if (really)
                clipsDisk.makeRoom();
            else
                flagged.free();
        }

        // The engine's store holds the same after a restart.
        QVERIFY(engine.stop() >= 0);
        QVERIFY(engine.start());
        QCOMPARE(clipsByMoment(engine.get(QStringLiteral("snapshot")).object(), videoId), moments);
        QVERIFY(engine.stop() >= 0);
    }

    // A video cut into three clips, the middle one approved, then a cut again whose disk fills once its first
    // new clip is made. The cut again places its moments around the approved clip, so its first new clip
    // lands in the stretch after that one, over none of the clips nobody judged: it takes neither's place,
    // and both stay, files and all, beside the approved clip and the new one, all four ranked by place. The
    // job counts the two that stay, and the engine's store holds the same after a restart.
    void aCutAgainThatFailsPartWayAfterAJudgementKeepsTheClipsNoNewClipCovers()
    {
        FlaggedDisk flagged(m_files.path() + QStringLiteral("/renders-full-after-judging"));
        FfmpegHold hold;
        QVERIFY(hold.ok());
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=0,full-disk=") + flagged.flag());
        hold.addTo(env);
        Engine engine(env);
        QVERIFY(engine.start());
        const QString videoId = addVideo(engine, m_video);
        QVERIFY(!videoId.isEmpty());
        const QJsonObject cut = waitFor(
            engine, [&](const QJsonObject &s) { return text(jobOf(s, videoId), "status") == u"succeeded"; });
        QList<QJsonObject> first = clipsById(cut, videoId).values();
        QCOMPARE(first.size(), qsizetype(3));
        const auto startOf = [](const QJsonObject &clip) {
            return clip.value(QStringLiteral("start_s")).toDouble();
        };
        const auto endOf = [](const QJsonObject &clip) {
            return clip.value(QStringLiteral("end_s")).toDouble();
        };
        std::sort(first.begin(), first.end(),
                  [&](const QJsonObject &a, const QJsonObject &b) { return startOf(a) < startOf(b); });
        const QString approved = text(first[1], "id");
        QCOMPARE(engine
                     .send("PATCH", QStringLiteral("clips/") + approved,
                           standintest::json({{QStringLiteral("review"), QStringLiteral("approved")}}))
                     .status,
                 200);
        const QJsonObject before = engine.get(QStringLiteral("snapshot")).object();

        QVERIFY(hold.holdAt(FfmpegHold::After, QStringLiteral("*.rendering.jpg")));
        const QString jobId = cutAgain(engine, before, videoId);
        QVERIFY(!jobId.isEmpty());
        QVERIFY(hold.reached());
        QVERIFY(flagged.fill(true));
        QVERIFY(hold.release());
        const QJsonObject after = waitForJobEnd(engine, videoId, jobId);
        QVERIFY(!after.isEmpty());
        const QJsonObject job = jobOf(after, videoId);
        QCOMPARE(text(job, "status"), QStringLiteral("failed"));
        const QString says =
            QStringLiteral("1 new clip ready; 2 could not be made, so 2 earlier clips stay. The "
                           "disk is full (No space left on device).");
        QCOMPARE(text(job, "message"), says);
        QCOMPARE(job.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString(),
                 says);

        const QHash<QString, QJsonObject> clips = clipsById(after, videoId);
        QList<QJsonObject> made;
        for (const QJsonObject &clip : clips) {
            if (text(clip, "job_id") == jobId)
                made.append(clip);
        }
        QCOMPARE(made.size(), qsizetype(1));
        const QJsonObject &fresh = made.first();
        QCOMPARE(text(fresh, "status"), QStringLiteral("ready"));
        QVERIFY(QFileInfo::exists(text(fresh, "path")));
        // It lies after the approved clip and shares no time with any clip of the first cut.
        QVERIFY(startOf(fresh) >= endOf(first[1]));
        for (const QJsonObject &was : std::as_const(first))
            QVERIFY(endOf(fresh) <= startOf(was) || startOf(fresh) >= endOf(was));
        QCOMPARE(clips.size(), qsizetype(4));
        QCOMPARE(job.value(QStringLiteral("clips_ready")).toInt(), 4);
        // The four are ranked by their places in the video, each rank once: the new clip third, so the last
        // clip of the first cut is fourth now.
        QCOMPARE(fresh.value(QStringLiteral("rank")).toInteger(), 3);
        for (qsizetype i = 0; i < first.size(); ++i) {
            const QJsonObject &was = first[i];
            const QString id = text(was, "id");
            QVERIFY2(clips.contains(id), qPrintable(id));
            QJsonObject kept = id == approved ? clipsById(before, videoId).value(id) : was;
            kept.insert(QStringLiteral("rank"), i < 2 ? i + 1 : 4);
            QCOMPARE(clips.value(id), kept);
            for (const char *key : {"path", "poster_path"})
                QVERIFY2(QFileInfo::exists(text(was, key)), qPrintable(text(was, key)));
        }

        QVERIFY(engine.stop() >= 0);
        QVERIFY(engine.start());
        QCOMPARE(clipsById(engine.get(QStringLiteral("snapshot")).object(), videoId), clips);
        QVERIFY(engine.stop() >= 0);
    }

    // A cut again on a disk that fills, wherever it fills: the clips folder from the first render on (the
    // store still has room), or the store as the first new clip is done (before the store takes it) or once
    // it took it. The job has failed and says, before the cause, what it made and which earlier clips stay,
    // in the words of a job that ran through; the video holds just that: the clips judged before, the new
    // clips that are ready and the earlier clip nobody judged unless a new one took its place in the video.
    void aCutAgainOnAFullDiskSaysWhatItMadeAndKept_data()
    {
        QTest::addColumn<QString>("fills");
        QTest::addColumn<int>("ready");
        QTest::addColumn<QString>("cause");
        const QString noRoom = QStringLiteral("The disk is full (No space left on device).");
        const QString unsaved =
            QStringLiteral("The engine could not save its work: No space left on device.");
        QTest::newRow("the clips folder, from the first render") << "renders" << 0 << noRoom;
        QTest::newRow("the store, as the first clip is done") << "store-after" << 0 << unsaved;
        QTest::newRow("the store, once the first clip is in") << "store-next" << 1 << unsaved;
    }

    void aCutAgainOnAFullDiskSaysWhatItMadeAndKept()
    {
        QFETCH(QString, fills);
        QFETCH(int, ready);
        QFETCH(QString, cause);
        const bool store = fills != u"renders";
        FlaggedDisk flagged(m_files.path() + QStringLiteral("/renders-full-again"));
        FfmpegHold hold;
        QVERIFY(hold.ok());
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"),
                   QStringLiteral("job-step=0") +
                       (store ? QString() : QStringLiteral(",full-disk=") + flagged.flag()));
        hold.addTo(env);
        Engine engine(env);
        testsupport::SmallDisk storeDisk(engine.home());
        if (store) {
            QVERIFY(storeDisk.available());
            QVERIFY(QDir().mkpath(engine.home()));
            engine.addDisk(storeDisk);
        }
        QVERIFY(engine.start());
        const QString videoId = cutAndJudge(engine, m_video);
        QVERIFY(!videoId.isEmpty());
        const QJsonObject before = engine.get(QStringLiteral("snapshot")).object();
        QString unjudged;
        for (const QJsonObject &clip : clipsById(before, videoId)) {
            if (text(clip, "review") == u"unreviewed")
                unjudged = text(clip, "id");
        }
        QVERIFY(!unjudged.isEmpty());

        QVERIFY(hold.holdAt(fills == u"renders"       ? FfmpegHold::Before
                            : fills == u"store-after" ? FfmpegHold::After
                                                      : FfmpegHold::BeforeTheNext,
                            fills == u"renders" ? QStringLiteral("*.rendering.mp4*")
                                                : QStringLiteral("*.rendering.jpg")));
        const QString jobId = cutAgain(engine, before, videoId);
        QVERIFY(!jobId.isEmpty());
        QVERIFY(hold.reached());
        QVERIFY(store ? storeDisk.fill() : flagged.fill(true));
        QVERIFY(hold.release());

        const QJsonObject after = waitForJobEnd(engine, videoId, jobId);
        QVERIFY(!after.isEmpty());
        const QJsonObject job = jobOf(after, videoId);
        QCOMPARE(text(job, "status"), QStringLiteral("failed"));
        const int found = job.value(QStringLiteral("clips_expected")).toInt();
        QVERIFY2(found > ready, qPrintable(QString::number(found)));

        const QHash<QString, QJsonObject> clips = clipsById(after, videoId);
        const QJsonObject was = clipsById(before, videoId).value(unjudged);
        qsizetype made = 0;
        bool covered = false; // a new clip shares time with the clip nobody judged
        for (const QJsonObject &clip : clips) {
            QCOMPARE(text(clip, "status"), QStringLiteral("ready"));
            QVERIFY2(QFileInfo::exists(text(clip, "path")), qPrintable(text(clip, "path")));
            if (clipsById(before, videoId).contains(text(clip, "id")))
                continue;
            ++made;
            covered = covered || (clip.value(QStringLiteral("start_s")).toDouble() <
                                      was.value(QStringLiteral("end_s")).toDouble() &&
                                  was.value(QStringLiteral("start_s")).toDouble() <
                                      clip.value(QStringLiteral("end_s")).toDouble());
        }
        QCOMPARE(made, qsizetype(ready));
        QCOMPARE(clips.contains(unjudged), !covered);
        QCOMPARE(clips.size(), qsizetype(2 + ready + (covered ? 0 : 1)));
        QCOMPARE(job.value(QStringLiteral("clips_ready")).toInt(), clips.size());
        const QString says =
            (ready == 1 ? QStringLiteral("1 new clip ready") : QStringLiteral("0 new clips ready")) +
            QStringLiteral("; %1 could not be made").arg(found - ready) +
            (covered ? QString() : QStringLiteral(", so 1 earlier clip stays")) + QStringLiteral(". ") +
            cause;
        QCOMPARE(text(job, "message"), says);
        QCOMPARE(job.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString(),
                 says);
        QVERIFY(engine.stop() >= 0);
    }

    // A cut into a library with little room: the room runs out before anything is written, in the middle
    // of a clip, as ffmpeg finishes a clip (it then ends well all the same, after "Error writing trailer"
    // or "Error closing file"), in a poster, or after the first clip. Wherever it runs out, the cut has
    // failed with the system's cause, every clip that is ready plays whole with its poster, and no
    // half-written file is left: the clips folder holds only the ready clips' files, and the words beside
    // the video are whole or not there.
    void aCutIntoALibraryThatFillsLeavesNoHalfWrittenFile_data()
    {
        // A clip of a second here takes about 120 kB, its poster about 25 kB.
        QTest::addColumn<qint64>("room");
        QTest::newRow("no room") << qint64(0);
        QTest::newRow("the words and part of a clip") << qint64(60000);
        QTest::newRow("a clip's end") << qint64(121000);
        QTest::newRow("part of a poster") << qint64(135000);
        QTest::newRow("one clip") << qint64(175000);
    }

    void aCutIntoALibraryThatFillsLeavesNoHalfWrittenFile()
    {
        QFETCH(qint64, room);
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=0"));
        Engine engine(env);
        testsupport::SmallDisk library(engine.library());
        QVERIFY(library.available());
        QVERIFY(QDir().mkpath(engine.library()));
        engine.addDisk(library);
        QVERIFY(library.setRoom(room));
        QVERIFY(engine.start());
        const QString videoId = addVideo(engine, m_video);
        QVERIFY(!videoId.isEmpty());
        const QJsonObject after = waitFor(engine, [&](const QJsonObject &s) {
            const QString status = text(jobOf(s, videoId), "status");
            return status == u"failed" || status == u"succeeded";
        });
        QVERIFY(!after.isEmpty());
        const QJsonObject job = jobOf(after, videoId);
        QCOMPARE(text(job, "status"), QStringLiteral("failed"));
        QVERIFY2(text(job, "message").contains(u"The disk is full (No space left on device)."),
                 qPrintable(text(job, "message")));

        const QString folder = text(videoIn(after, videoId), "folder");
        QStringList kept;
        qint64 ready = 0;
        for (const QJsonObject &clip : clipsById(after, videoId)) {
            if (text(clip, "status") != u"ready") {
                QVERIFY(!clip.contains(QStringLiteral("path")));
                continue;
            }
            ++ready;
            const QString path = text(clip, "path");
            kept << QFileInfo(path).fileName() << QFileInfo(text(clip, "poster_path")).fileName();
            QProcess probe;
            probe.start(QStringLiteral("ffprobe"),
                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                         QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                         path});
            QVERIFY(probe.waitForFinished(30000));
            QCOMPARE(probe.exitCode(), 0);
            QCOMPARE(probe.readAllStandardError(), QByteArray());
            QVERIFY2(probe.readAllStandardOutput().trimmed().toDouble() > 0.5, qPrintable(path));
            QImage poster(text(clip, "poster_path"));
            QVERIFY2(!poster.isNull(), qPrintable(text(clip, "poster_path")));
        }
        kept.sort();
        QCOMPARE(QDir(folder + QStringLiteral("/clips")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 kept);
        // What it made comes first, counted as a person counts.
        if (ready > 0)
            QVERIFY2(text(job, "message")
                         .startsWith(ready == 1 ? QStringLiteral("1 clip ready; ")
                                                : QStringLiteral("%1 clips ready; ").arg(ready)),
                     qPrintable(text(job, "message")));
        QFile words(folder + QStringLiteral("/words.json"));
        if (words.open(QIODevice::ReadOnly)) {
            QJsonParseError error{};
            QJsonDocument::fromJson(words.readAll(), &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
        }
        QCOMPARE(engine.process().state(), QProcess::Running);
    }

    // The store's disk fills once a cut again has rendered a clip, before the store takes it (the clips
    // folder has room): the job has failed with the cause, and the finished clip's files go with it, as no
    // clip plays them; the earlier clips stay, files and all. The engine's ffmpeg holds on once the first
    // clip is done until the test has filled the disk.
    void aRenderTheStoreCannotTakeLeavesNoFilesBehind()
    {
        FfmpegHold hold;
        QVERIFY(hold.ok());
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=0"));
        hold.addTo(env);
        Engine engine(env);
        testsupport::SmallDisk storeDisk(engine.home());
        QVERIFY(storeDisk.available());
        QVERIFY(QDir().mkpath(engine.home()));
        engine.addDisk(storeDisk);
        engine.keepErrors();
        QVERIFY(engine.start());
        const QString videoId = cutAndJudge(engine, m_video);
        QVERIFY(!videoId.isEmpty());
        const QJsonObject before = engine.get(QStringLiteral("snapshot")).object();
        const QHash<QString, QJsonObject> clips = clipsById(before, videoId);
        const QString clipsFolder = QFileInfo(text(clips.begin().value(), "path")).absolutePath();

        QVERIFY(hold.holdAt(FfmpegHold::After, QStringLiteral("*.rendering.jpg")));
        const QString jobId = cutAgain(engine, before, videoId);
        QVERIFY(!jobId.isEmpty());
        QVERIFY(hold.reached());
        QVERIFY(storeDisk.fill());
        QVERIFY(hold.release());

        const QJsonObject after = waitFor(engine, [&](const QJsonObject &s) {
            return text(jobOf(s, videoId), "id") == jobId && text(jobOf(s, videoId), "status") == u"failed";
        });
        QVERIFY(!after.isEmpty());
        QVERIFY2(text(jobOf(after, videoId), "message").contains(u"No space left on device"),
                 qPrintable(text(jobOf(after, videoId), "message")));
        QCOMPARE(clipsById(after, videoId), clips);
        // Every file in the clips folder is one a clip plays.
        QStringList played = filesOf(clips);
        for (QString &file : played)
            file = QFileInfo(file).fileName();
        played.sort();
        QStringList there = QDir(clipsFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(there, played);
    }

    // A library the engine may not write: the cut fails with the system's cause ("Permission denied"), and a
    // cut again keeps the clips there were, files and all.
    void aLibraryItMayNotWriteFailsTheCutWithTheCause_data()
    {
        QTest::addColumn<bool>("again");
        QTest::newRow("a first cut into a library it may not write") << false;
        QTest::newRow("a cut again into a clips folder it may not write") << true;
    }

    void aLibraryItMayNotWriteFailsTheCutWithTheCause()
    {
        QFETCH(bool, again);
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=0"));
        Engine engine(env);
        engine.withoutPermissionOverride();
        QVERIFY(engine.start());

        QString videoId;
        QString jobId;
        QHash<QString, QJsonObject> clips;
        QString lockedFolder;
        if (again) {
            videoId = cutAndJudge(engine, m_video);
            QVERIFY(!videoId.isEmpty());
            const QJsonObject before = engine.get(QStringLiteral("snapshot")).object();
            clips = clipsById(before, videoId);
            lockedFolder = QFileInfo(text(clips.begin().value(), "path")).absolutePath();
            QVERIFY(QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::ExeOwner |
                                                            QFile::ReadGroup | QFile::ExeGroup |
                                                            QFile::ReadOther | QFile::ExeOther));
            jobId = cutAgain(engine, before, videoId);
        } else {
            lockedFolder = engine.library();
            QVERIFY(QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::ExeOwner));
            videoId = addVideo(engine, m_video);
        }
        QVERIFY(!videoId.isEmpty());
        const QJsonObject after = waitFor(engine, [&](const QJsonObject &s) {
            const QJsonObject job = jobOf(s, videoId);
            return (jobId.isEmpty() || text(job, "id") == jobId) &&
                   (text(job, "status") == u"failed" || text(job, "status") == u"succeeded");
        });
        QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!after.isEmpty());
        const QJsonObject job = jobOf(after, videoId);
        QCOMPARE(text(job, "status"), QStringLiteral("failed"));
        QVERIFY2(text(job, "message").contains(u"Permission denied"), qPrintable(text(job, "message")));
        QCOMPARE(job.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
                 QStringLiteral("render_failed"));
        if (again) {
            QCOMPARE(clipsById(after, videoId), clips);
            for (const QString &file : filesOf(clips))
                QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        } else {
            for (const QJsonObject &clip : clipsById(after, videoId))
                QVERIFY(text(clip, "status") != u"ready");
        }
    }

    // A store file that is there but cannot be trusted is refused at start with one sentence that says why
    // (damaged only when SQLite finds it so), and left as it is; only a home without the file starts afresh.
    void aStoreItCannotTrustIsRefusedAndLeftAsItIs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says"); // empty: the engine starts
        QTest::newRow("empty") << "empty"
                               << "is empty (0 bytes)";
        QTest::newRow("not a database") << "text"
                                        << "is not a database";
        QTest::newRow("damaged") << "damaged"
                                 << "is damaged (";
        QTest::newRow("unreadable") << "unreadable"
                                    << "cannot be read (Permission denied)";
        QTest::newRow("in a folder it may not write") << "read-only folder"
                                                      << "cannot be opened (";
        QTest::newRow("none: a new install") << "none"
                                             << "";
    }

    void aStoreItCannotTrustIsRefusedAndLeftAsItIs()
    {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        Engine engine;
        engine.keepErrors();
        engine.withoutPermissionOverride();
        const QString store = engine.home() + QStringLiteral("/engine.db");
        QVERIFY(QDir().mkpath(engine.home()));
        if (kind == u"damaged" || kind == u"unreadable" || kind == u"read-only folder") {
            // A store the engine wrote and closed, then spoilt.
            Engine writer;
            QVERIFY(writer.start());
            QVERIFY(writer.stop() >= 0);
            QVERIFY(QFile::copy(writer.home() + QStringLiteral("/engine.db"), store));
            QFile file(store);
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (kind == u"damaged") {
                file.seek(4096 + 8); // into the second page, past its header
                file.write(QByteArray(200, '\xff'));
            }
            file.close();
            if (kind == u"unreadable")
                QVERIFY(QFile::setPermissions(store, QFileDevice::Permissions()));
            if (kind == u"read-only folder") // no room for SQLite's files beside the store
                QVERIFY(QFile::setPermissions(engine.home(), QFile::ReadOwner | QFile::ExeOwner));
        } else if (kind != u"none") {
            QFile file(store);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == u"text")
                file.write("clients: My channel\n");
        }
        const QByteArray held = kind == u"none" ? QByteArray() : [&] {
            QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner);
            const QByteArray bytes = digest(store);
            if (kind == u"unreadable")
                QFile::setPermissions(store, QFileDevice::Permissions());
            return bytes;
        }();

        if (says.isEmpty()) {
            QVERIFY(engine.start());
            QVERIFY(QFileInfo(store).size() > 0);
            return;
        }
        QVERIFY(engine.launch());
        QVERIFY(engine.process().waitForFinished(20000));
        QCOMPARE(engine.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(engine.process().exitCode(), 1);
        const QString errors = QString::fromUtf8(engine.errors());
        const QString sentence = QStringLiteral("The engine's store %1 %2").arg(store, says);
        QVERIFY2(errors.contains(sentence), qPrintable(errors));
        QVERIFY2(errors.contains(u"so the engine leaves it as it is and does not start"), qPrintable(errors));
        // A store the engine may not reach is no damaged one: a restore or a fresh start would give up what
        // it holds, and it serves again once it can be reached.
        const bool unreachable = says.startsWith(u"cannot be");
        QVERIFY2(errors.contains(u"restore it from a backup") != unreachable, qPrintable(errors));
        QVERIFY2(errors.contains(u"Once it can be read and written again, try again.") == unreachable,
                 qPrintable(errors));
        QCOMPARE(errors.count(u'\n'), 1); // one sentence on one line
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(store).constData(), &info), 0);
        QCOMPARE((info.st_mode & 0777) == 0, kind == u"unreadable");
        QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(engine.home(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(digest(store), held);
    }

    // A disk without room at start is not a damaged store: the engine says the disk is full and what helps,
    // in one line, and leaves the store as it is; a new home keeps no store file it could not write. Once
    // there is room, the engine starts with what its store held. The disk's writes are refused past the room
    // left (the preloaded small disk, on any machine), or it is a small filesystem of its own, filled up.
    void aFullDiskAtStartIsSaidAndTheStoreOpensOnceThereIsRoom_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<bool>("existing");
        QTest::newRow("a store, writes refused past the room left") << "preloaded" << true;
        QTest::newRow("a store, a small filesystem filled up") << "mounted" << true;
        QTest::newRow("a new home, writes refused past the room left") << "preloaded" << false;
        QTest::newRow("a new home, a small filesystem filled up") << "mounted" << false;
    }

    void aFullDiskAtStartIsSaidAndTheStoreOpensOnceThereIsRoom()
    {
        QFETCH(QString, disk);
        QFETCH(bool, existing);
        std::optional<MountedDisk> small; // goes after the engine, which stops first
        Engine engine;
        engine.keepErrors();
        testsupport::SmallDisk preloaded(engine.root());
        if (disk == u"preloaded") {
            QVERIFY(preloaded.available());
            engine.addDisk(preloaded);
        } else if (!small.emplace(engine.root(), "16m").mounted()) {
            QSKIP(qPrintable(
                QStringLiteral("a small filesystem could not be mounted (%1): the test runs as root")
                    .arg(small->why())));
        }
        const QString store = engine.home() + QStringLiteral("/engine.db");
        QByteArray held;
        QJsonArray clients;
        if (existing) {
            QVERIFY(engine.start());
            QCOMPARE(engine
                         .send("POST", QStringLiteral("workspaces"),
                               standintest::json({{QStringLiteral("name"), QStringLiteral("Acme")},
                                                  {QStringLiteral("color"), QStringLiteral("#112233")}}))
                         .status,
                     200);
            clients =
                engine.get(QStringLiteral("snapshot")).object().value(QStringLiteral("workspaces")).toArray();
            QCOMPARE(clients.size(), 2);
            QVERIFY(engine.stop() >= 0);
            held = digest(store);
            QVERIFY(!held.isEmpty());
            engine.errors(); // what the first run said
        }
        QVERIFY(disk == u"mounted" ? small->fill() : preloaded.fill());

        QVERIFY(engine.launch());
        QVERIFY(engine.process().waitForFinished(20000));
        QCOMPARE(engine.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(engine.process().exitCode(), 1);
        const QString errors = QString::fromUtf8(engine.errors());
        const QString sentence =
            QStringLiteral("The disk holding the engine's store %1 is full (No space left "
                           "on device), so the engine does not start: make room on it, "
                           "then try again.")
                .arg(store);
        QVERIFY2(errors.contains(sentence), qPrintable(errors));
        QVERIFY2(!errors.contains(u"damaged"), qPrintable(errors));
        QCOMPARE(errors.count(u'\n'), 1); // one sentence on one line
        if (existing)
            QCOMPARE(digest(store), held);
        else
            QVERIFY2(!QFileInfo::exists(store), "a store that holds nothing stays behind");

        if (disk == u"mounted")
            small->free();
        else
            preloaded.makeRoom();
        QVERIFY(engine.start());
        const QJsonArray after =
            engine.get(QStringLiteral("snapshot")).object().value(QStringLiteral("workspaces")).toArray();
        if (existing) {
            QCOMPARE(after, clients);
        } else {
            QCOMPARE(after.size(), 1);
            QCOMPARE(text(after.first().toObject(), "name"), QStringLiteral("My channel"));
        }
        QVERIFY(engine.stop() >= 0);
        small.reset(); // before the engine's folder goes
    }

    // A store on a disk mounted read-only is no refused file: the engine says the disk is read-only and what
    // helps, and starts with what the store held once the disk can be written again.
    void aStoreOnAReadOnlyDiskIsSaidAsSuch()
    {
        std::optional<MountedDisk> disk; // goes after the engine, which stops first
        Engine engine;
        engine.keepErrors();
        if (!disk.emplace(engine.root(), "16m").mounted())
            QSKIP(qPrintable(QStringLiteral("a filesystem could not be mounted (%1): the test runs as root")
                                 .arg(disk->why())));
        const QString store = engine.home() + QStringLiteral("/engine.db");
        QVERIFY(engine.start());
        const QJsonArray clients =
            engine.get(QStringLiteral("snapshot")).object().value(QStringLiteral("workspaces")).toArray();
        QVERIFY(engine.stop() >= 0);
        const QByteArray held = digest(store);
        engine.errors();
        QVERIFY(disk->setReadOnly(true));

        QVERIFY(engine.launch());
        QVERIFY(engine.process().waitForFinished(20000));
        QCOMPARE(engine.process().exitCode(), 1);
        const QString errors = QString::fromUtf8(engine.errors());
        const QString sentence =
            QStringLiteral("The engine's store %1 is on a disk that is read-only (Read-only file system), so "
                           "the engine leaves it as it is and does not start: nothing in it was changed. "
                           "Mount the disk so that it can be written, then try again.")
                .arg(store);
        QVERIFY2(errors.contains(sentence), qPrintable(errors));
        QCOMPARE(errors.count(u'\n'), 1); // one sentence on one line

        QVERIFY(disk->setReadOnly(false));
        QCOMPARE(digest(store), held);
        QVERIFY(engine.start());
        QCOMPARE(
            engine.get(QStringLiteral("snapshot")).object().value(QStringLiteral("workspaces")).toArray(),
            clients);
        QVERIFY(engine.stop() >= 0);
        disk.reset(); // before the engine's folder goes
    }

    // A job during which the engine is taken down (killed, as a crash would) is taken up again at the next
    // start, three times at most: the fourth time it has failed and says why. The engine's own stop does not
    // count.
    void aJobThatKeepsTakingTheEngineDownIsGivenUp()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=3000"));
        Engine engine(env);
        QVERIFY(engine.start());
        const QString videoId = addVideo(engine, m_video);
        QVERIFY(!videoId.isEmpty());
        QVERIFY(!waitFor(engine, [&](const QJsonObject &s) {
                     return text(jobOf(s, videoId), "status") == u"running";
                 }).isEmpty());
        const QString jobId = text(jobOf(engine.get(QStringLiteral("snapshot")).object(), videoId), "id");

        // Takes the engine down (killed, or its own stop), starts it again and waits until it took the job
        // up again (its count moved the revision past `past`).
        const auto again = [&](bool kill, qint64 past) {
            if (kill) {
                engine.process().kill();
                engine.process().waitForFinished(5000);
            } else if (engine.stop() < 0) {
                return QJsonObject();
            }
            if (!engine.start())
                return QJsonObject();
            return waitFor(engine, [&](const QJsonObject &s) {
                return s.value(QStringLiteral("rev")).toInteger() > past ||
                       text(jobOf(s, videoId), "status") == u"failed";
            });
        };
        // Killed three times, stopped twice on the way: taken up each time.
        const QList<bool> kills{true, true, false, false, true};
        for (const bool kill : kills) {
            // The engine's own stop writes once (its count back), the start once more.
            const qint64 rev = revOf(engine) + (kill ? 0 : 1);
            const QJsonObject up = again(kill, rev);
            QVERIFY(!up.isEmpty());
            QCOMPARE(text(jobOf(up, videoId), "id"), jobId);
            QCOMPARE(text(jobOf(up, videoId), "status"), QStringLiteral("running"));
        }
        // The fourth kill: given up.
        const QJsonObject given = again(true, revOf(engine));
        QVERIFY(!given.isEmpty());
        const QJsonObject job = jobOf(given, videoId);
        QCOMPARE(text(job, "status"), QStringLiteral("failed"));
        QCOMPARE(text(job, "message"),
                 QStringLiteral("The engine ended 4 times while it cut this video, so the "
                                "cut was given up. Try it again to cut the video anew."));
        QCOMPARE(job.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
                 QStringLiteral("interrupted"));
        // And it stays so.
        QVERIFY(engine.stop() >= 0);
        QVERIFY(engine.start());
        QVERIFY(workerCaughtUp(engine, m_notAVideo));
        QCOMPARE(text(jobOf(engine.get(QStringLiteral("snapshot")).object(), videoId), "status"),
                 QStringLiteral("failed"));
    }
};

TAVO_TEST_GUILESS_MAIN(StandinFaultsTest)
#include "test_standin_faults.moc"
