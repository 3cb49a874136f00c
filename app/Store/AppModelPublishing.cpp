// Publishing clips and following the publications, client review links, invoices and the engine's settings.
#include "AppModel.h"
#include "Records/Json.h"

#include <chrono>

namespace tavo {

using namespace std::chrono_literals;

namespace {

// Turns the window's publishing, review, invoice and settings commands into engine calls. A
// command copies the ids and values it needs into a closure and gives that to perform with an
// optional notice text; the closure starts the request, then hands both the engine and the pending
// call to settle. Commands made for a client end early when workspace() has none. Apart from save,
// which stores the engine's answer, these commands leave the model's lists alone, and
// publication() just reads m_allPublications.
QList<QString> idsOf(const QList<Clip> &clips)
{
    QList<QString> ids;
    ids.reserve(clips.size());
    for (const Clip &clip : clips)
        ids.append(clip.id);
    return ids;
}

} // namespace

void AppModel::publish(const QList<Clip> &clips, const QString &privacy,
                       const std::optional<PublishSchedule> &schedule)
{
    const std::optional<Workspace> client = workspace();
    if (!client || clips.isEmpty())
        return;
    // Three clips with a schedule give "Scheduled 3 clips"; one clip without a schedule gives
    // "Publishing 1 clip".
    const QString done = (schedule ? QStringLiteral("Scheduled ") : QStringLiteral("Publishing ")) +
                         (clips.size() == 1 ? QStringLiteral("1 clip")
                                            : QString::number(clips.size()) + QStringLiteral(" clips"));
    // Built before the closure, so the request carries the client and clips of this moment even if
    // another client is selected before it runs.
    const PublishBody body{client->id, idsOf(clips), privacy, schedule};
    perform(done, [body](std::shared_ptr<EngineClient> engine) {
        auto call = engine->send<PublicationList>("POST", EnginePath("publications"), {}, body);
        return settle<PublicationList>(std::move(engine), std::move(call));
    });
}

void AppModel::cancel(const Publication &publication)
{
    // The closure holds a copy of the id, because it may run after the caller's reference has
    // ended.
    perform(QStringLiteral("Publication canceled"),
            [id = publication.id](std::shared_ptr<EngineClient> engine) {
                auto call = engine->publication(id, QStringLiteral("cancel"));
                return settle<Publication>(std::move(engine), std::move(call));
            });
}

void AppModel::retry(const Publication &publication)
{
    perform(QStringLiteral("Publishing again"), [id = publication.id](std::shared_ptr<EngineClient> engine) {
        auto call = engine->publication(id, QStringLiteral("retry"));
        return settle<Publication>(std::move(engine), std::move(call));
    });
}

void AppModel::refreshPerformance()
{
    // No notice text is passed, so a refresh is not announced as the other commands are.
    perform(std::nullopt, [](std::shared_ptr<EngineClient> engine) {
        auto call = engine->send<Empty>("POST", EnginePath("publications/refresh"));
        return settle<Empty>(std::move(engine), std::move(call));
    });
}

void AppModel::sendForReview(const QList<Clip> &clips, const QString &title, const QString &note)
{
    const std::optional<Workspace> client = workspace();
    if (!client || clips.isEmpty())
        return;
    // Two clips read "Uploading 2 clips for review".
    const QString done = QStringLiteral("Uploading ") +
                         (clips.size() == 1 ? QStringLiteral("1 clip")
                                            : QString::number(clips.size()) + QStringLiteral(" clips")) +
                         QStringLiteral(" for review");
    const ReviewBody body{client->id, idsOf(clips), title, note};
    perform(done, [body](std::shared_ptr<EngineClient> engine) {
        auto call = engine->send<Review>("POST", EnginePath("reviews"), {}, body);
        return settle<Review>(std::move(engine), std::move(call));
    });
}

void AppModel::takeDown(const Review &review)
{
    perform(QStringLiteral("Review link taken down"), [id = review.id](std::shared_ptr<EngineClient> engine) {
        // The two empty arguments hold the places before the 90-second duration; the fourth is
        // where other calls put their body.
        auto call = engine->send<Empty>("DELETE", EnginePath("reviews").id(id), {}, {}, 90s);
        return settle<Empty>(std::move(engine), std::move(call));
    });
}

void AppModel::createInvoice()
{
    const std::optional<Workspace> client = workspace();
    if (!client)
        return;
    perform(QStringLiteral("Invoice created"), [id = client->id](std::shared_ptr<EngineClient> engine) {
        auto call = engine->createInvoice(id);
        return settle<Invoice>(std::move(engine), std::move(call));
    });
}

void AppModel::invoiceAction(const Invoice &invoice, const QString &action,
                             const std::optional<QString> &done)
{
    // The action goes to the engine as given, and the caller decides through done whether there is
    // a notice text.
    perform(done, [id = invoice.id, action](std::shared_ptr<EngineClient> engine) {
        auto call = engine->invoice(id, action);
        return settle<Invoice>(std::move(engine), std::move(call));
    });
}

void AppModel::refreshInvoices()
{
    perform(std::nullopt, [](std::shared_ptr<EngineClient> engine) {
        auto call = engine->send<Empty>("POST", EnginePath("invoices/refresh"), {}, {}, 90s);
        return settle<Empty>(std::move(engine), std::move(call));
    });
}

// The callback is used for both ends: after a success it runs once the new settings are in the
// store, and it is also given to perform as the failure callback.
void AppModel::save(const SettingsUpdate &update, std::function<void()> settled)
{
    // The answer may come after the model is destroyed; the guarded pointer is then null and the
    // settings are dropped.
    QPointer<AppModel> self(this);
    perform(
        std::nullopt,
        [self, update, settled](std::shared_ptr<EngineClient> engine) {
            auto call = engine->send<EngineSettings>("PUT", EnginePath("settings"), {}, update);
            return settle<EngineSettings>(std::move(engine), std::move(call),
                                          [self, settled](const EngineSettings &settings) -> std::optional<EngineFailure> {
                                              // The engine's answer, not the update sent, is what holds now.
                                              if (self)
                                                  self->setSettings(settings);
                                              if (settled)
                                                  settled();
                                              return std::nullopt;
                                          });
        },
        settled);
}

// Looks twice, so a publication that is scheduled, uploading or published wins over a failed one
// wherever they stand in the list. For a clip with a failed entry followed by a published one, the
// published one is returned; with a failed and a canceled one, the failed one; with canceled ones
// alone, none. Within a pass the first match in list order is taken.
std::optional<Publication> AppModel::publication(const Clip &clip) const
{
    for (const Publication &p : m_allPublications) {
        if (p.clipId == clip.id &&
            (p.status == u"scheduled" || p.status == u"uploading" || p.status == u"published"))
            return p;
    }
    for (const Publication &p : m_allPublications) {
        if (p.clipId == clip.id && p.status != u"canceled")
            return p;
    }
    return std::nullopt;
}

} // namespace tavo
