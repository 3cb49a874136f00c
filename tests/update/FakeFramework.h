// An update engine that does only what a test tells it, recording what the update state asks of it; and
// a panel that records being shown and hidden.
#pragma once

#include "Updater.h"

#include <QStringList>

namespace updatetest {

// Stands in for the update engine so that AppUpdater can be tested without a network or an
// installer. FakeFramework answers the updater's queries from a Record and counts its requests
// there; a requested check starts nothing, so a test plays the engine's part itself by calling the
// driver. Harness owns the Record and the panel and gives the updater callbacks that reach both.
class FakeFramework : public tavo::update::UpdateFramework {
public:
    struct Record {
        std::optional<QString> startError;
        bool automatic = true;
        std::optional<QDateTime> lastCheck;
        bool inProgress = false;
        int starts = 0;
        int background = 0;
        int user = 0;
        int automaticWrites = 0;
        double interval = 0;
        tavo::update::UserDriver *driver = nullptr;
        tavo::update::FeedDelegate *delegate = nullptr;
    };
    explicit FakeFramework(Record &record) : m_record(record) {}

    std::optional<QString> start() override
    {
        ++m_record.starts;
        return m_record.startError;
    }
    bool automaticChecks() const override { return m_record.automatic; }
    void setAutomaticChecks(bool on) override
    {
        m_record.automatic = on;
        // Counted apart from the value, so that a write of the value already held still shows.
        ++m_record.automaticWrites;
    }
    std::optional<QDateTime> lastCheckDate() const override { return m_record.lastCheck; }
    void setCheckInterval(double seconds) override { m_record.interval = seconds; }
    bool sessionInProgress() const override { return m_record.inProgress; }
    void checkInBackground() override { ++m_record.background; }
    void checkForUpdates() override { ++m_record.user; }

private:
    Record &m_record;
};

class FakePanel : public tavo::UpdatePanel {
public:
    void present() override
    {
        visible = true;
        ++presented;
    }
    void hide() override { visible = false; }
    bool visible = false;
    int presented = 0;
};

// Exactly the shortest length that enabled_data in test_app_updater.cpp expects to pass.
inline const QString kFortyCharacterKey = QStringLiteral("MCowBQYDK2VwAyEAGb9ECWmEzf6FQbrBZ9w7lshQ");

// An enabled update state over the fake engine, with a fake panel installed.
struct Harness {
    // Declared before the updater and so destroyed after it: the engine holds a reference to the
    // record, and the panel callback points at the panel.
    FakeFramework::Record record;
    FakePanel panel;
    std::unique_ptr<tavo::AppUpdater> updater;

    explicit Harness(int launchDelayMs = 60000, QString version = QStringLiteral("1.4.2"))
    {
        tavo::AppUpdater::Setup setup;
        setup.publicKey = kFortyCharacterKey;
        setup.feed = QStringLiteral("https://updates.example/feed.json");
        setup.currentVersion = version;
        setup.launchCheckDelayMs = launchDelayMs;
        setup.framework = [this](tavo::update::UserDriver &driver, tavo::update::FeedDelegate &delegate) {
            // Both pointers stay null until the updater calls this factory, so driver() is usable
            // only after that; the tests call start() first.
            record.driver = &driver;
            record.delegate = &delegate;
            return std::make_unique<FakeFramework>(record);
        };
        updater = std::make_unique<tavo::AppUpdater>(setup);
        updater->installPanel([this]() -> tavo::UpdatePanel * { return &panel; });
    }
    tavo::update::UserDriver &driver() { return *record.driver; }
};

} // namespace updatetest
