// What the library's tests on a store fed by hand share: a home of their own and, for each test function, a
// fresh store in the shell holding two clients, none of them chosen.
#pragma once

#include "../views_root/RootFixtures.h"

#include <memory>

namespace librarytest {

class ShellStore {
public:
    // A new store for the next test function.
    void renew()
    {
        m_store = std::make_unique<tavo::AppModel>();
        roottest::enterShell(*m_store);
        m_store->setWorkspaceId(std::nullopt); // a client chosen by an earlier test is remembered
        m_store->apply(roottest::twoClients());
    }
    void reset() { m_store.reset(); }
    tavo::AppModel &store() { return *m_store; }

private:
    opstest::Home m_home;
    std::unique_ptr<tavo::AppModel> m_store;
};

} // namespace librarytest
