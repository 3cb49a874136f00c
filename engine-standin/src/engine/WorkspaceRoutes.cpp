// Clients and what hangs on them: the client itself, its logo and reference clips, its strategy draft, its
// invoices, its channels and its YouTube connection (completed on a page the browser opens).
#include "EngineServer.h"
#include "Model.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tavo::standin {

namespace {

// The anchors make the whole string count: "#f4c21b" and "#F4C21B" match, while the short form
// "#fff" and eight digits with an alpha part do not.
const QRegularExpression kColor(QStringLiteral("^#[0-9A-Fa-f]{6}$"));

// Throws instead of returning a flag, so the handlers call it before they open the transaction and
// a bad colour ends the request with nothing written.
void checkColor(const QString &color)
{
    if (!kColor.match(color).hasMatch())
        throw HttpError::unprocessable(
            QStringLiteral("\"color\" should be \"#\" and six hexadecimal digits."));
}

// Everything of one client goes with it; the files in its folder stay.
void dropWorkspace(Tx &tx, const QString &id)
{
    // A video's rows are tied to it in three ways: clips are found through clipsOfVideo, jobs
    // carry its id in videoId, and its words share its key. They are all cleared before the video
    // row itself goes, while video.id still leads to them.
    for (const Video &video : tx.readAll<Video>(kind::videos)) {
        if (!videoOfWorkspace(video, id))
            continue;
        for (const Clip &clip : clipsOfVideo(tx, video.id)) {
            tx.remove(kind::clips, clip.id);
            // Version keys begin with the clip's id and a "#". Comparing with the separator
            // included keeps neighbours apart: for the clip "c1" the key "c1#2" matches, while
            // "c10#2" does not.
            for (const auto &[versionId, json] : tx.list(kind::clipVersions)) {
                if (versionId.startsWith(clip.id + u'#'))
                    tx.remove(kind::clipVersions, versionId);
            }
        }
        for (const Job &job : tx.readAll<Job>(kind::jobs)) {
            if (job.videoId == video.id) {
                tx.remove(kind::jobs, job.id);
                // These rows are stored under the job's own id, so they have to go together with
                // the job; nothing in them is searched for here.
                tx.remove(kind::moreFound, job.id);
            }
        }
        tx.remove(kind::words, video.id);
        tx.remove(kind::videos, video.id);
    }
    // T appears in none of the parameters, so the compiler cannot deduce it and each call has to
    // name it through operator(). A row type used here needs an id member that is also its key in
    // the store.
    const auto dropWhere = [&tx]<class T>(std::string_view rows, auto belongs) {
        for (const T &row : tx.readAll<T>(rows)) {
            if (belongs(row))
                tx.remove(rows, row.id);
        }
    };
    dropWhere.operator()<Channel>(kind::channels, [&](const Channel &c) { return c.workspaceId == id; });
    dropWhere.operator()<PostingPlan>(kind::plans, [&](const PostingPlan &p) { return p.workspaceId == id; });
    dropWhere.operator()<Invoice>(kind::invoices, [&](const Invoice &i) { return i.workspaceId == id; });
    dropWhere.operator()<Review>(kind::reviews, [&](const Review &r) { return r.workspaceId == id; });
    dropWhere.operator()<Publication>(kind::publications,
                                      [&](const Publication &p) { return p.workspaceId == id; });
    dropWhere.operator()<WatchedAccount>(kind::watched,
                                         [&](const WatchedAccount &w) { return w.workspaceId == id; });
    // Findings name their owner in scopeId, not in workspaceId as the other rows around here do.
    dropWhere.operator()<Finding>(kind::findings, [&](const Finding &f) { return f.scopeId == id; });
    dropWhere.operator()<ResourceRequest>(kind::requests,
                                          [&](const ResourceRequest &r) { return r.workspaceId == id; });
    dropWhere.operator()<AgentRun>(kind::agentRuns, [&](const AgentRun &r) { return r.workspaceId == id; });
    // The client's own row goes last, after everything that refers to it by id.
    tx.remove(kind::workspaces, id);
}

// What the stand-in can say about a reference clip without looking at its shots.
ClipReference measure(const QString &workspaceId, const ReferenceBody &body)
{
    // The result has no id yet: the references route gives it one when it stores it. A failure is
    // not thrown but returned as a reference with the status "failed" and a note, so the user sees
    // in the list why it has no measures.
    ClipReference reference;
    reference.workspaceId = workspaceId;
    reference.label = body.label;
    reference.source = body.source;
    reference.createdAt = nowIso();
    const QUrl url(body.source);
    // A "file:" address is turned into a path; anything else is taken as a path as it stands. A
    // web link therefore ends up as the name of a file that does not exist, which leads to the
    // "cannot download" note below. A relative path is resolved against the engine's working
    // directory.
    const QString path = QFileInfo(url.isLocalFile() ? url.toLocalFile() : body.source).absoluteFilePath();
    // The probe runs only on an existing file. No value here can thus mean two things, no such
    // file or a file that does not read as a video, and the note below asks isFile again to tell
    // them apart.
    const std::optional<double> seconds = QFileInfo(path).isFile() ? probeDuration(path) : std::nullopt;
    if (!seconds) {
        reference.note =
            QFileInfo(path).isFile()
                ? QStringLiteral("The stand-in engine could not read this file as a video.")
                : QStringLiteral("The stand-in engine cannot download reference clips. Add a clip "
                                 "from this computer instead.");
        reference.readStatus = QStringLiteral("failed");
        return reference;
    }
    constexpr double shot =
        2.5; // no shot detection here: one cut every 2.5 seconds, said plainly in the note
    reference.seconds = *seconds;
    // Only whole cuts count. A clip of 31 seconds gives 31 / 2.5 = 12.4, so 12 cuts, and 12 / 31 *
    // 60 is about 23.2 cuts per minute. The test for zero on the next line keeps an empty clip
    // from dividing by zero.
    reference.cuts = qint64(std::floor(*seconds / shot));
    reference.cutsPerMinute = *seconds > 0 ? double(reference.cuts) / *seconds * 60 : 0;
    reference.medianShotS = shot;
    // The shot lengths are fixed shares of the assumed 2.5 seconds: 1.75 tight, 3.5 loose and 1.25
    // shortest, whatever the clip is.
    reference.tightShotS = shot * 0.7;
    reference.looseShotS = shot * 1.4;
    reference.shortestShotS = shot * 0.5;
    // Normally 1.5 seconds, but never later than the end of the clip: a clip of one second gets
    // its first cut at 1.0.
    reference.firstCutS = std::min(*seconds, shot * 0.6);
    // A size that cannot be read does not make the reference fail; width and height are then
    // simply left as they were.
    if (const auto size = probeSize(path)) {
        reference.width = size->first;
        reference.height = size->second;
    }
    reference.note =
        QStringLiteral("Stand-in measure: the length is real, the cuts assume one every 2.5 seconds.");
    // Watching it in full comes later, in a revision of its own (readWaitingReferences).
    reference.readStatus = QStringLiteral("reading");
    return reference;
}

// Picks up to three distinct words of five or more characters, the longest first. "Interviews with
// founders about startup funding" gives interviews, founders and startup. Text without such a word
// gives an empty list.
QStringList keywordsOf(const QString &text)
{
    QStringList words;
    for (const QString &raw :
         text.toLower().split(QRegularExpression(QStringLiteral("[^\\w]+")), Qt::SkipEmptyParts)) {
        if (raw.size() > 4 && !words.contains(raw))
            words.append(raw);
    }
    // The stable sort keeps words of equal length in the order of the text: startup and funding
    // both have seven letters, and startup wins the third place because it was written first.
    std::stable_sort(words.begin(), words.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return words.mid(0, 3);
}

// The state is both the last part of this address and the key of the pending connection in the
// store, which is how the connect page finds out whom it is for. The address works on this
// computer only, as it points to the loopback interface.
QString authUrl(const EngineContext &context, const QString &state)
{
    return QStringLiteral("http://127.0.0.1:%1/connect/%2").arg(context.config.port).arg(state);
}

// Builds the channel but does not store it; the caller writes it. The first channel of a client,
// on whichever platform, becomes "main" and later ones "clips", so the existing channels have to
// be read before the new one is written.
Channel newChannel(Tx &tx, const QString &workspaceId, const QString &platform)
{
    bool hasMain = false;
    for (const Channel &channel : tx.readAll<Channel>(kind::channels))
        hasMain = hasMain || (channel.workspaceId == workspaceId && channel.role == u"main");
    Channel channel;
    channel.id = tx.newId(QStringLiteral("ch"));
    channel.workspaceId = workspaceId;
    channel.platform = platform;
    channel.handle = QStringLiteral("@stand-in-%1").arg(platform);
    // Everything that is not youtube is titled Instagram. That holds because the channels route
    // lets just these two platforms through.
    channel.title =
        QStringLiteral("Stand-in %1 account")
            .arg(platform == u"youtube" ? QStringLiteral("YouTube") : QStringLiteral("Instagram"));
    channel.role = hasMain ? QStringLiteral("clips") : QStringLiteral("main");
    channel.schedule.slots = {QStringLiteral("09:00"), QStringLiteral("17:00")};
    channel.schedule.timezone = QStringLiteral("UTC");
    channel.schedule.perDay = 1;
    channel.status = QStringLiteral("active");
    channel.connectedAt = nowIso();
    channel.createdAt = nowIso();
    return channel;
}

std::string page(const QString &title, const QString &text)
{
    // Both texts are escaped here, so callers pass plain text. They go in with a single arg call,
    // which fills the places in one pass: a "%2" inside the title stays as it is and is not
    // replaced by the text.
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body><h1>%1</h1><p>%2</p></body></html>")
        .arg(title.toHtmlEscaped(), text.toHtmlEscaped())
        .toStdString();
}

// An amount in minor units as the plain text of its major units, with the code: "USD 1,234.50" reads
// "USD 1234.50" here, without grouping.
QString amountText(qint64 amount, const QString &currency)
{
    const qint64 divisor = minorUnitDivisor(currency);
    // The magnitude is taken in unsigned arithmetic because negating the smallest qint64 would
    // overflow. The sign is put back at the end, since a small negative amount would lose it in
    // the division: with a divisor of 100, USD -5 reads "USD -0.05".
    const quint64 magnitude = amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
    QString text = QString::number(magnitude / quint64(divisor));
    // A currency without minor units has the divisor 1 and gets no decimal point. Otherwise the
    // remainder is padded to two digits, so 105 with a divisor of 100 reads 1.05 and not 1.5.
    if (divisor > 1)
        text += QStringLiteral(".%1").arg(magnitude % quint64(divisor), 2, 10, QLatin1Char('0'));
    return currency.toUpper() + u' ' + (amount < 0 ? QStringLiteral("-") : QString()) + text;
}

// The hosted invoice page: what is billed and, while it is open and unpaid, the stand-in's pay button.
std::string invoicePage(const Invoice &invoice, bool paid)
{
    const QString number = invoice.number.value_or(invoice.id).toHtmlEscaped();
    QString lines;
    for (const BillLine &line : invoice.lines)
        lines += QStringLiteral("<li>%1: %2</li>")
                     .arg(line.description.toHtmlEscaped(),
                          amountText(line.amount, invoice.currency).toHtmlEscaped());
    QString state;
    // The order of these cases matters. Void comes first, so such an invoice is shown as voided
    // whatever else is recorded. The paid flag comes before isOpen because a payment just made is
    // recorded while the invoice is still open; without it the page would offer the button a
    // second time.
    if (invoice.status == u"void")
        state = QStringLiteral("<p>This invoice was voided; it can no longer be paid.</p>");
    else if (paid || invoice.status == u"paid")
        state = QStringLiteral("<p><strong>Paid.</strong> Thank you.</p>");
    else if (invoice.isOpen())
        state =
            QStringLiteral("<form method=\"post\" action=\"/invoice/%1/pay\"><button>Pay (stand-in)</button>"
                           "</form>")
                .arg(invoice.id.toHtmlEscaped());
    else
        state = QStringLiteral("<p>This invoice can no longer be paid.</p>");
    // The list and the state are finished HTML and go in unescaped; their parts were escaped when
    // they were built. All values go in with one arg call, so a percent sign and a digit in a
    // line's description are not mistaken for a place to fill.
    return QStringLiteral(
               "<!doctype html><html><head><meta charset=\"utf-8\"><title>Invoice %1</title></head>"
               "<body><h1>Invoice %1</h1><p>%2 · %3 delivered · total %4</p><ul>%5</ul>%6"
               "<p><small>A hosted invoice of tavo's stand-in engine: no money moves, and the payment "
               "is seen on this computer only.</small></p></body></html>")
        .arg(number, invoice.period.toHtmlEscaped(),
             invoice.delivered == 1 ? QStringLiteral("1 clip")
                                    : QStringLiteral("%1 clips").arg(invoice.delivered),
             amountText(invoice.total, invoice.currency).toHtmlEscaped(), lines, state)
        .toStdString();
}

std::string noInvoicePage()
{
    return page(QStringLiteral("No such invoice"), QStringLiteral("This invoice does not exist."));
}

// Turns an open invoice that was paid on its page into a paid one; answers whether it changed.
bool settlePayment(const Tx &tx, Invoice &invoice)
{
    if (!invoice.isOpen() || !tx.read<Moment>(kind::payments, invoice.id))
        return false;
    invoice.status = QStringLiteral("paid");
    return true;
}

// Returns the new invoice without storing it, but does advance the stored invoice number. The
// caller must therefore write the invoice in the same transaction, as the invoices route does.
Invoice raiseInvoice(Tx &tx, const EngineConfig &config, const Workspace &ws)
{
    const Usage usage = usageForWorkspace(tx, ws);
    // One invoice per month: another may be raised only once the month's earlier ones are void.
    for (const Invoice &other : tx.readAll<Invoice>(kind::invoices)) {
        // Only invoices of this client and of the month that the usage was counted for can stand
        // in the way. Void ones pass both checks below and do not block a new one.
        if (other.workspaceId != ws.id || other.period != usage.period)
            continue;
        const QString number = other.number.value_or(other.id);
        if (other.status == u"paid")
            throw HttpError::conflict(
                QStringLiteral("The invoice %1 for this month is paid already.").arg(number));
        if (other.isOpen())
            throw HttpError::conflict(
                QStringLiteral("The invoice %1 for this month is still open; void it to raise a new one.")
                    .arg(number));
    }
    Invoice invoice;
    // The identifier is also the hosted page's address, so it is not guessable.
    invoice.id = QStringLiteral("inv_") + randomToken(12);
    invoice.url = QStringLiteral("http://127.0.0.1:%1/invoice/%2").arg(config.port).arg(invoice.id);
    invoice.workspaceId = ws.id;
    invoice.period = usage.period;
    invoice.currency = usage.currency;
    invoice.total = usage.total;
    invoice.delivered = usage.delivered;
    invoice.lines = usage.lines;
    invoice.status = QStringLiteral("open");
    // The counter holds the last number given out: with 6 stored, this invoice becomes SI-0007 and
    // 7 is stored. Four digits is the least width, so after SI-9999 comes SI-10000. The conflicts
    // above are thrown before this point, so a refused request uses up no number.
    const qint64 number = tx.number("invoice_number") + 1;
    tx.setNumber("invoice_number", number);
    invoice.number = QStringLiteral("SI-%1").arg(number, 4, 10, QLatin1Char('0'));
    invoice.createdAt = nowIso();
    return invoice;
}

} // namespace

// Recomputes all that is derived from the references: the profile, the brand's pacing and the
// summary in the strategy. Call it after every change to the list and then write the workspace,
// because nothing is stored here.
void refreshReferences(Workspace &ws)
{
    const QList<ClipReference> references = ws.references.value_or(QList<ClipReference>{});
    QList<ClipReference> measured;
    std::copy_if(references.begin(), references.end(), std::back_inserter(measured),
                 [](const ClipReference &r) { return r.isMeasured(); });
    if (measured.isEmpty()) {
        ws.referenceProfile.reset();
    } else {
        ReferenceProfile profile;
        profile.references = measured.size();
        for (const ClipReference &r : measured) {
            // Each reference adds its share of the mean, so 20 and 30 cuts per minute give 10 + 15
            // = 25. A missing tight or loose length counts as the reference's median, and a
            // missing first cut as 0.
            profile.cutsPerMinute += r.cutsPerMinute / double(measured.size());
            profile.medianShotS += r.medianShotS / double(measured.size());
            profile.tightShotS += r.tightShotS.value_or(r.medianShotS) / double(measured.size());
            profile.looseShotS += r.looseShotS.value_or(r.medianShotS) / double(measured.size());
            profile.seconds += r.seconds / double(measured.size());
            profile.firstCutS += r.firstCutS.value_or(0) / double(measured.size());
        }
        // The shortest shot is the smallest of all, not a mean. Dereferencing the result is
        // allowed because this branch runs only with at least one measured reference.
        profile.shortestShotS =
            std::min_element(measured.begin(), measured.end(), [](const auto &a, const auto &b) {
                return a.shortestShotS < b.shortestShotS;
            })->shortestShotS;
        ws.referenceProfile = profile;
    }
    // Clips are cut to the references' pacing only once three are measured: before that the usual pacing.
    if (measured.size() >= kReferencesForPacing) {
        ws.brand.referenceGap = ws.referenceProfile->medianShotS;
        ws.brand.referenceVary =
            QList<double>{ws.referenceProfile->tightShotS, ws.referenceProfile->looseShotS};
    } else {
        // Clearing matters as much as setting: when a deleted reference takes the count below the
        // threshold, pacing from the earlier list must not stay behind.
        ws.brand.referenceGap.reset();
        ws.brand.referenceVary.reset();
    }

    // The reading of all references together sums up the read ones and says nothing the stand-in did not
    // make up itself: no on-screen share, caption look or speaking rate.
    QList<ClipReference> read;
    std::copy_if(references.begin(), references.end(), std::back_inserter(read),
                 [](const ClipReference &r) { return r.read.has_value(); });
    // With nothing read, an old summary is removed and the function ends here. Anything that must
    // happen for unread references too belongs above this point.
    if (read.isEmpty()) {
        ws.strategy.referencesRead.reset();
        return;
    }
    ReferenceSynthesis synthesis;
    synthesis.references = read.size();
    for (const ClipReference &r : read) {
        // Shapes and rules are collected without repeats, in the order of the references. Two
        // clips of about 30 seconds yield the same rule, which then appears once.
        if (!r.read->shape.isEmpty() && !synthesis.shapes.contains(r.read->shape))
            synthesis.shapes.append(r.read->shape);
        for (const QString &rule : r.read->rules) {
            if (!synthesis.rules.contains(rule))
                synthesis.rules.append(rule);
        }
    }
    synthesis.payoffBy = QStringLiteral("guest");
    ws.strategy.referencesRead = synthesis;
}

// Finishes the references whose waiting time is over and answers whether any workspace was
// written, so the caller can tell a pass that did nothing. It works inside the caller's
// transaction.
bool readWaitingReferences(Tx &tx, qint64 delayMs)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bool changed = false;
    for (Workspace &ws : tx.readAll<Workspace>(kind::workspaces)) {
        if (!ws.references)
            continue;
        bool read = false;
        for (qsizetype i = 0; i < ws.references->size(); ++i) {
            // This must be a reference into the list, not a copy: the reading is set on it, and
            // the whole workspace is written afterwards.
            ClipReference &r = (*ws.references)[i];
            if (r.readStatus != u"reading")
                continue;
            const QDateTime added = QDateTime::fromString(r.createdAt, Qt::ISODateWithMs);
            // Too young means it stays "reading" for a later pass. A creation time that cannot be
            // parsed counts as due, since such a reference would otherwise wait forever.
            if (added.isValid() && added.msecsTo(now) < delayMs)
                continue;
            // Made up, and said to be: the stand-in cannot watch a clip. Every second reference reads as a
            // question and its answer, the others as a story; the one rule follows the measured length.
            ReferenceRead reading;
            // The position in the client's whole list decides, not the position among the waiting
            // ones: the first reads as a story, the second as question and answer, the third as a
            // story again.
            reading.shape = i % 2 == 0 ? QStringLiteral("story") : QStringLiteral("question_answer");
            reading.payoffBy = QStringLiteral("guest");
            reading.took =
                QStringLiteral("The stand-in engine's made-up reading: a %1 that ends on the guest.")
                    .arg(i % 2 == 0 ? QStringLiteral("story") : QStringLiteral("question and answer"));
            // The length is rounded to whole seconds, so 31.4 gives "near 31 seconds". Clips of
            // nearly the same length thus share one rule, which refreshReferences can merge.
            reading.rules = {QStringLiteral("Keep a clip near %1 seconds, as long as this one.")
                                 .arg(std::round(r.seconds))};
            r.read = reading;
            r.readStatus = QStringLiteral("done");
            read = true;
        }
        if (!read)
            continue;
        // Once per workspace, after all its due references are read: the summary in the strategy
        // has to include them before the workspace is written.
        refreshReferences(ws);
        tx.write(kind::workspaces, ws.id, ws);
        changed = true;
    }
    return changed;
}

