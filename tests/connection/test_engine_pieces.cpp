// The engine's location, environment, set-up output reading, stamp, log and token, without running anything.
#include "../support/FileChecks.h"
#include "../support/TestMain.h"
#include "EngineTree.h"

#include <QRegularExpression>
#include <QTcpServer>

#include <sys/stat.h>

using tavo::EngineProcess;
using Location = EngineProcess::Location;
using Env = QMap<QString, QString>;

// Checks the parts of EngineProcess that can be tried without starting uv or the engine, from
// finding the engine's folder to making its token. Tests that need files build their own
// EngineTree and hand its context over, so no state passes from one test to another. Most of the
// rules stand as rows in the _data slots, and the slot of the same name runs once for each row.
// Env is declared as a metatype because the environment rows carry whole maps in their columns.
Q_DECLARE_METATYPE(Env)

namespace {

// Turns a report into one comparable string. A report with an empty detail ends in the bar, as in
// "aligner|", and so stays distinct from "-", which means no report at all.
QString report(const std::optional<EngineProcess::SetupProgress> &p)
{
    return p ? p->step + u'|' + p->detail : QStringLiteral("-");
}

} // namespace

// Qt Test finds the private slots by name and pairs X with X_data, so renaming one of a pair
// without the other takes the rows away from the test.
class EnginePiecesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A row names one variable and the value it must end up with, given what the app inherited and
    // what the caller passes as keys. Both kinds of location appear, because a bundled engine gets
    // its own uv and Python settings while a checkout keeps the developer's.
    void environment_data()
    {
        QTest::addColumn<bool>("bundled");
        QTest::addColumn<Env>("inherited");
        QTest::addColumn<Env>("keys");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // "<absent>" when the variable must not be set

        const QString absent = QStringLiteral("<absent>");
        const Env none;
        const auto env = [](const char *name, const char *value) {
            return Env{{QString::fromLatin1(name), QString::fromLatin1(value)}};
        };

        // Account tokens, client ids and secrets found in the app's own environment must not reach
        // the engine. They get there only through the keys argument, as the two "reaches the
        // engine" rows below show.
        QTest::newRow("inherited account token dropped")
            << false << env("TAVO_ACCOUNT_TOKEN", "t") << none << "TAVO_ACCOUNT_TOKEN" << absent;
        QTest::newRow("inherited stripe key dropped")
            << true << env("STRIPE_API_KEY", "s") << none << "STRIPE_API_KEY" << absent;
        QTest::newRow("inherited youtube secret dropped") << true << env("TAVO_YOUTUBE_CLIENT_SECRET", "y")
                                                          << none << "TAVO_YOUTUBE_CLIENT_SECRET" << absent;
        QTest::newRow("inherited instagram id dropped")
            << false << env("TAVO_INSTAGRAM_CLIENT_ID", "i") << none << "TAVO_INSTAGRAM_CLIENT_ID" << absent;
        QTest::newRow("inherited instagram secret dropped")
            << true << env("TAVO_INSTAGRAM_CLIENT_SECRET", "i") << none << "TAVO_INSTAGRAM_CLIENT_SECRET"
            << absent;
        QTest::newRow("retired gemini key dropped")
            << false << env("GEMINI_API_KEY", "g") << none << "GEMINI_API_KEY" << absent;
        QTest::newRow("retired openrouter key dropped")
            << true << env("OPENROUTER_API_KEY", "o") << none << "OPENROUTER_API_KEY" << absent;
        // The same name is given twice with different values: the inherited "t" is dropped and the
        // "k" from the keys arrives, so the dropping must not undo what the keys set.
        QTest::newRow("token from keys reaches the engine")
            << false << env("TAVO_ACCOUNT_TOKEN", "t") << env("TAVO_ACCOUNT_TOKEN", "k")
            << "TAVO_ACCOUNT_TOKEN"
            << "k";
        QTest::newRow("instagram from keys reaches the engine")
            << true << none << env("TAVO_INSTAGRAM_CLIENT_SECRET", "hosted") << "TAVO_INSTAGRAM_CLIENT_SECRET"
            << "hosted";
        QTest::newRow("unrelated variable kept") << true << env("LANG", "C.UTF-8") << none << "LANG"
                                                 << "C.UTF-8";
        // The inherited search path is not extended but replaced by a fixed list, so /home/me/bin
        // is gone from the result.
        QTest::newRow("search path replaced") << true << env("PATH", "/home/me/bin") << none << "PATH"
                                              << "/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin";
        // A PATH among the keys replaces even the fixed list, with nothing added in front or
        // behind.
        QTest::newRow("search path from keys wins") << true << none << env("PATH", "/x") << "PATH"
                                                    << "/x";
        QTest::newRow("unbuffered output") << false << none << none << "PYTHONUNBUFFERED"
                                           << "1";
        // The temporary folder's name is not known when the rows are made, so the angle brackets
        // mark places that environment() fills in from the context.
        QTest::newRow("home folder") << false << none << none << "TAVO_HOME"
                                     << "<support>";
        QTest::newRow("library folder") << true << none << none << "TAVO_LIBRARY"
                                        << "<library>";
        QTest::newRow("virtual env reaches a checkout")
            << false << env("VIRTUAL_ENV", "/v") << none << "VIRTUAL_ENV"
            << "/v";
        QTest::newRow("virtual env kept from bundled")
            << true << env("VIRTUAL_ENV", "/v") << none << "VIRTUAL_ENV" << absent;
        // For a bundled engine the pinned version beats the keys, the reverse of PATH above: 3.12
        // is asked for and 3.11 comes out. The next row gives a checkout the same key and there
        // 3.12 stays.
        QTest::newRow("bundled python pinned over keys")
            << true << none << env("UV_PYTHON", "3.12") << "UV_PYTHON"
            << "3.11";
        QTest::newRow("checkout python from keys") << false << none << env("UV_PYTHON", "3.12") << "UV_PYTHON"
                                                   << "3.12";
        QTest::newRow("bundled environment folder") << true << none << none << "UV_PROJECT_ENVIRONMENT"
                                                    << "<support>/engine-env";
        QTest::newRow("bundled interpreters folder") << true << none << none << "UV_PYTHON_INSTALL_DIR"
                                                     << "<support>/python";
        // The user's own cache folder is overridden for a bundled engine, while "checkout keeps
        // own uv cache" below expects the same inherited value to pass through.
        QTest::newRow("bundled download cache")
            << true << env("UV_CACHE_DIR", "/mine") << none << "UV_CACHE_DIR"
            << "<caches>/uv";
        QTest::newRow("bundled managed python only") << true << none << none << "UV_PYTHON_PREFERENCE"
                                                     << "only-managed";
        QTest::newRow("bundled ignores uv config") << true << none << none << "UV_NO_CONFIG"
                                                   << "1";
        QTest::newRow("checkout keeps own uv cache")
            << false << env("UV_CACHE_DIR", "/mine") << none << "UV_CACHE_DIR"
            << "/mine";
        QTest::newRow("checkout gets no project environment")
            << false << none << none << "UV_PROJECT_ENVIRONMENT" << absent;
    }
    void environment()
    {
        QFETCH(bool, bundled);
        QFETCH(Env, inherited);
        QFETCH(Env, keys);
        QFETCH(QString, name);
        QFETCH(QString, expected);

        EngineTree tree;
        auto context = tree.context();
        // Inserting replaces, so a row's PATH takes the place of the one the tree's context
        // already holds.
        for (auto it = inherited.begin(); it != inherited.end(); ++it)
            context.environment.insert(it.key(), it.value());
        // Neither folder has been created in this tree: the environment is worked out from the
        // kind of location and the context, with no project needed on disk.
        const Location location = bundled ? Location::bundled(tree.path(QStringLiteral("res/engine")))
                                          : Location::development(tree.path(QStringLiteral("backend")));
        const QProcessEnvironment env = EngineProcess::environment(location, keys, context);
        expected.replace(QStringLiteral("<support>"), context.supportDir)
            .replace(QStringLiteral("<caches>"), context.cachesDir)
            .replace(QStringLiteral("<library>"), context.libraryDir);
        // Asks whether the variable is there at all, since one set to an empty value would still
        // be passed on. In the other branch the fallback text makes an unset variable show up as
        // "<absent>" in the failure message.
        if (expected == QLatin1String("<absent>"))
            QVERIFY2(!env.contains(name), qPrintable(env.value(name)));
        else
            QCOMPARE(env.value(name, QStringLiteral("<absent>")), expected);
    }

    // Takes the search path twice from the same tree, before and after an ffmpeg program appears
    // in the resources. The folder is looked for on each call, so the second path has res/bin in
    // front and the fixed list unchanged behind it.
    void ffmpegFolderComesFirstOnThePath()
    {
        EngineTree tree;
        QVERIFY(tree.addBundledEngine());
        const QString path =
            EngineProcess::environment(Location::bundled(tree.path(QStringLiteral("res/engine"))), {},
                                       tree.context())
                .value(QStringLiteral("PATH"));
        QVERIFY(path.startsWith(QLatin1String("/usr/bin:")));

        QVERIFY(EngineTree::writeExecutable(tree.path(QStringLiteral("res/bin/ffmpeg")), "#!/bin/sh\n"));
        QCOMPARE(EngineProcess::ffmpegDirectory(tree.context()),
                 std::optional<QString>(tree.path(QStringLiteral("res/bin"))));
        const QString withTools =
            EngineProcess::environment(Location::bundled(tree.path(QStringLiteral("res/engine"))), {},
                                       tree.context())
                .value(QStringLiteral("PATH"));
        QCOMPARE(withTools, tree.path(QStringLiteral("res/bin")) +
                                QStringLiteral(":/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin"));
    }

    // With a checkout, ffmpeg is looked for beside the backend folder: src/backend leads to
    // src/linux/vendor/bin. The answer is the folder and not the program, and it stays empty until
    // the file there can be executed.
    void ffmpegFromADevelopersCheckout()
    {
        EngineTree tree;
        QVERIFY(tree.addProject(tree.path(QStringLiteral("src/backend"))));
        auto context = tree.context();
        context.environment.insert(QStringLiteral("TAVO_BACKEND"), tree.path(QStringLiteral("src/backend")));
        QCOMPARE(EngineProcess::ffmpegDirectory(context), std::nullopt);
        // Not executable: passed over.
        QVERIFY(EngineTree::writeFile(tree.path(QStringLiteral("src/linux/vendor/bin/ffmpeg")), "x"));
        QCOMPARE(EngineProcess::ffmpegDirectory(context), std::nullopt);
        QVERIFY(EngineTree::writeExecutable(tree.path(QStringLiteral("src/linux/vendor/bin/ffmpeg")), "x"));
        QCOMPARE(EngineProcess::ffmpegDirectory(context),
                 std::optional<QString>(tree.path(QStringLiteral("src/linux/vendor/bin"))));
    }

    // Chunks stand for single reads from a process, whose borders can fall anywhere: inside a
    // line, between the two characters of a line break or inside one UTF-8 character. The expected
    // lines must not depend on where they fall.
    void lineBuffer_data()
    {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QStringList>("before");  // lines handed out before the flush
        QTest::addColumn<QStringList>("flushed"); // the line the flush hands out, if any

        // uv redraws its progress with a lone carriage return, so that ends a line just as a
        // newline does.
        QTest::newRow("redraw with carriage return")
            << QByteArrayList{"Resolved 3 packages\rInstalled 3 packages\n"}
            << QStringList{"Resolved 3 packages", "Installed 3 packages"} << QStringList{};
        QTest::newRow("crlf ends one line")
            << QByteArrayList{"a\r\nb\r\n"} << QStringList{"a", "b"} << QStringList{};
        // The carriage return already ends "a" in the first read. The newline that opens the
        // second read must not add a blank line between "a" and "b".
        QTest::newRow("crlf split between reads")
            << QByteArrayList{"a\r", "\nb\n"} << QStringList{"a", "b"} << QStringList{};
        // "hel" waits for "lo" and the newline and goes out as "hello". "wor" and "ld" never see a
        // line break, so "world" comes only with the flush.
        QTest::newRow("line split between reads")
            << QByteArrayList{"hel", "lo\nwor", "ld"} << QStringList{"hello"} << QStringList{"world"};
        QTest::newRow("blank lines dropped, spaces and tabs trimmed")
            << QByteArrayList{"\n  \t\n\t x  y \t\n"} << QStringList{"x  y"} << QStringList{};
        QTest::newRow("invalid bytes replaced")
            << QByteArrayList{"bad \xff byte\n"} << QStringList{QStringLiteral("bad \uFFFD byte")}
            << QStringList{};
        // The two bytes of the accented letter arrive in different reads. Decoding each read by
        // itself would give replacement characters, so the first byte has to be held back until
        // the second is there.
        QTest::newRow("character split between reads")
            << QByteArrayList{"caf\xc3", "\xa9\n"} << QStringList{QStringLiteral("caf\u00e9")}
            << QStringList{};
        QTest::newRow("last line without a break")
            << QByteArrayList{"done\n  tail  "} << QStringList{"done"} << QStringList{"tail"};
        // What is left after the last break is trimmed to nothing, so the flush hands out no line,
        // just as a blank line in the middle is dropped.
        QTest::newRow("only white space left")
            << QByteArrayList{"x\n \t "} << QStringList{"x"} << QStringList{};

        // Output that does not break its line: 4 MiB of it, as a command writes it, in 16 KiB reads. The line
        // keeps its beginning; the next line is whole again.
        const qsizetype most = EngineProcess::LineBuffer::kMostLineChars;
        const QByteArrayList endless(256, QByteArray(16 * 1024, 'x'));
        // Text beyond the cap is thrown away up to the next line break, and that break also ends
        // the discarding: "next" arrives complete.
        QTest::newRow("a line past the cap keeps its beginning")
            << endless + QByteArrayList{"\nnext\n"} << QStringList{QString(most, u'x'), "next"}
            << QStringList{};
        // No line break ever comes, so nothing is handed out before the flush, and the flush gives
        // the kept beginning.
        QTest::newRow("an unbroken last line keeps its beginning")
            << endless << QStringList{} << QStringList{QString(most, u'x')};
        // A character of two UTF-16 units across the cap is left out whole, not cut in half.
        const QByteArray grin("\xf0\x9f\x98\x80");
        // The leading "a" shifts the pairs by one so that the last one straddles an even cap. With
        // a cap of 10, "a" and five faces make 11 units; the fifth face would need units 10 and
        // 11, so "a" and four faces remain, 9 units.
        QTest::newRow("a cut never halves a character")
            << QByteArrayList{"a", grin.repeated(most / 2), "\n"}
            << QStringList{u'a' + QString::fromUtf8(grin.repeated(most / 2 - 1))} << QStringList{};
    }
    // Compares before the flush as well as after it, so an unfinished line handed out too early is
    // caught. The second flush must add nothing: the first one has emptied the buffer.
    void lineBuffer()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QStringList, before);
        QFETCH(QStringList, flushed);
        QStringList lines;
        EngineProcess::LineBuffer buffer([&lines](const QString &line) { lines << line; });
        for (const QByteArray &chunk : chunks)
            buffer.append(chunk);
        QCOMPARE(lines, before);
        buffer.flush();
        QCOMPARE(lines, before + flushed);
        buffer.flush();
        QCOMPARE(lines, before + flushed);
    }

    // The wording is matched without regard to case, and signs of installing are looked at before
    // signs of downloading, which decides a line that holds both.
    void describeUvLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("detail");
        QTest::newRow("resolved") << "Resolved 112 packages in 3ms"
                                  << "Downloading";
        QTest::newRow("installed") << "Installed 112 packages in 2.1s"
                                   << "Installing";
        QTest::newRow("upper case") << "INSTALLING torch"
                                    << "Installing";
        QTest::newRow("install wins over download") << "Downloaded and installed numpy"
                                                    << "Installing";
        QTest::newRow("downloading") << "Downloading torch (1.2GiB)"
                                     << "Downloading";
        // A "Prepared" line counts as downloading. "Preparing" is the answer for lines that fit
        // neither group, such as the one naming the Python version.
        QTest::newRow("prepared") << "Prepared 40 packages in 9s"
                                  << "Downloading";
        QTest::newRow("anything else") << "Using CPython 3.11.9"
                                       << "Preparing";
    }
    void describeUvLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, detail);
        QCOMPARE(EngineProcess::describeUvLine(line), detail);
    }

    // Lines in one row are read in order and share the current step, so a percentage is reported
    // under the step named last. The first row shows it: after "STEP aligner", the 42% belongs to
    // the aligner.
    void prefetchLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("reports"); // "step|detail", or "-" for no report

        QTest::newRow("step then percentage")
            << QStringList{"STEP aligner loading the aligner", "fetched 42% of files"}
            << QStringList{"aligner|loading the aligner", "aligner|42% downloaded"};
        QTest::newRow("starts as speech")
            << QStringList{"model.bin 7% 2.1MB/s"} << QStringList{"speech|7% downloaded"};
        QTest::newRow("leading zeros dropped") << QStringList{"007%"} << QStringList{"speech|7% downloaded"};
        // Only the word STEP followed by a space and a name changes the step. "STEPS 12%" is
        // therefore read as ordinary output with a percentage, still under speech, and the other
        // two give no report.
        QTest::newRow("not step lines") << QStringList{"STEP", "STEPS 12%", "STEPPING aligner"}
                                        << QStringList{"-", "speech|12% downloaded", "-"};
        QTest::newRow("step without detail")
            << QStringList{"STEP aligner", "3%"} << QStringList{"aligner|", "aligner|3% downloaded"};
        // Extra spaces before the name are skipped, but after it just one space is taken as the
        // separator. The second one stays at the front of the detail.
        QTest::newRow("detail kept as written")
            << QStringList{"STEP  vad  two  spaces"} << QStringList{"vad| two  spaces"};
        QTest::newRow("last percentage taken")
            << QStringList{"10% then 20%"} << QStringList{"speech|20% downloaded"};
        // The three digits directly before the percent sign are taken, so 1234% turns into 234.
        // The number is passed on as text and is not held to 100.
        QTest::newRow("at most three digits")
            << QStringList{"1234%"} << QStringList{"speech|234% downloaded"};
        QTest::newRow("no percentage") << QStringList{"downloading weights"} << QStringList{"-"};
    }
    void prefetchLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, reports);
        // The caller owns the step and chooses where it starts. prefetchProgress changes it when
        // it meets a step line, so one variable has to serve the whole loop.
        QString step = QStringLiteral("speech");
        QStringList seen;
        for (const QString &line : lines)
            seen << report(EngineProcess::prefetchProgress(line, step));
        QCOMPARE(seen, reports);
    }

    // A stamp is the version, a hyphen and the first 16 hex digits of the lock file's SHA-256.
    // Without a version it begins with 0, and a missing lock file is hashed as if it had no
    // content instead of being an error.
    void stamp_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("hasLock");
        QTest::addColumn<QByteArray>("lock");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("version and lock") << "0.1.0" << true << QByteArray("abc") << "0.1.0-ba7816bf8f01cfea";
        QTest::newRow("no version") << "" << true << QByteArray("abc") << "0-ba7816bf8f01cfea";
        QTest::newRow("no lock file") << "2.0" << false << QByteArray() << "2.0-e3b0c44298fc1c14";
    }
    // The folder holds at most a uv.lock and no pyproject.toml, since the stamp depends on nothing
    // else in it.
    void stamp()
    {
        QFETCH(QString, version);
        QFETCH(bool, hasLock);
        QFETCH(QByteArray, lock);
        QFETCH(QString, stamp);
        EngineTree tree;
        const QString folder = tree.path(QStringLiteral("engine"));
        QDir().mkpath(folder);
        if (hasLock)
            QVERIFY(EngineTree::writeFile(folder + QStringLiteral("/uv.lock"), lock));
        QCOMPARE(EngineProcess::setupStamp(folder, version), stamp);
    }

    // Setup counts as done only while the marker file holds exactly the stamp for the current
    // version and lock file. One engine object is asked again after each change on disk, so its
    // answers must come from the files as they are and not from a value kept since it was made.
    void needsSetupComparesTheMarkerExactly()
    {
        EngineTree tree;
        QVERIFY(tree.addBundledEngine("lock one"));
        EngineProcess engine(tree.context());
        QVERIFY(engine.needsSetup());
        QVERIFY(!engine.isUpdating());

        const QString stamp =
            EngineProcess::setupStamp(tree.path(QStringLiteral("res/engine")), QStringLiteral("1.0.0"));
        QVERIFY(EngineTree::writeFile(engine.readyMarkerPath(), stamp.toUtf8()));
        QVERIFY(!engine.needsSetup());
        // A finished setup does not make this false: it tells whether an earlier setup left
        // something behind, not whether one is needed now. Before the marker was written both
        // answers were the other way round.
        QVERIFY(engine.isUpdating());

        // One added newline is enough to make the marker differ, as the comparison does not trim.
        QVERIFY(EngineTree::writeFile(engine.readyMarkerPath(), stamp.toUtf8() + '\n'));
        QVERIFY(engine.needsSetup());

        // A new build or new locked dependencies change the stamp.
        QVERIFY(EngineTree::writeFile(engine.readyMarkerPath(), stamp.toUtf8()));
        // The marker is correct again for 1.0.0, so the version alone causes the difference here:
        // the new stamp begins with 1.0.1.
        auto newer = tree.context();
        newer.version = QStringLiteral("1.0.1");
        QVERIFY(EngineProcess(newer).needsSetup());
        // Overwrites uv.lock under the unchanged version, which changes the hash half of the
        // stamp. The older engine object notices it as well.
        QVERIFY(tree.addBundledEngine("lock two"));
        QVERIFY(engine.needsSetup());
    }

    // The engine's database in the support folder is enough to count as an earlier run, even
    // though no setup marker was ever written.
    void isUpdatingAfterAnEngineRun()
    {
        EngineTree tree;
        EngineProcess engine(tree.context());
        QVERIFY(!engine.isUpdating());
        QVERIFY(EngineTree::writeFile(tree.support() + QStringLiteral("/engine.db"), "db"));
        QVERIFY(engine.isUpdating());
    }

    void aCheckoutNeverNeedsSetup()
    {
        EngineTree tree;
        QVERIFY(tree.addProject(tree.path(QStringLiteral("backend"))));
        auto context = tree.context();
        // Names the checkout directly, which makes the location a development one. Such a location
        // needs no marker file, and none is written here.
        context.environment.insert(QStringLiteral("TAVO_BACKEND"), tree.path(QStringLiteral("backend")));
        EngineProcess engine(context);
        QVERIFY(!engine.needsSetup());
        QVERIFY(!EngineProcess(tree.context()).needsSetup()); // no engine at all
    }

    // The rows fix the order of the search: the TAVO_BACKEND folder, then the engine in the
    // resources, then a backend folder near the executable. A folder counts only if it holds a
    // project; one without is passed over and the search goes on.
    void locate_data()
    {
        QTest::addColumn<QString>("override"); // "", "project" or "empty folder"
        QTest::addColumn<bool>("inResources");
        QTest::addColumn<QString>("checkout"); // where a "backend" folder sits, relative to the tree
        QTest::addColumn<QString>("expected"); // "development <folder>", "bundled <folder>" or "none"

        QTest::newRow("override wins") << "project" << true << ""
                                       << "development override";
        QTest::newRow("override without project passed over") << "empty folder" << true << ""
                                                              << "bundled res/engine";
        QTest::newRow("resources before a checkout") << "" << true << "backend"
                                                     << "bundled res/engine";
        // The executable's folder is app/bin, so its grandparent is the root of the tree, and that
        // is where this backend folder lies.
        QTest::newRow("checkout in the grandparent") << "" << false << "backend"
                                                     << "development backend";
        QTest::newRow("checkout beside the executable") << "" << false << "app/bin/backend"
                                                        << "development app/bin/backend";
        // The leading hyphen is a sign to locate() below: make the folder, but put no project into
        // it.
        QTest::newRow("checkout without project") << "" << false << "-backend"
                                                  << "none";
        QTest::newRow("nothing anywhere") << "" << false << ""
                                          << "none";
    }
    void locate()
    {
        QFETCH(QString, override);
        QFETCH(bool, inResources);
        QFETCH(QString, checkout);
        QFETCH(QString, expected);

        EngineTree tree;
        auto context = tree.context();
        if (!override.isEmpty()) {
            QDir().mkpath(tree.path(QStringLiteral("override")));
            if (override == QLatin1String("project"))
                QVERIFY(tree.addProject(tree.path(QStringLiteral("override"))));
            // Set for the empty folder too, because that row has to show the search moving on from
            // an override that holds no project.
            context.environment.insert(QStringLiteral("TAVO_BACKEND"), tree.path(QStringLiteral("override")));
        }
        if (inResources)
            QVERIFY(tree.addBundledEngine());
        if (checkout.startsWith(u'-'))
            QDir().mkpath(tree.path(checkout.mid(1)));
        else if (!checkout.isEmpty())
            QVERIFY(tree.addProject(tree.path(checkout)));

        const auto location = EngineProcess::locate(context);
        QString seen = QStringLiteral("none");
        if (location) {
            // Taking the path relative to the tree removes the temporary folder's changing name,
            // so the rows can spell out the expected folder.
            const QString relative = QDir(tree.path(QString())).relativeFilePath(location->folder);
            seen = (location->isBundled() ? QStringLiteral("bundled ") : QStringLiteral("development ")) +
                   relative;
        }
        QCOMPARE(seen, expected);
    }

    // The rows fix the order: the app's resources, the system folders, then .local/bin and
    // .cargo/bin in the home folder. A uv that cannot be executed does not stop the search, even
    // in the first place looked at.
    void findUV_data()
    {
        QTest::addColumn<QStringList>("executables");
        QTest::addColumn<QStringList>("plainFiles");
        QTest::addColumn<QString>("expected");
        QTest::newRow("resources first")
            << QStringList{"res/bin/uv", "sys/bin/uv", "home/.local/bin/uv"} << QStringList{} << "res/bin/uv";
        QTest::newRow("system folder next")
            << QStringList{"sys/bin/uv", "home/.local/bin/uv"} << QStringList{} << "sys/bin/uv";
        QTest::newRow("local before cargo") << QStringList{"home/.local/bin/uv", "home/.cargo/bin/uv"}
                                            << QStringList{} << "home/.local/bin/uv";
        QTest::newRow("cargo last") << QStringList{"home/.cargo/bin/uv"} << QStringList{}
                                    << "home/.cargo/bin/uv";
        QTest::newRow("not executable passed over")
            << QStringList{"home/.cargo/bin/uv"} << QStringList{"res/bin/uv"} << "home/.cargo/bin/uv";
        QTest::newRow("none") << QStringList{} << QStringList{"res/bin/uv"} << "";
    }
    void findUV()
    {
        QFETCH(QStringList, executables);
        QFETCH(QStringList, plainFiles);
        QFETCH(QString, expected);
        EngineTree tree;
        for (const QString &file : executables)
            QVERIFY(EngineTree::writeExecutable(tree.path(file), "#!/bin/sh\n"));
        for (const QString &file : plainFiles)
            QVERIFY(EngineTree::writeFile(tree.path(file), "#!/bin/sh\n"));
        // A folder named uv is no executable either.
        QDir().mkpath(tree.path(QStringLiteral("sys/bin/uv.d")));
        const auto uv = EngineProcess::findUV(tree.context());
        // No uv expected is compared with an empty string directly, since tree.path() of an empty
        // name would give the temporary folder itself.
        QCOMPARE(uv.value_or(QString()), expected.isEmpty() ? QString() : tree.path(expected));
    }

    // Opens the same log twice and expects both headers in it, with the text written in between: a
    // blank line, the title and the UTC time for each. The support folder does not exist yet at
    // the first call, so openLog has to create it.
    void logHeadersAppend()
    {
        EngineTree tree;
        const QRegularExpression header(QStringLiteral(
            "^\\n--- setup \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000\\nuv said\\n"
            "\\n--- engine start port 51234 \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000\\n$"));
        EngineProcess::LaunchError error;
        {
            // Held in a scope of its own so that the text is written out and the file let go
            // before the second call adds its header behind it.
            auto log = EngineProcess::openLog(tree.support(), QStringLiteral("setup"), &error);
            QVERIFY(log);
            log->write("uv said\n");
        }
        QVERIFY(EngineProcess::openLog(tree.support(), QStringLiteral("engine start port 51234"), &error));
        const QString logPath = tree.support() + QStringLiteral("/engine.log");
        const QString content = QString::fromUtf8(filecheck::readAll(logPath));
        QVERIFY2(header.match(content).hasMatch(), qPrintable(content));
        QCOMPARE(filecheck::modeOf(logPath), 0600);

        // The date is UTC now.
        const QString today = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd"));
        // Midnight UTC may pass between writing the header and reading the clock here, so
        // yesterday's date is accepted too. A header written at 23:59:59 would otherwise fail a
        // second later.
        QVERIFY(content.contains(QStringLiteral("--- setup ") + today) ||
                content.contains(
                    QStringLiteral("--- setup ") +
                    QDateTime::currentDateTimeUtc().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"))));
    }

    // A log left from before keeps its content and gets the new header behind it, while its rights
    // shrink to the owner's alone. Setting the mode only when creating the file would miss this
    // case.
    void aWiderLogIsNarrowed()
    {
        EngineTree tree;
        const QString logPath = tree.support() + QStringLiteral("/engine.log");
        QVERIFY(EngineTree::writeFile(logPath, "older run\n"));
        // Sets the wider mode outright, because the mode of a newly written file depends on the
        // umask of whoever runs the tests.
        QVERIFY(::chmod(QFile::encodeName(logPath).constData(), 0644) == 0);
        EngineProcess::LaunchError error;
        QVERIFY(EngineProcess::openLog(tree.support(), QStringLiteral("setup"), &error));
        QCOMPARE(filecheck::modeOf(logPath), 0600);
        QVERIFY(filecheck::readAll(logPath).startsWith("older run\n\n--- setup "));
    }

    void logThatCannotBeOpenedIsAnError()
    {
        EngineTree tree;
        // A file where the support folder should be.
        QVERIFY(EngineTree::writeFile(tree.path(QStringLiteral("blocked")), "x"));
        EngineProcess::LaunchError error;
        // The support folder would have to be created below a plain file, which the system
        // refuses. openLog then returns nothing and fills in the error, whose message starts with
        // the folder it could not use.
        QVERIFY(!EngineProcess::openLog(tree.path(QStringLiteral("blocked/tavo")), QStringLiteral("setup"),
                                        &error));
        QVERIFY2(error.message.startsWith(tree.path(QStringLiteral("blocked/tavo")) + QStringLiteral(": ")),
                 qPrintable(error.message));
    }

    void tokenIsTwoUpperCaseUuids()
    {
        // The fixed 4 marks a random UUID, and 8, 9, A or B at the start of the next group is its
        // variant. Two of them at 36 characters each, with hyphens and no braces or separator,
        // make the 72 checked below.
        const QRegularExpression uuid(
            QStringLiteral("^([0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}){2}$"));
        const QString a = EngineProcess::makeToken();
        const QString b = EngineProcess::makeToken();
        QCOMPARE(a.size(), 72);
        QVERIFY2(uuid.match(a).hasMatch(), qPrintable(a));
        QVERIFY(a != b);
        // The halves must differ as well: one UUID written twice would pass the pattern and the
        // length.
        QVERIFY(a.left(36) != a.mid(36));
    }

    // freePort returns a number and keeps no hold on the port, so a server can listen on it
    // straight away. The port is tried on the loopback address.
    void freePortCanBeBound()
    {
        const int port = EngineProcess::freePort();
        QTcpServer server;
        QVERIFY2(server.listen(QHostAddress::LocalHost, quint16(port)), qPrintable(server.errorString()));
    }
};

TAVO_TEST_GUILESS_MAIN(EnginePiecesTest)
#include "test_engine_pieces.moc"
