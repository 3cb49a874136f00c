// Settings and models, learning and the notes vault, caption styles and the agent. Where the real engine
// would ask an AI, the stand-in answers with plain counts and texts that say they come from a stand-in.
#include "Captions.h"
#include "Cutter.h"
#include "EngineServer.h"
#include "Model.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tavo::standin {

namespace {

// The settings route checks against this list, while the models route compares the same three
// names in its own branches. A provider added here needs a branch there as well, or its model list
// is answered as null.
const QStringList kProviders{QStringLiteral("gemini"), QStringLiteral("claude"), QStringLiteral("ollama")};
const QStringList kCookieBrowsers{QStringLiteral("off"), QStringLiteral("chrome"), QStringLiteral("brave"),
                                  QStringLiteral("safari"), QStringLiteral("firefox")};

QString vaultPath(const EngineConfig &config)
{
    return config.home + QStringLiteral("/vault");
}

// The "key: value" lines of a note's front matter, when its first line is "---" and a later one closes it.
QMap<QString, QString> frontMatter(const QString &text, qsizetype *bodyStart = nullptr)
{
    QMap<QString, QString> fields;
    const QStringList lines = text.split(u'\n');
    // Set before any early return, so a text with no front matter, or with one that is not closed,
    // counts as body from its first line.
    if (bodyStart)
        *bodyStart = 0;
    if (lines.isEmpty() || lines.first().trimmed() != u"---")
        return fields;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line == u"---") {
            // The index is that of the line after the closing "---". With the opening line at 0,
            // two fields at 1 and 2 and the closing line at 3, the body starts at 4.
            if (bodyStart)
                *bodyStart = i + 1;
            return fields;
        }
        // Only the first colon splits, so a value may hold colons of its own. Lines without a
        // colon, or starting with one, are passed over, and a repeated key keeps its last value.
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0)
            fields.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return {}; // never closed: no front matter
}

// Writes one of tavo's notes. A note at that path that tavo did not write is the user's and stays.
bool writeNote(const EngineConfig &config, const QString &relative, const QString &kind, const QString &body)
{
    const QString path = vaultPath(config) + u'/' + relative;
    QFile existing(path);
    // Ownership is read from the file itself: only a closed front matter with "author: tavo"
    // allows overwriting. A file that cannot be opened is treated like the user's own, because its
    // author cannot be checked.
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            return false;
        if (frontMatter(QString::fromUtf8(existing.readAll())).value(QStringLiteral("author")) != u"tavo")
            return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place on commit, so a write that fails
    // halfway leaves the earlier note as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The author line is what lets the next call recognise the note as its own. Without it the
    // first version would stay for good, since every later write would be refused.
    file.write(QStringLiteral("---\nauthor: tavo\nkind: %1\n---\n").arg(kind).toUtf8());
    file.write(body.toUtf8());
    return file.commit();
}

// Makes a file name by lowercasing and turning each character that is not a letter or digit into
// one dash, so "Ann & Bob" becomes "ann---bob". Slashes and dots turn into dashes too, which keeps
// the note directly in its folder.
QString noteName(const QString &text)
{
    QString name;
    for (const QChar c : text.toLower())
        name += c.isLetterOrNumber() ? c : u'-';
    return name.isEmpty() ? QStringLiteral("client") : name;
}

// Both the writing of a client's note and the links to it take the path from here, which keeps the
// two in step.
QString clientNotePath(const Workspace &ws)
{
    return QStringLiteral("clients/%1.md").arg(noteName(ws.name));
}

// A wiki link to a note: its path without ".md".
QString wikiLink(const QString &notePath, const QString &label)
{
    QString target = notePath;
    if (target.endsWith(QLatin1String(".md")))
        target.chop(3);
    return QStringLiteral("[[%1|%2]]").arg(target, label);
}

