// What the `tavo-vision` benchmarks share: the 1080p picture they matte and one timed run of the tool.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

extern char **environ;

namespace tavo::bench {

inline const QString dlibPhotos = QStringLiteral("/usr/share/doc/libdlib19.1/examples/faces/");
inline const QString opencvPhotos = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/");

inline bool ffmpeg(const QStringList &args)
{
    QProcess process;
    process.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The footballer seen from the side, 1920 x 1080.
inline bool makePicture(const QString &out)
{
    return ffmpeg({"-i", opencvPhotos + "messi5.jpg", "-vf",
                   "scale=-2:1080:flags=lanczos,pad=1920:1080:(ow-iw)/2:0,setsar=1", "-frames:v", "1", out});
}

// The machine's load average over the last minute, or -1.
inline double loadAverage()
{
    double load = -1;
    if (std::FILE *file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

struct Run {
    int status = -1;
    double wall = 0;
    double cpu = 0;
    double peakMegabytes = 0; // the tool's largest resident size
};

// One run of `tool` with `args`, its standard output in `outPath`, with `environment` ("NAME=value") added to
// this process's and, when `cpus` is given, on those processors alone. Its own CPU time and peak resident
// size come from wait4, which a QProcess cannot report.
inline Run runTool(const QByteArray &tool, const QStringList &args, const QString &outPath,
                   const std::vector<QByteArray> &environment = {}, const std::vector<int> &cpus = {})
{
    std::vector<QByteArray> storage{tool};
    for (const QString &a : args)
        storage.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> added = environment;
    std::vector<char *> envp;
    for (char **e = environ; *e; ++e)
        envp.push_back(*e);
    for (QByteArray &e : added)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus)
        CPU_SET(cpu, &set);
    const QByteArray out = QFile::encodeName(outPath);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        const int fd = open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_WRONLY);
        if (fd < 0 || null < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0)
            _exit(127);
        if (!cpus.empty() && sched_setaffinity(0, sizeof set, &set) != 0)
            _exit(127);
        // A forked child's peak resident size starts at this process's peak, and exec keeps it: from what
        // the child holds now (the pages it shares with this process) on, so the figure is the tool's own.
        const int peak = open("/proc/self/clear_refs", O_WRONLY);
        if (peak < 0 || write(peak, "5", 1) != 1)
            _exit(127);
        close(peak);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return {};
    const auto secondsOf = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {WEXITSTATUS(status), timer.nsecsElapsed() / 1e9,
            secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime), usage.ru_maxrss / 1024.0};
}

} // namespace tavo::bench