// The handlers keep a reference to the context, so it has to outlive the router. Most follow one
// pattern: check the body, do all reading and writing in one store transaction, and reply with
// what that returned. The numbers given to param count the braces in the route from 0.
void addWorkspaceRoutes(Router &router, EngineContext &context)
{
    router.add("POST", "workspaces", [&context](Call &call) {
        const auto patch = call.body<WorkspacePatch>();
        if (!patch.name || patch.name->trimmed().isEmpty())
            throw HttpError::unprocessable(QStringLiteral("A client needs a name."));
        // A client sent without a colour gets this default, which goes through the same check as a
        // colour from the request.
        const QString color = patch.color.value_or(QStringLiteral("#F4C21B"));
        checkColor(color);
        const Workspace ws = context.store.write([&](Tx &tx) {
            const Workspace ws = newWorkspace(tx, context.config, patch.name->trimmed(), color);
            tx.write(kind::workspaces, ws.id, ws);
            return ws;
        });
        call.reply(ws);
    });

    // A field that is absent from the patch leaves the stored value alone. A name may therefore be
    // missing, but when it is sent it must not be blank.
    router.add("PATCH", "workspaces/{}", [&context](Call &call) {
        const auto patch = call.body<WorkspacePatch>();
        if (patch.name && patch.name->trimmed().isEmpty())
            throw HttpError::unprocessable(QStringLiteral("A client needs a name."));
        if (patch.color)
            checkColor(*patch.color);
        const Workspace ws = context.store.write([&](Tx &tx) {
            Workspace ws = requireWorkspace(tx, call.param(0));
            if (patch.name)
                ws.name = *patch.name;
            if (patch.color)
                ws.color = *patch.color;
            // What the engine itself wrote from the reference clips stays: a copy saved before a reading
            // arrived must not erase it.
            if (patch.brand) {
                const BrandKit engineWritten = ws.brand;
                ws.brand = *patch.brand;
                ws.brand.referenceGap = engineWritten.referenceGap;
                ws.brand.referenceVary = engineWritten.referenceVary;
            }
            if (patch.strategy) {
                const std::optional<ReferenceSynthesis> read = ws.strategy.referencesRead;
                ws.strategy = *patch.strategy;
                ws.strategy.referencesRead = read;
            }
            if (patch.plan)
                ws.plan = patch.plan;
            if (patch.publishing) {
                // Only the default description is taken from the patch. The channel, the
                // connection state and the history in the same object are set by the connect and
                // import routes and are kept.
                Publishing publishing = ws.publishing.value_or(Publishing{});
                publishing.defaultDescription = patch.publishing->defaultDescription;
                ws.publishing = publishing;
            }
            if (patch.audience)
                ws.audience = patch.audience;
            if (patch.explore)
                ws.explore = patch.explore;
            tx.write(kind::workspaces, ws.id, ws);
            return workspaceForReply(tx, ws);
        });
        call.reply(ws);
    });

    router.add("DELETE", "workspaces/{}", [&context](Call &call) {
        context.store.write([&](Tx &tx) {
            // Called for its check alone: an unknown client has to be reported as such before its
            // videos are looked for.
            requireWorkspace(tx, call.param(0));
            // The client's videos are removed by the user first, each with its own choice about the files.
            for (const Video &video : tx.readAll<Video>(kind::videos)) {
                if (videoOfWorkspace(video, call.param(0)))
                    throw HttpError::conflict(QStringLiteral(
                        "This client still has videos. Remove them from the library first, then the client."));
            }
            dropWorkspace(tx, call.param(0));
        });
        call.replyRaw("{}");
    });

    router.add("POST", "workspaces/{}/logo", [&context](Call &call) {
        const auto body = call.body<PathBody>();
        if (!QFileInfo(body.path).isFile())
            throw HttpError::unprocessable(QStringLiteral("There is no picture at %1.").arg(body.path));
        const Workspace ws = context.store.write([&](Tx &tx) {
            Workspace ws = requireWorkspace(tx, call.param(0));
            // The absolute path is stored, so it does not depend on the working directory later.
            // This handler copies no picture; removing the logo likewise forgets the path and
            // leaves the file where it is.
            ws.brand.logo.path = QFileInfo(body.path).absoluteFilePath();
            tx.write(kind::workspaces, ws.id, ws);
            return workspaceForReply(tx, ws);
        });
        call.reply(ws);
    });

    router.add("DELETE", "workspaces/{}/logo", [&context](Call &call) {
        const Workspace ws = context.store.write([&](Tx &tx) {
            Workspace ws = requireWorkspace(tx, call.param(0));
            ws.brand.logo.path.reset();
            tx.write(kind::workspaces, ws.id, ws);
            return workspaceForReply(tx, ws);
        });
        call.reply(ws);
    });

    router.add("POST", "workspaces/{}/references", [&context](Call &call) {
        const auto body = call.body<ReferenceBody>();
        if (body.source.trimmed().isEmpty())
            throw HttpError::unprocessable(QStringLiteral("A reference needs a link or a file."));
        ClipReference reference = measure(call.param(0), body); // outside the transaction: it runs ffprobe
        reference = context.store.write([&](Tx &tx) {
            Workspace ws = requireWorkspace(tx, call.param(0));
            reference.id = tx.newId(QStringLiteral("ref"));
            reference.createdAt = nowIso(); // added now, after measuring: its reading waits from here
            QList<ClipReference> references = ws.references.value_or(QList<ClipReference>{});
            references.append(reference);
            ws.references = references;
            refreshReferences(ws);
            tx.write(kind::workspaces, ws.id, ws);
            return reference;
        });
        call.reply(reference);
    });

    router.add("DELETE", "workspaces/{}/references/{}", [&context](Call &call) {
        const ReferenceSet set = context.store.write([&](Tx &tx) {
            Workspace ws = requireWorkspace(tx, call.param(0));
            QList<ClipReference> references = ws.references.value_or(QList<ClipReference>{});
            const auto gone = std::remove_if(references.begin(), references.end(),
                                             [&](const ClipReference &r) { return r.id == call.param(1); });
            // remove_if moves the kept references to the front and answers where the rest begins;
            // if that is the end, none had this id. The check comes before erase and before the
            // write, so a wrong id changes nothing.
            if (gone == references.end())
                throw HttpError::notFound(
                    QStringLiteral("The client has no reference \"%1\".").arg(call.param(1)));
            references.erase(gone, references.end());
            ws.references = references;
            refreshReferences(ws);
            tx.write(kind::workspaces, ws.id, ws);
            ReferenceSet set;
            set.references = references;
            // Taken after refreshReferences, so the profile and the gap in the reply already
            // describe the list without the deleted reference.
            set.profile = ws.referenceProfile;
            set.targetGap = ws.brand.referenceGap;
            set.enough = 3;
            return set;
        });
        call.reply(set);
    });

    // Connects nothing yet: it stores who asked and for what under a random state and returns the
    // address to open. The change to the client is made when the browser opens that page.
    // "youtube-publishing" sets just the publishing target, while "youtube" from the channels
    // route also gives the client a channel.
    router.add("POST", "workspaces/{}/youtube/connect", [&context](Call &call) {
        const ConnectStart start = context.store.write([&](Tx &tx) {
            requireWorkspace(tx, call.param(0));
            const QString state = randomToken(18);
            tx.write(kind::connects, state,
                     PendingConnect{call.param(0), QStringLiteral("youtube-publishing")});
            return ConnectStart{authUrl(context, state)};
        });
        call.reply(start);
    });

    router.add("POST", "workspaces/{}/youtube/import", [&context](Call &call) {
        const Workspace ws = context.store.write([&](Tx &tx) {
            Workspace ws = requireWorkspace(tx, call.param(0));
            // The channel is written by the connect page, so the import has to come after it.
            // Importing again replaces the earlier history with a new one that is "running" from
            // the start.
            if (!ws.publishing || !ws.publishing->channel)
                throw HttpError::conflict(QStringLiteral("Connect the client's YouTube channel first."));
            // Counted on by the engine's ticks (Posting.h); the Shorts themselves are made up.
            ws.publishing->history = ChannelHistory{QStringLiteral("running"), 0, 12, std::nullopt, nowIso()};
            tx.write(kind::workspaces, ws.id, ws);
            return workspaceForReply(tx, ws);
        });
        call.reply(ws);
    });

    router.add("POST", "workspaces/{}/channels", [&context](Call &call) {
        const auto body = call.body<PlatformBody>();
        // This check also keeps "youtube-publishing" out, which is a pending platform of the
        // connect route and must not become a channel.
        if (body.platform != u"youtube" && body.platform != u"instagram")
            throw HttpError::unprocessable(QStringLiteral("\"platform\" should be youtube or instagram."));
        const ConnectStart start = context.store.write([&](Tx &tx) {
            requireWorkspace(tx, call.param(0));
            const QString state = randomToken(18);
            tx.write(kind::connects, state, PendingConnect{call.param(0), body.platform});
            return ConnectStart{authUrl(context, state)};
        });
        call.reply(start);
    });

    // The page the browser opens to complete a connection. It needs no token: the one-time state in its
    // path is what a sign-in callback would carry.
    router.addOpen("GET", "connect/{}", [&context](Call &call) {
        const std::optional<QString> done = context.store.write([&](Tx &tx) -> std::optional<QString> {
            const auto pending = tx.read<PendingConnect>(kind::connects, call.param(0));
            if (!pending)
                return std::nullopt;
            // The state is removed before anything else is looked at, so a link works once.
            // Opening it again, or after the client was deleted, leads to the same "expired" page.
            tx.remove(kind::connects, call.param(0));
            auto ws = tx.read<Workspace>(kind::workspaces, pending->workspaceId);
            if (!ws)
                return std::nullopt;
            // Connecting YouTube, here or as a channel of the client page, is also where the client publishes.
            if (pending->platform == u"youtube-publishing" || pending->platform == u"youtube") {
                // Starts from the stored publishing settings, so connecting again keeps the
                // default description and an imported history and replaces the channel and the
                // connection state.
                Publishing publishing = ws->publishing.value_or(Publishing{});
                publishing.channel = YouTubeChannel{QStringLiteral("UC-stand-in-") + ws->id,
                                                    QStringLiteral("Stand-in YouTube channel"), nowIso(),
                                                    !context.config.switches.noAnalytics};
                publishing.connect =
                    ConnectState{QStringLiteral("connected"),
                                 QStringLiteral("Connected to a stand-in channel; nothing is uploaded.")};
                ws->publishing = publishing;
                tx.write(kind::workspaces, ws->id, *ws);
                // Publishing alone is finished here. For "youtube" control goes on below, so that
                // one connection sets the publishing target and also renews or creates a channel.
                if (pending->platform == u"youtube-publishing")
                    return QStringLiteral("YouTube");
            }
            // Connecting a platform again renews a channel of it that waits to be signed in again.
            for (Channel channel : tx.readAll<Channel>(kind::channels)) {
                if (channel.workspaceId == ws->id && channel.platform == pending->platform &&
                    channel.status == u"reconnect") {
                    channel.status = QStringLiteral("active");
                    channel.connectedAt = nowIso();
                    tx.write(kind::channels, channel.id, channel);
                    return channel.title;
                }
            }
            const Channel channel = newChannel(tx, ws->id, pending->platform);
            tx.write(kind::channels, channel.id, channel);
            return channel.title;
        });
        // The value in done is the name shown on the page; without one the state was unknown or
        // its client is gone.
        call.res.status = done ? 200 : 404;
        call.res.set_content(
            done ? page(QStringLiteral("Connected"),
                        QStringLiteral("%1 is connected to tavo's stand-in engine. Nothing is "
                                       "published anywhere. You can close this page.")
                            .arg(*done))
                 : page(QStringLiteral("This link has expired"),
                        QStringLiteral("Start connecting again from tavo.")),
            "text/html; charset=utf-8");
    });

    router.add("PATCH", "channels/{}", [&context](Call &call) {
        const auto patch = call.body<ChannelPatch>();
        const Channel channel = context.store.write([&](Tx &tx) {
            Channel channel =
                tx.require<Channel>(kind::channels, call.param(0),
                                    QStringLiteral("No channel with the id \"%1\".").arg(call.param(0)));
            if (patch.handle)
                channel.handle = patch.handle;
            if (patch.niche)
                channel.niche = patch.niche;
            if (patch.geo)
                channel.geo = patch.geo;
            if (patch.role)
                channel.role = *patch.role;
            if (patch.schedule) {
                if (patch.schedule->slots) {
                    // Hours may have one digit, minutes need two: "9:00" and "23:59" pass, "24:00"
                    // and "9:5" do not. The slots are checked one by one before the list replaces
                    // the old one as a whole, so one bad entry refuses the entire patch.
                    static const QRegularExpression slot(QStringLiteral("^([01]?\\d|2[0-3]):[0-5]\\d$"));
                    for (const QString &s : *patch.schedule->slots) {
                        if (!slot.match(s).hasMatch())
                            throw HttpError::unprocessable(
                                QStringLiteral("\"%1\" is not a time of day.").arg(s));
                    }
                    channel.schedule.slots = *patch.schedule->slots;
                }
                if (patch.schedule->timezone)
                    channel.schedule.timezone = *patch.schedule->timezone;
                if (patch.schedule->perDay)
                    channel.schedule.perDay = *patch.schedule->perDay;
            }
            // Only the languages are taken over; the rest of the audience, such as the time set by
            // the import route, stays.
            if (patch.audience && patch.audience->languages)
                channel.audience.languages = *patch.audience->languages;
            tx.write(kind::channels, channel.id, channel);
            return channel;
        });
        call.reply(channel);
    });

    router.add("POST", "channels/{}/import", [&context](Call &call) {
        const Channel channel = context.store.write([&](Tx &tx) {
            Channel channel =
                tx.require<Channel>(kind::channels, call.param(0),
                                    QStringLiteral("No channel with the id \"%1\".").arg(call.param(0)));
            channel.audience.refreshedAt = nowIso(); // nothing to read: the stand-in has no platform access
            tx.write(kind::channels, channel.id, channel);
            return channel;
        });
        call.reply(channel);
    });

    router.add("DELETE", "channels/{}", [&context](Call &call) {
        context.store.write([&](Tx &tx) {
            // The result of remove tells whether there was such a channel, so no separate lookup
            // is needed. The client's publishing connection is kept in its workspace and is not
            // touched here.
            if (!tx.remove(kind::channels, call.param(0)))
                throw HttpError::notFound(
                    QStringLiteral("No channel with the id \"%1\".").arg(call.param(0)));
        });
        call.replyRaw("{}");
    });

    router.add("POST", "strategy/draft", [&context](Call &call) {
        const auto body = call.body<DraftBody>();
        if (body.prompt.trimmed().isEmpty())
            throw HttpError::unprocessable(QStringLiteral("Describe the client in a sentence."));
        // A read transaction, because the draft is only sent back and not saved. With a client
        // given, its stored strategy is the base and the fields not set below survive; without
        // one, the default strategy is.
        const Strategy strategy = context.store.read([&](const Tx &tx) {
            Strategy strategy =
                body.workspaceId ? requireWorkspace(tx, *body.workspaceId).strategy : defaultStrategy();
            strategy.brief = body.prompt.trimmed();
            strategy.focus = keywordsOf(body.prompt);
            strategy.focusMode = QStringLiteral("prefer");
            strategy.angle =
                QStringLiteral("Stand-in draft (no AI): the focus is taken from the longest words of your "
                               "description.");
            return strategy;
        });
        call.reply(strategy);
    });

    router.add("POST", "workspaces/{}/invoices", [&context](Call &call) {
        const Invoice invoice = context.store.write([&](Tx &tx) {
            const Workspace ws = requireWorkspace(tx, call.param(0));
            // The order of the checks decides which message the user sees: an unknown client
            // first, then invoicing being off, then the missing plan. Only after these does
            // raiseInvoice look at the month's invoices.
            if (!context.config.switches.stripe)
                throw HttpError::conflict(QStringLiteral("Invoicing isn't turned on for this account."));
            if (!ws.plan)
                throw HttpError::conflict(QStringLiteral("Save a billing plan for the client first."));
            const Invoice invoice = raiseInvoice(tx, context.config, ws);
            tx.write(kind::invoices, invoice.id, invoice);
            return invoice;
        });
        call.reply(invoice);
    });

    // Looking up payments: an open invoice paid on its page becomes "paid".
    router.add("POST", "invoices/refresh", [&context](Call &call) {
        context.store.write([&](Tx &tx) {
            // Each invoice is a copy, which settlePayment may change; only those that did change
            // are written back.
            for (Invoice invoice : tx.readAll<Invoice>(kind::invoices)) {
                if (settlePayment(tx, invoice))
                    tx.write(kind::invoices, invoice.id, invoice);
            }
        });
        call.replyRaw("{}");
    });

    router.add("POST", "invoices/{}/{}", [&context](Call &call) {
        const QString action = call.param(1);
        if (action != u"email" && action != u"void" && action != u"refresh")
            throw HttpError::notFound(QStringLiteral("Invoices know email, void and refresh."));
        const Invoice invoice = context.store.write([&](Tx &tx) {
            Invoice invoice =
                tx.require<Invoice>(kind::invoices, call.param(0),
                                    QStringLiteral("No invoice with the id \"%1\".").arg(call.param(0)));
            // Handled before the check for an open invoice, so refreshing one that is paid or void
            // returns it as it is instead of refusing.
            if (action == u"refresh") {
                if (settlePayment(tx, invoice))
                    tx.write(kind::invoices, invoice.id, invoice);
                return invoice;
            }
            if (!invoice.isOpen())
                throw HttpError::conflict(
                    QStringLiteral("Only an invoice awaiting payment can be e-mailed or voided."));
            // The payment service sends the invoice to the plan's billing address: with none, nothing can go
            // out, and saying it went would be a lie.
            if (action == u"email") {
                const std::optional<Workspace> ws = tx.read<Workspace>(kind::workspaces, invoice.workspaceId);
                if (!ws || !ws->plan || ws->plan->clientEmail.trimmed().isEmpty())
                    throw HttpError::conflict(
                        QStringLiteral("This client's billing plan has no billing email: add one in Billing, "
                                       "then send the invoice."));
            }
            // A payment can be recorded while the invoice still says open. Voiding it then would
            // lose the payment, because settlePayment turns only open invoices into paid ones.
            if (action == u"void" && tx.read<Moment>(kind::payments, invoice.id))
                throw HttpError::conflict(
                    QStringLiteral("The client has paid this invoice; check payments to see it."));
            if (action == u"void") {
                invoice.status = QStringLiteral("void");
                tx.write(kind::invoices, invoice.id, invoice);
            }
            return invoice;
        });
        call.reply(invoice);
    });

    // The hosted invoice, as the payment service would show it to the client. No token: the invoice's
    // unguessable id is what the client holds.
    router.addOpen("GET", "invoice/{}", [&context](Call &call) {
        const std::optional<std::string> page =
            context.store.read([&](const Tx &tx) -> std::optional<std::string> {
                const std::optional<Invoice> invoice = tx.read<Invoice>(kind::invoices, call.param(0));
                if (!invoice)
                    return std::nullopt;
                // The payment is looked up, not settled, as this is a read transaction. The page
                // says "Paid" from the moment of payment, while the stored status stays open until
                // payments are refreshed.
                return invoicePage(*invoice, tx.read<Moment>(kind::payments, invoice->id).has_value());
            });
        call.res.status = page ? 200 : 404;
        call.res.set_content(page.value_or(noInvoicePage()), "text/html; charset=utf-8");
    });

    // "Pay (stand-in)": records the payment; the app learns of it when it checks payments. A voided
    // invoice refuses it.
    router.addOpen("POST", "invoice/{}/pay", [&context](Call &call) {
        const auto [status, page] = context.store.write([&](Tx &tx) -> std::pair<int, std::string> {
            const std::optional<Invoice> invoice = tx.read<Invoice>(kind::invoices, call.param(0));
            if (!invoice)
                return {404, noInvoicePage()};
            if (invoice->status != u"open" && invoice->status != u"paid")
                return {409, invoicePage(*invoice, false)};
            // Paying again keeps the time of the first payment and still answers 200 with the paid
            // page, so a double click does no harm. The invoice's status is left for settlePayment
            // to change.
            if (!tx.read<Moment>(kind::payments, invoice->id))
                tx.write(kind::payments, invoice->id, Moment{nowIso()});
            return {200, invoicePage(*invoice, true)};
        });
        call.res.status = status;
        call.res.set_content(page, "text/html; charset=utf-8");
    });
}

} // namespace tavo::standin
