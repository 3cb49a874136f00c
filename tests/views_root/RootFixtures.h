// What the root view tests share: a store in a state of the test's choosing (no engine), snapshots with
// clients, videos and clips, and small helpers for windows and keys.
#pragma once

#include "../store_ops/Fixtures.h"

#include "AppModel.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace roottest {

inline tavo::Workspace client(const QString &id, const QString &name,
                              const QString &color = QStringLiteral("#F4C21B"))
{
    tavo::Workspace w;
    w.id = id;
    w.name = name;
    w.color = color;
    return w;
}

inline tavo::Video video(const QString &id, const QString &clientId, const QString &title)
{
    tavo::Video v;
    v.id = id;
    v.workspaceId = clientId;
    v.source = QStringLiteral("youtube");
    v.title = title;
    v.createdAt = QStringLiteral("2026-12-01T10:00:00Z");
    return v;
}

inline tavo::Clip clip(const QString &id, const QString &videoId, const QString &status,
                       const QString &review)
{
    tavo::Clip c;
    c.id = id;
    c.videoId = videoId;
    c.title = QStringLiteral("Clip ") + id;
    c.status = status;
    c.review = review;
    c.path = QStringLiteral("/clips/") + id + QStringLiteral(".mp4");
    c.createdAt = QStringLiteral("2026-12-01T10:00:00Z");
    return c;
}

// Two clients. "Acme" (current) has three clips to review (two ready, one rendering) and two approved;
// "Beta" has one ready clip to review.
inline tavo::Snapshot twoClients(qint64 rev = 1)
{
    tavo::Snapshot s;
    s.rev = rev;
    s.workspaces = {client(QStringLiteral("w1"), QStringLiteral("Acme")),
                    client(QStringLiteral("w2"), QStringLiteral("Beta"), QStringLiteral("#E5484D"))};
    s.videos = {video(QStringLiteral("v1"), QStringLiteral("w1"), QStringLiteral("Episode one")),
                video(QStringLiteral("v2"), QStringLiteral("w2"), QStringLiteral("Beta talk"))};
    s.clips = {
        clip(QStringLiteral("c1"), QStringLiteral("v1"), QStringLiteral("ready"),
             QStringLiteral("unreviewed")),
        clip(QStringLiteral("c2"), QStringLiteral("v1"), QStringLiteral("ready"),
             QStringLiteral("unreviewed")),
        clip(QStringLiteral("c3"), QStringLiteral("v1"), QStringLiteral("rendering"),
             QStringLiteral("unreviewed")),
        clip(QStringLiteral("c4"), QStringLiteral("v1"), QStringLiteral("ready"), QStringLiteral("approved")),
        clip(QStringLiteral("c5"), QStringLiteral("v1"), QStringLiteral("ready"), QStringLiteral("approved")),
        clip(QStringLiteral("c6"), QStringLiteral("v2"), QStringLiteral("ready"),
             QStringLiteral("unreviewed"))};
    return s;
}

// A store past set-up, the account check and onboarding, with the engine in `state` (no engine runs).
inline void enterShell(tavo::AppModel &store, tavo::EngineState state = tavo::EngineState::ready())
{
    store.setNotifier({});
    store.setBannerDurations(10 * 60 * 1000, 10 * 60 * 1000);
    store.setEngineState(std::move(state));
    store.setAccountChecked(true);
    store.setSignedIn(true);
    store.setOnboardingDone(true);
}

// Shows `w` as the active window, as a user's main window is.
inline bool showActive(QWidget *w)
{
    w->show();
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

} // namespace roottest
