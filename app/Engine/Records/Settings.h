// The engine's failure body, its settings and capabilities, a settings change and a provider's models.
#pragma once

#include "JsonFields.h"

namespace tavo {

// Why the engine refused a request or why a job failed.
struct EngineErrorBody {
    QString code;
    QString message;
    bool operator==(const EngineErrorBody &) const = default;
};
TAVO_RECORD(EngineErrorBody, code, message)
TAVO_JSON_EXTERN(EngineErrorBody)

// Which AI reads the videos.
struct LLMChoice {
    QString provider;
    QString model;
    bool operator==(const LLMChoice &) const = default;
};
TAVO_RECORD(LLMChoice, provider, model)
TAVO_JSON_EXTERN(LLMChoice)

struct ShareStatus {
    bool configured = false;
    QString url;
    bool operator==(const ShareStatus &) const = default;
};
TAVO_RECORD(ShareStatus, configured, url)
TAVO_JSON_EXTERN(ShareStatus)

struct EngineSettings {
    struct Keys {
        bool gemini = false;
        bool claude = false;
        bool youtube = false;
        std::optional<bool> pexels;
        std::optional<bool> pixabay;
        std::optional<bool> openrouter;
        bool operator==(const Keys &) const = default;
    };

    LLMChoice llm;
    std::optional<QString> library;
    std::optional<Keys> keys;
    std::optional<bool> ffmpeg;
    std::optional<bool> ffmpegLibass;
    std::optional<bool> vision;
    std::optional<ShareStatus> share;
    std::optional<QString> stripe;
    std::optional<bool> youtubeClient;
    std::optional<bool> instagramClient;
    std::optional<QString> youtubeCookies;
    bool operator==(const EngineSettings &) const = default;

    // The engine reports a capability it lacks by leaving it out: none reads as false (or "off").
    bool canBurnCaptions() const { return ffmpegLibass.value_or(false); }
    bool hasVision() const { return vision.value_or(false); }
    bool hasYoutubeClient() const { return youtubeClient.value_or(false); }
    bool hasInstagramClient() const { return instagramClient.value_or(false); }
    QString youtubeCookiesBrowser() const { return youtubeCookies.value_or(QStringLiteral("off")); }
    // Review links can be made only while the share service reports itself configured.
    bool shareConfigured() const { return share && share->configured; }
};
TAVO_RECORD(EngineSettings::Keys, gemini, claude, youtube, pexels, pixabay, openrouter)
TAVO_JSON_EXTERN(EngineSettings::Keys)
TAVO_RECORD(EngineSettings, llm, library, keys, ffmpeg, ffmpegLibass, vision, share, stripe, youtubeClient,
            instagramClient, youtubeCookies)
TAVO_JSON_EXTERN(EngineSettings)

// One change to the engine's settings; only what it names changes (the app sends one change at a time).
struct SettingsUpdate {
    std::optional<LLMChoice> llm;
    std::optional<QString> youtubeCookies;
};
TAVO_RECORD(SettingsUpdate, llm, youtubeCookies)
TAVO_JSON_EXTERN(SettingsUpdate)

struct ModelList {
    QList<QString> models;
};
TAVO_RECORD(ModelList, models)
TAVO_JSON_EXTERN(ModelList)

} // namespace tavo
