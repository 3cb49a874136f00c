// The engine's whole state at one revision, as the long poll answers it.
#pragma once

#include "AgentRun.h"
#include "Billing.h"
#include "Channel.h"
#include "Clip.h"
#include "Learning.h"
#include "PostingPlan.h"
#include "Publication.h"
#include "Review.h"
#include "Video.h"
#include "Watching.h"
#include "Workspace.h"

namespace tavo {

// Every collection in full. An optional list that is absent (or null) decodes as none, which the store
// mirrors as empty; a present one must be well formed down to its last element, or the whole snapshot fails.
struct Snapshot {
    qint64 rev = 0;
    std::optional<QList<Review>> reviews;
    std::optional<QList<Invoice>> invoices;
    std::optional<QList<Publication>> publications;
    QList<Workspace> workspaces;
    QList<Video> videos;
    QList<Clip> clips;
    std::optional<QList<Channel>> channels;
    std::optional<QList<PostingPlan>> plans;
    std::optional<QList<Finding>> findings;
    std::optional<QList<AgentRun>> agentRuns;
    std::optional<QuotaPause> quota;
    std::optional<Spend> spend;
    std::optional<QList<ResourceRequest>> requests;
    std::optional<QList<Watching>> watching;
    bool operator==(const Snapshot &) const = default;
};
TAVO_RECORD(Snapshot, rev, reviews, invoices, publications, workspaces, videos, clips, channels, plans,
            findings, agentRuns, quota, spend, requests, watching)
TAVO_JSON_EXTERN(Snapshot)

// Reads a whole long-poll answer. Decoding is instantiated once, here, rather than in every caller.
json::Decoded<Snapshot> decodeSnapshot(QByteArrayView json);
// The same, read against the state the reader holds: a list equal to the prior one comes back as that very
// list (shared), and a changed list shares the records that stayed. A revision that moves one job's progress
// then costs one new list of videos, not a second copy of the whole state. A well-formed answer is read as
// it streams by, record by record, never as a document of the whole (about twice its text); a bad one is
// read again as a whole, which reports it as decodeSnapshot(QByteArrayView) does. Both refuse a state that
// gives one id twice in a list of records (two clips "c1"), naming the second place and the first.
json::Decoded<Snapshot> decodeSnapshot(QByteArray json, const Snapshot &prior);
// That streaming read alone: none for an answer it leaves to the whole read (a bad one, or a key given
// twice); otherwise what the whole read gives, the records or the same refusal (an id given twice).
std::optional<json::Decoded<Snapshot>> streamSnapshot(QByteArray json, const Snapshot &prior);
json::Encoded encodeSnapshot(const Snapshot &snapshot);

} // namespace tavo
