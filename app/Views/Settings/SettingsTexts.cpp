/*
 * Turns the store's values into the sentences and choices the settings window shows, keeping no
 * state but a few constant tables built on first use. Account and settings arrive as optionals,
 * and an empty one leads to a wording or default of its own. The functions build on each other:
 * the account row's detail comes from the allowance line, which reads its reset day through the
 * date parser, and the note under the AI presets depends on which preset the settings match.
 */
#include "SettingsTexts.h"

#include "Common/LocaleFormat.h"

#include <QRegularExpression>

namespace tavo {

// --- account ---------------------------------------------------------------------------------------------

std::optional<QDate> AccountBlock::parse(const QString &text)
{
    // Holds the text to four, two and two digits, so "2025-3-1" or a date with a time behind it is
    // turned away before Qt reads it.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // The pattern knows digits but no calendar: "2025-02-30" passes it and is dropped here.
    if (!day.isValid())
        return std::nullopt;
    return day;
}

QString AccountBlock::standing(const std::optional<AccountStanding> &account)
{
    if (!account)
        return QStringLiteral("Allowance unknown until tavo can reach its server.");
    // Amounts are kept in cents and divided only for display: 125 used of 1000 reads as 1.25 of
    // 10.00 dollars, written the way the locale writes them.
    QString line = LocaleFormat::currency(double(account->usedCents) / 100.0, u"USD") +
                   QStringLiteral(" of ") +
                   LocaleFormat::currency(double(account->allowanceCents) / 100.0, u"USD") +
                   QStringLiteral(" used this month");
    // The day the server names is the day shown, wherever the user is: read as a date it has no time zone
    // to shift it into the day before.
    if (const auto day = parse(account->resetsOn))
        line += QStringLiteral(", starts again ") + LocaleFormat::skeleton(*day, u"MMMd");
    // The full stop comes last, so the line is a whole sentence even when the reset day can't be
    // read and its clause is left out.
    return line + QLatin1Char('.');
}

QString AccountBlock::rowTitle(bool signedIn, const std::optional<AccountStanding> &account)
{
    if (!signedIn)
        return QStringLiteral("Not signed in");
    // An account can be there without an email, or with an empty one; both fall through to the
    // plain title, so the row is never left blank.
    if (account && account->email && !account->email->isEmpty())
        return *account->email;
    return QStringLiteral("Signed in");
}

QString AccountBlock::rowDetail(bool signedIn, const std::optional<AccountStanding> &account)
{
    if (!signedIn)
        return QStringLiteral("Finding moments, b-roll and review links need an account.");
    return standing(account);
}

// --- AI model --------------------------------------------------------------------------------------------

const QList<PickerChoice::Option> &PickerChoice::options()
{
    // The order matters twice: the tiles appear in it, and chosen() takes the first entry for
    // other spellings of the flash model. The ids become the tiles' object names, by which the
    // selected one is found, so they have to differ.
    static const QList<Option> list = {
        {QStringLiteral("flash"), QStringLiteral("gemini"), QStringLiteral("models/gemini-2.5-flash"),
         QStringLiteral("Quick"), QStringLiteral("about 1¢ a video"),
         QStringLiteral("Good picks, fastest and cheapest.")},
        {QStringLiteral("haiku"), QStringLiteral("claude"), QStringLiteral("claude-haiku-5-5"),
         QStringLiteral("Balanced"), QStringLiteral("about 2¢ a video"),
         QStringLiteral("The one most clients get.")},
        {QStringLiteral("sonnet"), QStringLiteral("claude"), QStringLiteral("claude-sonnet-5-5"),
         QStringLiteral("Most careful"), QStringLiteral("about 10¢ a video"),
         QStringLiteral("Slower, for hard material.")},
    };
    return list;
}

std::optional<PickerChoice::Option> PickerChoice::chosen(const std::optional<EngineSettings> &settings)
{
    if (!settings)
        return std::nullopt;
    const LLMChoice &llm = settings->llm;
    for (const Option &o : options()) {
        if (o.provider == llm.provider && o.model == llm.model)
            return o;
    }
    // Other names of the flash model count as the first preset too: "gemini-2.5-flash" without its
    // "models/" misses the exact match above and is caught here, while "gemini-2.5-flash-lite"
    // stays a choice made by hand.
    if (llm.provider == u"gemini" && llm.model.contains(u"flash") && !llm.model.contains(u"lite"))
        return options().first();
    return std::nullopt;
}

QString PickerChoice::shownModel(const QString &model)
{
    // Works on a copy, since remove() changes the string it is called on:
    // "models/gemini-2.5-flash" gives "gemini-2.5-flash", and a name without the prefix comes back
    // as it was.
    return QString(model).remove(QStringLiteral("models/"));
}

std::optional<PickerChoice::Note> PickerChoice::note(bool signedIn,
                                                     const std::optional<EngineSettings> &settings)
{
    // Missing settings give an empty provider, which matches neither name below, so no note
    // appears before the settings are known.
    const QString provider = settings ? settings->llm.provider : QString();
    // Signing in comes before the note about a model set by hand, as one note is shown at a time.
    // A signed-out user with "ollama" gets past this test and, with no preset for that provider,
    // receives the second note.
    if (!signedIn && (provider == u"gemini" || provider == u"claude"))
        return Note{QStringLiteral("Sign in above before the next cut."), true};
    if (settings && !chosen(settings))
        return Note{QStringLiteral("Set by hand to ") + shownModel(settings->llm.model) +
                        QStringLiteral(" under More options."),
                    false};
    return std::nullopt;
}

// --- publishing ------------------------------------------------------------------------------------------

Connections::YouTubeRow Connections::youtube(const std::optional<EngineSettings> &settings, bool signedIn)
{
    // The settings are asked first, so a YouTube client that is already there makes the row ready
    // even when signed out.
    if (settings && settings->hasYoutubeClient())
        return {QStringLiteral("Ready. Connect each client's channel on its Channels page."), true};
    if (signedIn)
        return {QStringLiteral("Not available for your account yet."), false};
    return {QStringLiteral("Sign in above to publish to YouTube."), false};
}

// --- updates ---------------------------------------------------------------------------------------------

QString UpdateBlock::rowTitle(const QString &currentVersion)
{
    return QStringLiteral("tavo ") + currentVersion;
}

QString UpdateBlock::rowDetail(bool enabled, const std::optional<QDateTime> &lastChecked,
                               const QDateTime &now)
{
    if (!enabled)
        return QStringLiteral("This is a developer build, so it doesn't update itself.");
    // Both times are brought to local time before they are compared, so they are read on the same
    // clock.
    const QString when = lastChecked ? LocaleFormat::relative(lastChecked->toLocalTime(), now.toLocalTime(),
                                                              LocaleFormat::RelativeStyle::Named)
                                     : QStringLiteral("not yet");
    return QStringLiteral("Checked ") + when +
           QStringLiteral(". Every update is verified before it is installed.");
}

QString UpdateBlock::buttonText(const std::optional<QString> &availableVersion)
{
    if (availableVersion)
        return QStringLiteral("Update to ") + *availableVersion + QStringLiteral("…");
    return QStringLiteral("Check Now");
}

// --- engine options --------------------------------------------------------------------------------------

const QList<EngineOptions::Choice> &EngineOptions::providers()
{
    static const QList<Choice> list = {{QStringLiteral("Gemini"), QStringLiteral("gemini")},
                                       {QStringLiteral("Claude"), QStringLiteral("claude")},
                                       {QStringLiteral("On this computer"), QStringLiteral("ollama")}};
    return list;
}

const QList<EngineOptions::Choice> &EngineOptions::browsers()
{
    // "off" has to stay among the values: cookies() returns it when there are no settings, and the
    // box finds its entry by that value.
    static const QList<Choice> list = {{QStringLiteral("Don't"), QStringLiteral("off")},
                                       {QStringLiteral("Google Chrome"), QStringLiteral("chrome")},
                                       {QStringLiteral("Brave"), QStringLiteral("brave")},
                                       {QStringLiteral("Firefox"), QStringLiteral("firefox")}};
    return list;
}

QString EngineOptions::cookies(const std::optional<EngineSettings> &settings)
{
    return settings ? settings->youtubeCookiesBrowser() : QStringLiteral("off");
}

QString EngineOptions::engineDetail(const EngineState &state, const std::optional<EngineSettings> &settings)
{
    // Ready is the one kind that leaves the switch. With no default branch, a kind added to the
    // enum without a case here would also end up at the "Running" line.
    switch (state.kind) {
    case EngineState::Kind::SettingUp:
        return QStringLiteral("Setting up");
    case EngineState::Kind::Failed:
        return state.message;
    case EngineState::Kind::Starting:
        return QStringLiteral("Starting");
    case EngineState::Kind::Ready:
        break;
    }
    // Without settings both helpers count as missing, so a ready engine reads "Running · captions
    // missing · framing helper missing" until the settings arrive.
    const bool captions = settings && settings->canBurnCaptions();
    const bool framing = settings && settings->hasVision();
    return QStringLiteral("Running · ") +
           (captions ? QStringLiteral("captions") : QStringLiteral("captions missing")) +
           QStringLiteral(" · ") +
           (framing ? QStringLiteral("speaker framing") : QStringLiteral("framing helper missing"));
}

} // namespace tavo