// Writes the notes the stand-in keeps: a read-me, one per client and one per finding, linked both ways.
// Answers how many it wrote.
qint64 writeVault(const Tx &tx, const EngineConfig &config)
{
    // writeNote answers a bool that is added as 0 or 1, so a note refused because it is the
    // user's, or one that failed to save, is left out of the count without stopping the rest.
    qint64 written = 0;
    const QList<Finding> findings = tx.readAll<Finding>(kind::findings);
    const QList<Workspace> workspaces = tx.readAll<Workspace>(kind::workspaces);
    QString readme = QStringLiteral("# Notes\n\nThese notes were written by tavo's stand-in engine. They hold "
                                    "counts of your clips, not learnings: the stand-in has no AI.\n");
    if (!workspaces.isEmpty()) {
        readme += QStringLiteral("\n## Clients\n\n");
        for (const Workspace &ws : workspaces)
            readme += QStringLiteral("- ") + wikiLink(clientNotePath(ws), ws.name) + u'\n';
    }
    written += writeNote(config, QStringLiteral("README.md"), QStringLiteral("index"), readme);
    for (const Workspace &ws : workspaces) {
        qint64 approved = 0;
        qint64 rejected = 0;
        const QList<Clip> clips = clipsOfWorkspace(tx, ws.id);
        for (const Clip &clip : clips) {
            // The comparison adds 1 or 0. A clip with any other review value counts in neither
            // sum, only in the total of clips.
            approved += clip.review == u"approved";
            rejected += clip.review == u"rejected";
        }
        // Each arg call fills every place with its number, so the approved and rejected counts
        // appear both in the list and in the table. Five clips with two approved and one rejected
        // read 5, 2 and 1 in the list.
        QString body = QStringLiteral("# %1\n\nStand-in counts of %1's clips (no AI).\n\n"
                                      "- %2 clips\n- %3 approved\n- %4 rejected\n\n"
                                      "| Review | Clips |\n|---|---:|\n| approved | %3 |\n| rejected | %4 |\n")
                           .arg(ws.name)
                           .arg(clips.size())
                           .arg(approved)
                           .arg(rejected);
        QStringList links;
        // Only findings that have a note path are linked, the same condition the loop below uses
        // to write them, so no link is made for a finding that gets no note.
        for (const Finding &finding : findings) {
            if (finding.scopeId == ws.id && finding.notePath)
                links << QStringLiteral("- ") + wikiLink(*finding.notePath, QStringLiteral("What the counts say"));
        }
        if (!links.isEmpty())
            body += QStringLiteral("\n## Findings\n\n") + links.join(u'\n') + u'\n';
        written += writeNote(config, clientNotePath(ws), QStringLiteral("client"), body);
    }
    for (const Finding &finding : findings) {
        if (!finding.notePath)
            continue;
        QString body = QStringLiteral("# Finding\n\n%1\n").arg(finding.statement);
        for (const Workspace &ws : workspaces) {
            if (ws.id == finding.scopeId)
                body += QStringLiteral("\nFor %1.\n").arg(wikiLink(clientNotePath(ws), ws.name));
        }
        written += writeNote(config, *finding.notePath, QStringLiteral("finding"), body);
    }
    return written;
}

// The first line of a note's text after its front matter and headings.
QString summaryOf(const QString &text)
{
    // Stays 0 when there is no front matter, and the search then begins at the top. For a
    // finding's note the "# Finding" heading and the blank line are passed over, and the statement
    // becomes the summary.
    qsizetype bodyStart = 0;
    frontMatter(text, &bodyStart);
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = bodyStart; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            return line;
    }
    return {};
}

