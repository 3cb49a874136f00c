// What the main window shows: derived from the top-level place and the sidebar's selection, never stored.
#pragma once

#include "StoreTypes.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace tavo {

struct Screen {
    // In declaration order; the order takes part in the hash.
    enum class Kind { Review, Approved, Library, Calendar, Client, Billing, Performance, Video };
    Kind kind = Kind::Library;
    QString videoId; // Video only

    static Screen video(QString id) { return {Kind::Video, std::move(id)}; }
    static Screen of(Kind kind) { return {kind, {}}; }

    bool operator==(const Screen &other) const
    {
        return kind == other.kind && (kind != Kind::Video || videoId == other.videoId);
    }

    // The screen a sidebar selection stands for (no selection shows the library).
    static Screen forSelection(const std::optional<SidebarItem> &selection);
    // The sidebar item that shows this screen; none for the calendar, which is a place.
    std::optional<SidebarItem> sidebarItem() const;
};

inline size_t qHash(const Screen &screen, size_t seed = 0)
{
    seed = qHashMulti(seed, int(screen.kind));
    return screen.kind == Screen::Kind::Video ? qHash(screen.videoId, seed) : seed;
}

inline Screen Screen::forSelection(const std::optional<SidebarItem> &selection)
{
    if (!selection)
        return of(Kind::Library);
    switch (selection->kind) {
    case SidebarItem::Kind::Video:
        return video(selection->videoId);
    case SidebarItem::Kind::Review:
        return of(Kind::Review);
    case SidebarItem::Kind::Approved:
        return of(Kind::Approved);
    case SidebarItem::Kind::Library:
        return of(Kind::Library);
    case SidebarItem::Kind::Workspace:
        return of(Kind::Client);
    case SidebarItem::Kind::Billing:
        return of(Kind::Billing);
    case SidebarItem::Kind::Performance:
        return of(Kind::Performance);
    }
    return of(Kind::Library);
}

inline std::optional<SidebarItem> Screen::sidebarItem() const
{
    using Item = SidebarItem::Kind;
    switch (kind) {
    case Kind::Review:
        return SidebarItem::of(Item::Review);
    case Kind::Approved:
        return SidebarItem::of(Item::Approved);
    case Kind::Library:
        return SidebarItem::of(Item::Library);
    case Kind::Calendar:
        return std::nullopt;
    case Kind::Client:
        return SidebarItem::of(Item::Workspace);
    case Kind::Billing:
        return SidebarItem::of(Item::Billing);
    case Kind::Performance:
        return SidebarItem::of(Item::Performance);
    case Kind::Video:
        return SidebarItem::video(videoId);
    }
    return std::nullopt;
}

} // namespace tavo
