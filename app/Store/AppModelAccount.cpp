// Signing in through the browser and signing out. The engine reads the account token from its environment
// only, so both end with an engine restart.
#include "AppModel.h"

#include "Engine/WorkPool.h"
#include "Keychain.h"

#include <QCoroFuture>
#include <QtConcurrent>

namespace tavo {

void AppModel::signIn()
{
    if (m_signingIn)
        return;
    setSigningIn(true);
    runSignIn(QPointer<AppModel>(this));
}

QCoro::Task<> AppModel::runSignIn(QPointer<AppModel> store)
{
    const Running running(store);
    AccountResult<AccountService::SignedIn> signedIn = co_await store->m_accountService->signIn();
    if (!store)
        co_return;
    if (!signedIn.ok()) {
        if (!signedIn.error().isCancelled())
            store->show(signedIn.error().description(), true);
        store->setSigningIn(false);
        co_return;
    }
    const AccountService::SignedIn answer = std::move(signedIn).value();
    // The work is named, not a temporary of the co_await: this compiler destroys such a temporary twice,
    // releasing the token's text under the answer that still holds it.
    const auto save = [token = answer.token] {
        return Keychain::write(Keychain::Account::AccountToken, token);
    };
    const bool saved = co_await QtConcurrent::run(&workPool(), save);
    if (!store)
        co_return;
    if (!saved) {
        // Without the token in the key store the engine would start signed out: nothing changes, as after a
        // failed sign-in.
        store->show(QStringLiteral("tavo couldn't save your sign-in on this computer. Try again."), true);
        store->setSigningIn(false);
        co_return;
    }
    store->setAccount(answer.standing);
    store->setSignedIn(true);
    store->setAccountChecked(true);
    store->show(QStringLiteral("Signed in as ") +
                    answer.standing.email.value_or(QStringLiteral("your Google account")),
                false);
    store->restartEngine();
    store->setSigningIn(false);
}

void AppModel::signOut()
{
    runSignOut(QPointer<AppModel>(this));
}

QCoro::Task<> AppModel::runSignOut(QPointer<AppModel> store)
{
    const Running running(store);
    // A check tried again now would only find the token on its way out.
    store->stopAccountRetry();
    const std::optional<QString> token = co_await QtConcurrent::run(
        &workPool(), [] { return Keychain::read(Keychain::Account::AccountToken); });
    if (!store)
        co_return;
    if (token) {
        // The server's answer does not matter: signing out here goes on whatever it says.
        co_await store->m_accountService->signOut(*token);
        if (!store)
            co_return;
    }
    co_await QtConcurrent::run(&workPool(),
                               [] { Keychain::write(Keychain::Account::AccountToken, std::nullopt); });
    if (!store)
        co_return;
    store->setAccount(std::nullopt);
    store->setSignedIn(false);
    store->setHostedYouTubeClient(std::nullopt);
    store->setHostedInstagramClient(std::nullopt);
    store->restartEngine();
}

void AppModel::cancelSignIn()
{
    m_accountService->cancel();
}

} // namespace tavo