// Builds the index from the files on disk, not from the store, so the user's own notes appear
// beside tavo's. A vault folder that does not exist gives an index with no notes and is not
// created here.
KnowledgeIndex readVault(const EngineConfig &config)
{
    KnowledgeIndex index;
    index.path = vaultPath(config);
    index.exists = QFileInfo(index.path).isDir();
    if (!index.exists)
        return index;
    QDirIterator it(index.path, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    QList<KnowledgeIndex::Note> notes;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The raw bytes are kept because the hash is taken over the file as stored, front matter
        // included; the decoded text serves only the fields and the summary.
        const QByteArray bytes = file.readAll();
        const QString text = QString::fromUtf8(bytes);
        const QMap<QString, QString> fields = frontMatter(text);
        KnowledgeIndex::Note note;
        note.path = QDir(index.path).relativeFilePath(path);
        // A note without tavo's fields is the user's own.
        note.author = fields.value(QStringLiteral("author"), QStringLiteral("owner"));
        note.kind = fields.value(QStringLiteral("kind"));
        note.summary = summaryOf(text);
        note.mtime = double(QFileInfo(path).lastModified().toSecsSinceEpoch());
        note.sha = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
        notes.append(note);
    }
    // The directory iterator promises no order, so sorting by relative path gives the same list
    // for the same files.
    std::sort(notes.begin(), notes.end(), [](const auto &a, const auto &b) { return a.path < b.path; });
    index.notes = notes;
    return index;
}

// One finding per client, counting the review decisions: honest numbers, not an AI's reading.
qint64 countFindings(Tx &tx)
{
    qint64 count = 0;
    for (const Workspace &ws : tx.readAll<Workspace>(kind::workspaces)) {
        qint64 approved = 0;
        qint64 rejected = 0;
        for (const Clip &clip : clipsOfWorkspace(tx, ws.id)) {
            approved += clip.review == u"approved";
            rejected += clip.review == u"rejected";
        }
        // A client with no judged clips gets no finding, which also keeps "0 of 0" out of the
        // statement. A finding stored earlier is left untouched.
        if (approved + rejected == 0)
            continue;
        // The id is derived from the workspace, so a later run updates the same record instead of
        // adding another. Only a new record gets its first-seen time; the counts, statement and
        // update time are set anew on each pass. Three approved and one rejected read "3 of 4".
        const QString id = QStringLiteral("find_") + ws.id;
        Finding finding = tx.read<Finding>(kind::findings, id).value_or(Finding{});
        if (finding.id.isEmpty()) {
            finding.id = id;
            finding.firstSeen = nowIso();
        }
        finding.scope = QStringLiteral("workspace");
        finding.scopeId = ws.id;
        finding.dims = {{QStringLiteral("review"), QStringLiteral("approved")}};
        finding.statement =
            QStringLiteral("Stand-in count, not a learning: %1 of %2 judged clips were approved.")
                .arg(approved)
                .arg(approved + rejected);
        finding.nYes = approved;
        finding.nNo = rejected;
        finding.metric = QStringLiteral("hold");
        finding.status = QStringLiteral("observed");
        // Having this path set is what makes writeVault write a note for the finding and link it
        // from the client's note.
        finding.notePath = QStringLiteral("findings/%1.md").arg(id);
        finding.updatedAt = nowIso();
        tx.write(kind::findings, finding.id, finding);
        ++count;
    }
    return count;
}

AgentRun requireRun(const Tx &tx, const QString &id)
{
    return tx.require<AgentRun>(kind::agentRuns, id,
                                QStringLiteral("No agent run with the id \"%1\".").arg(id));
}

// A step is free exactly when its cost is zero, and the run route asks for confirmation as soon as
// one step is not free. A new kind of step with a price therefore needs no extra check there.
AgentStep step(const QString &op, const QString &label, double cost)
{
    return AgentStep{op, label, cost, cost == 0, QStringLiteral("pending")};
}

