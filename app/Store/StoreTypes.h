// Small value types that the store declares and every window reads.
#pragma once

#include "EngineProcess.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace tavo {

// One report of the engine's first-run set-up: a short machine word and a line for the user.
using SetupProgress = EngineProcess::SetupProgress;

// The engine's life as the windows show it.
struct EngineState {
    enum class Kind { SettingUp, Failed, Starting, Ready };
    Kind kind = Kind::Starting;
    SetupProgress progress; // SettingUp only
    QString message;        // Failed only

    static EngineState settingUp(SetupProgress p) { return {Kind::SettingUp, std::move(p), {}}; }
    static EngineState failed(QString m) { return {Kind::Failed, {}, std::move(m)}; }
    static EngineState starting() { return {Kind::Starting, {}, {}}; }
    static EngineState ready() { return {Kind::Ready, {}, {}}; }

    bool isReady() const { return kind == Kind::Ready; }
    bool operator==(const EngineState &) const = default;
};

// The top-level place of the main window.
enum class Place { Inbox, Videos, Calendar, Learnings };
QString placeRawValue(Place place);
std::optional<Place> placeFromRawValue(const QString &raw);
const QList<Place> &allPlaces();

// The sidebar's selection.
struct SidebarItem {
    enum class Kind { Video, Review, Approved, Library, Workspace, Billing, Performance };
    Kind kind = Kind::Library;
    QString videoId; // Video only

    static SidebarItem video(QString id) { return {Kind::Video, std::move(id)}; }
    static SidebarItem of(Kind kind) { return {kind, {}}; }
    bool isVideo() const { return kind == Kind::Video; }
    bool operator==(const SidebarItem &) const = default;
};

// The message shown over the window: transient, or, for what the user must not miss, shown until closed.
struct Banner {
    QString message;
    bool isError = false;
    bool untilClosed = false;
    bool operator==(const Banner &) const = default;
};

// A request to show the cut playground. Every request is new (its own id), so it is never compared.
struct PlaygroundRequest {
    QUuid id = QUuid::createUuid();
    QString link;
    std::optional<QString> file;
    std::optional<QString> videoId;
};

} // namespace tavo