// The stand-in agent understands three words and says so.
AgentPlan planFor(const AgentAsk &ask, const QList<QString> &clipIds)
{
    const QString prompt = ask.prompt.toLower();
    AgentPlan plan;
    const bool approve = prompt.contains(u"approve");
    const bool reject = prompt.contains(u"reject");
    // Approving wins when the prompt holds both words. With no clips to act on, the prompt falls
    // through and may still match "more", which in turn needs a video.
    if ((approve || reject) && !clipIds.isEmpty()) {
        const QString word = approve ? QStringLiteral("approved") : QStringLiteral("rejected");
        plan.summary =
            QStringLiteral("Stand-in agent (no AI): mark %1 clip(s) %2.").arg(clipIds.size()).arg(word);
        plan.steps = {step(approve ? QStringLiteral("approve") : QStringLiteral("reject"),
                           QStringLiteral("Mark %1 clip(s) %2").arg(clipIds.size()).arg(word), 0)};
    } else if (prompt.contains(u"more") && ask.videoId) {
        plan.summary = QStringLiteral("Stand-in agent (no AI): find two more clips in the video.");
        plan.steps = {step(QStringLiteral("more_clips"), QStringLiteral("Find two more clips"), 0.02)};
    } else {
        // The steps stay empty here, and that is how the run route tells a question from a plan:
        // it refuses to start a run without steps.
        plan.summary =
            QStringLiteral("The stand-in agent has no AI and knows only a few words. What should it do: "
                           "approve the clip or reject the clip or find more clips?");
    }
    return plan;
}

} // namespace

// The handlers keep a reference to the context, so it has to outlive the router. Those that work
// on records do so inside one store read or write, return the result from it and reply afterwards;
// an HttpError thrown in between skips the reply.
void addKnowledgeRoutes(Router &router, EngineContext &context)
{
    router.add("GET", "settings", [&context](Call &call) {
        call.reply(context.store.read([&](const Tx &tx) { return currentSettings(tx, context.config); }));
    });

    router.add("PUT", "settings", [&context](Call &call) {
        const auto update = call.body<SettingsUpdate>();
        // Both fields are checked before the store is opened for writing, so an update with one
        // good and one bad field changes nothing.
        if (update.llm &&
            (!kProviders.contains(update.llm->provider) || update.llm->model.trimmed().isEmpty()))
            throw HttpError::unprocessable(
                QStringLiteral("\"llm\" needs a provider of %1 and a model.").arg(kProviders.join(u", ")));
        if (update.youtubeCookies && !kCookieBrowsers.contains(*update.youtubeCookies))
            throw HttpError::unprocessable(
                QStringLiteral("\"youtube_cookies\" should be one of %1.").arg(kCookieBrowsers.join(u", ")));
        const EngineSettings settings = context.store.write([&](Tx &tx) {
            // Starts from the saved choices, or from the current settings when none were saved, so
            // a field left out of the update keeps its value.
            EngineSettings stored = tx.read<EngineSettings>(kind::settings, QStringLiteral("engine"))
                                        .value_or(currentSettings(tx, context.config));
            if (update.llm)
                stored.llm = *update.llm;
            if (update.youtubeCookies)
                stored.youtubeCookies = update.youtubeCookies;
            // Only the choices are kept; what the machine offers is read anew every time.
            EngineSettings kept;
            // A fresh record receives just the two choices, while the answer comes from
            // currentSettings and so may carry more than what was written.
            kept.llm = stored.llm;
            kept.youtubeCookies = stored.youtubeCookies;
            tx.write(kind::settings, QStringLiteral("engine"), kept);
            return currentSettings(tx, context.config);
        });
        call.reply(settings);
    });

    router.add("GET", "models", [](Call &call) {
        // A missing provider becomes an empty text, matches no branch and gets the same null
        // answer as an unknown name.
        const QString provider = call.query("provider").value_or(QString());
        if (provider == u"gemini")
            call.reply(ModelList{
                {QStringLiteral("models/gemini-2.5-flash"), QStringLiteral("models/gemini-2.5-pro")}});
        else if (provider == u"claude")
            call.reply(ModelList{{QStringLiteral("claude-sonnet-4-5"), QStringLiteral("claude-haiku-4-5")}});
        else if (provider == u"ollama")
            call.reply(ModelList{}); // no local models on the stand-in
        else
            call.replyRaw("null");
    });

    router.add("GET", "workspaces/{}/learning", [&context](Call &call) {
        const LearningReport report = context.store.read([&](const Tx &tx) {
            const Workspace ws = requireWorkspace(tx, call.param(0));
            LearningReport report;
            report.workspaceId = ws.id;
            report.explore.mode = ws.explore.value_or(QStringLiteral("conservative"));
            const QList<Publication> publications = tx.readAll<Publication>(kind::publications);
            for (const Channel &channel : tx.readAll<Channel>(kind::channels)) {
                if (channel.workspaceId != ws.id)
                    continue;
                LearningReport::Explore::ChannelRate rate;
                rate.channelId = channel.id;
                // The publications were read once before the loop and are scanned again for each
                // channel; only those with the status "published" add to the rate.
                for (const Publication &p : publications)
                    rate.published += p.channelId == channel.id && p.status == u"published";
                report.explore.channels.append(rate);
            }
            for (const Finding &finding : tx.readAll<Finding>(kind::findings)) {
                if (finding.scopeId == ws.id)
                    report.findings.append(finding);
            }
            report.posteriors = captionPosteriors(clipsOfWorkspace(tx, ws.id), ws.id);
            return report;
        });
        call.reply(report);
    });

    router.add("GET", "knowledge/brief", [&context](Call &call) {
        const auto workspaceId = call.query("workspace_id");
        const auto stage = call.query("stage");
        if (!workspaceId || !stage || stage->isEmpty())
            throw HttpError::unprocessable(QStringLiteral("\"workspace_id\" and \"stage\" are needed."));
        const DecisionBrief brief = context.store.read([&](const Tx &tx) {
            const Workspace ws = requireWorkspace(tx, *workspaceId);
            DecisionBrief brief;
            brief.stage = *stage;
            QStringList lines{
                QStringLiteral("Stand-in brief for the %1 stage of %2 (no AI).").arg(*stage, ws.name)};
            for (const Finding &finding : tx.readAll<Finding>(kind::findings)) {
                if (finding.scopeId != ws.id)
                    continue;
                lines.append(finding.statement);
                brief.findingIds.append(finding.id);
                if (finding.notePath)
                    brief.notePaths.append(*finding.notePath);
            }
            brief.text = lines.join(u'\n');
            // A rough size, counting the pieces between spaces. The newlines that join the lines
            // do not split, so "a b\nc d" counts as 3.
            brief.tokens = brief.text.split(u' ', Qt::SkipEmptyParts).size();
            return brief;
        });
        call.reply(brief);
    });

    router.add("GET", "knowledge", [&context](Call &call) { call.reply(readVault(context.config)); });

    router.add("POST", "knowledge/rebuild", [&context](Call &call) {
        const qint64 written =
            context.store.read([&](const Tx &tx) { return writeVault(tx, context.config); });
        // The two numbers can differ: the first counts notes written by this call, the second
        // every readable Markdown file in the vault, the user's included.
        call.reply(KnowledgeRebuild{written, qint64(readVault(context.config).notes.size())});
    });

    router.add("POST", "learning/run", [&context](Call &call) {
        LearningRun run = context.store.write([&](Tx &tx) {
            LearningRun run;
            // The findings have to be counted before the vault is written, because the notes quote
            // their statements and link to them. The other way round, the notes would show the
            // numbers of the run before.
            run.findings = countFindings(tx);
            run.cells = tx.readAll<Workspace>(kind::workspaces).size();
            run.notes = writeVault(tx, context.config);
            return run;
        });
        run.indexed = readVault(context.config).notes.size();
        call.reply(run);
    });

    router.add("GET", "captions/styles", [](Call &call) { call.reply(captionCatalogue()); });

    router.add("POST", "agent/ask", [&context](Call &call) {
        const auto ask = call.body<AgentAsk>();
        if (ask.prompt.trimmed().isEmpty())
            throw HttpError::unprocessable(QStringLiteral("Say what the agent should do."));
        const AgentRun run = context.store.write([&](Tx &tx) {
            if (ask.workspaceId)
                requireWorkspace(tx, *ask.workspaceId);
            QList<QString> clipIds = ask.clipIds;
            for (const QString &id : clipIds)
                requireClip(tx, id);
            if (ask.videoId) {
                requireVideo(tx, *ask.videoId);
                // Clips named in the request take precedence; the video's clips stand in only when
                // none were named. Asking to approve with just a video therefore plans for all of
                // its clips.
                if (clipIds.isEmpty()) {
                    for (const Clip &clip : clipsOfVideo(tx, *ask.videoId))
                        clipIds.append(clip.id);
                }
            }
            AgentRun run;
            run.id = tx.newId(QStringLiteral("run"));
            run.workspaceId = ask.workspaceId;
            run.prompt = ask.prompt.trimmed();
            // The resolved clip ids are saved with the run, so starting it later acts on the clips
            // the plan counted, even if the video has gained others since.
            run.context = AgentRun::Context{ask.videoId, clipIds};
            run.plan = planFor(ask, clipIds);
            run.status = QStringLiteral("proposed");
            for (const AgentStep &s : run.plan.steps)
                run.estCost += s.costUsd;
            run.createdAt = nowIso();
            tx.write(kind::agentRuns, run.id, run);
            return run;
        });
        call.reply(run);
    });

    router.add("POST", "agent/runs/{}/run", [&context](Call &call) {
        const auto body = call.body<ConfirmBody>();
        const AgentRun run = context.store.write([&](Tx &tx) {
            AgentRun run = requireRun(tx, call.param(0));
            // Starting moves a run out of "proposed", so a second request for the same run ends
            // here and cannot repeat its steps.
            if (run.status != u"proposed")
                throw HttpError::conflict(QStringLiteral("The run was started or set aside already."));
            if (run.plan.steps.isEmpty())
                throw HttpError::conflict(
                    QStringLiteral("This run asks a question; there is nothing to run."));
            const bool paid = std::any_of(run.plan.steps.begin(), run.plan.steps.end(),
                                          [](const AgentStep &s) { return !s.free; });
            // Checked before the first step, so an unconfirmed plan leaves reviews and jobs
            // untouched. The run stays proposed and can be started again with the confirmation.
            if (paid && !body.confirm)
                throw HttpError(402, QStringLiteral("confirm_needed"),
                                QStringLiteral("This plan has steps that cost money; confirm it first."));
            AgentUndo undo;
            bool waiting = false;
            for (AgentStep &s : run.plan.steps) {
                if (s.op == u"approve" || s.op == u"reject") {
                    for (const QString &id : run.context.clipIds) {
                        // A clip may have gone since the plan was made. It is passed over, and the
                        // step still ends as done for the others.
                        auto clip = tx.read<Clip>(kind::clips, id);
                        if (!clip)
                            continue;
                        // The old review has to be noted before setReview puts the new one in its
                        // place; undo restores exactly these values.
                        undo.reviews.insert(clip->id, clip->review);
                        setReview(tx, *clip,
                                  s.op == u"approve" ? QStringLiteral("approved")
                                                     : QStringLiteral("rejected"));
                    }
                    s.status = QStringLiteral("done");
                } else if (s.op == u"more_clips" && run.context.videoId) {
                    const Video video = requireVideo(tx, *run.context.videoId);
                    // No second job is queued while the video's latest one is active. The step is
                    // skipped rather than failed, so the remaining steps still run.
                    if (video.latestJob && video.latestJob->isActive()) {
                        s.status = QStringLiteral("skipped");
                        continue;
                    }
                    // The new job takes over the options of the video's latest job, or the
                    // defaults when there is none.
                    JobOptions options =
                        video.latestJob ? video.latestJob->options.value_or(JobOptions{}) : JobOptions{};
                    Job job = queueJob(tx, video.id, QStringLiteral("more"), options);
                    job.clipsExpected = 2;
                    saveJob(tx, job);
                    // The step ends with its job, and the run with it.
                    tx.write(kind::agentJobs, job.id, AgentJob{run.id, job.id});
                    s.status = QStringLiteral("pending");
                    waiting = true;
                } else {
                    s.status = QStringLiteral("skipped");
                }
            }
            // Only changed reviews can be taken back. A run that merely queued a job, or found
            // none of its clips, is not undoable and gets no undo record.
            run.undoable = !undo.reviews.isEmpty();
            run.cost = 0;
            // Only steps finished here are charged. A plan to find more clips is estimated at 0.02
            // but shows a cost of 0 at this point, because its step is still pending.
            for (const AgentStep &s : run.plan.steps)
                run.cost += s.status == u"done" ? s.costUsd : 0;
            if (waiting) {
                run.status = QStringLiteral("running");
            } else {
                run.status = QStringLiteral("done");
                run.finishedAt = nowIso();
            }
            if (run.undoable)
                tx.write(kind::agentUndo, run.id, undo);
            tx.write(kind::agentRuns, run.id, run);
            return run;
        });
        // Called after the write has returned, so a job queued in it is already in the store when
        // the cutter looks. It is also called when no job was queued.
        context.cutter->wake();
        call.reply(run);
    });

    router.add("POST", "agent/runs/{}/{}", [&context](Call &call) {
        // This pattern fits "run" as well, which has its own route above; if it got here it would
        // be answered as not found.
        const QString action = call.param(1);
        if (action != u"cancel" && action != u"undo")
            throw HttpError::notFound(QStringLiteral("Agent runs know run, cancel and undo."));
        const AgentRun run = context.store.write([&](Tx &tx) {
            AgentRun run = requireRun(tx, call.param(0));
            if (action == u"cancel") {
                if (run.status != u"proposed" && run.status != u"running")
                    throw HttpError::conflict(QStringLiteral("The run has ended already."));
                // A running run stops the job it waits on; stopping the job ends the run.
                for (const AgentJob &link : tx.readAll<AgentJob>(kind::agentJobs)) {
                    if (link.runId != run.id)
                        continue;
                    const auto job = tx.read<Job>(kind::jobs, link.jobId);
                    if (job && job->isActive())
                        stopJob(tx, job->id);
                }
                // Stopping a job can change the stored run, so the copy read earlier may be out of
                // date. Writing that copy back would overwrite what the stop recorded; if the run
                // is already canceled, it is answered as it stands.
                run = requireRun(tx, run.id);
                if (run.status == u"canceled")
                    return run;
                run.status = QStringLiteral("canceled");
                run.finishedAt = nowIso();
            } else {
                if (run.status != u"done" || !run.undoable)
                    throw HttpError::conflict(QStringLiteral("This run cannot be undone."));
                const AgentUndo undo = tx.read<AgentUndo>(kind::agentUndo, run.id).value_or(AgentUndo{});
                for (auto it = undo.reviews.cbegin(); it != undo.reviews.cend(); ++it) {
                    // Clips that no longer exist are passed over, and the others get back the
                    // review they had before the run.
                    if (auto clip = tx.read<Clip>(kind::clips, it.key())) {
                        setReview(tx, *clip, it.value());
                    }
                }
                // The saved reviews serve one undo only. With the record gone and the status
                // changed, a second undo is refused by the check above.
                tx.remove(kind::agentUndo, run.id);
                run.status = QStringLiteral("undone");
                run.undoable = false;
            }
            tx.write(kind::agentRuns, run.id, run);
            return run;
        });
        call.reply(run);
    });
}

} // namespace tavo::standin
