// What the settings window sends the engine, read back from the stand-in engine's request journal: each
// control sends only its own field, the model list is asked for only when unfolded, and fast typing ends
// with the last text.
#include "../store_ops/Fixtures.h"
#include "../support/TestMain.h"

#include "AppModel.h"
#include "Updater.h"
#include "Views/Kit/MoreOptionsToggle.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Settings/SettingsView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace tavo;
using namespace opstest;

namespace {

QList<QJsonObject> only(const QList<QJsonObject> &entries, const QString &method, const QString &path)
{
    QList<QJsonObject> out;
    for (const QJsonObject &e : entries) {
        if (e.value("method").toString() == method && e.value("path").toString() == path)
            out.append(e);
    }
    return out;
}

QJsonObject bodyOf(const QJsonObject &entry)
{
    return QJsonDocument::fromJson(entry.value("body").toString().toUtf8()).object();
}

QJsonObject llm(const QString &provider, const QString &model)
{
    return QJsonObject{{"llm", QJsonObject{{"provider", provider}, {"model", model}}}};
}

} // namespace

class SettingsWindowStandinTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Home> m_home;
    std::unique_ptr<StandinStore> m_engine;
    std::unique_ptr<AppUpdater> m_updater;
    std::unique_ptr<SettingsView> m_view;

    AppModel &store() { return *m_engine->store; }
    EngineOptionsView *options() { return m_view->engineOptions(); }
    // Waits for the settings the engine answered with.
    bool settled(const QString &provider, const QString &model, int waitMs = 30000)
    {
        QDeadlineTimer deadline(waitMs);
        for (;;) {
            const auto &s = store().settings();
            if (s && s->llm.provider == provider && s->llm.model == model)
                return true;
            if (deadline.hasExpired())
                return false;
            QTest::qWait(20);
        }
    }

    // The engine's AI choice as a function expects to find it, as the functions before it leave it or, run
    // alone, set here; the journal then holds only what the function itself sends.
    void startFrom(const QString &provider, const QString &model)
    {
        if (!settled(provider, model, 0)) {
            SettingsUpdate update;
            update.llm = LLMChoice{provider, model};
            store().save(update);
            QVERIFY(settled(provider, model));
            QVERIFY(opstest::allAnswered(store()));
        }
        m_engine->clearJournal();
    }
    // A request of the test's own, answered: every request sent before it has reached the engine by then.
    void settle() { QVERIFY(opstest::ask<QJsonObject>(store().client(), "GET", "_standin/env")); }
    // "More options" open with the provider's models listed.
    void unfolded(const QList<QString> &models)
    {
        if (!options()->toggle()->isOpen())
            options()->toggle()->click();
        QTRY_COMPARE(options()->models(), models);
        m_engine->clearJournal();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!standinBuilt())
            QSKIP("the stand-in engine is not built");
        m_home = std::make_unique<Home>();
        m_engine = std::make_unique<StandinStore>();
        QVERIFY(m_engine->start());
        QVERIFY(store().settings());
        m_updater = std::make_unique<AppUpdater>(AppUpdater::Setup{});
        m_view = std::make_unique<SettingsView>(store(), *m_updater);
        m_view->show();
        m_engine->clearJournal();
    }
    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup() { QVERIFY(opstest::allAnswered(store())); }

    void cleanupTestCase()
    {
        m_view.reset();
        m_engine.reset();
    }
    // "More options" folded, as a window opens, whatever a function before left open; the journal then
    // holds only what the function itself sends.
    void init()
    {
        if (options()->toggle()->isOpen())
            options()->toggle()->click();
        settle();
        m_engine->clearJournal();
    }

    // A window shown folded asks for no model list.
    void foldedAsksNothing()
    {
        SettingsView view(store(), *m_updater);
        view.show();
        QVERIFY(!view.engineOptions()->toggle()->isOpen());
        settle();
        QVERIFY(only(m_engine->journal(), "GET", "/models").isEmpty());
    }

    void presetSendsOnlyTheModel()
    {
        startFrom("gemini", "models/gemini-2.5-pro");
        ChoiceTile *balanced = m_view->picker()->tiles().at(1);
        balanced->click();
        QVERIFY(settled("claude", "claude-haiku-5-5"));
        QTRY_VERIFY(balanced->isSelected());
        const auto puts = only(m_engine->journal(), "PUT", "/settings");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(bodyOf(puts[0]), llm("claude", "claude-haiku-5-5"));
    }

    void unfoldingListsTheProvidersModels()
    {
        startFrom("claude", "claude-haiku-5-5");
        QVERIFY(!options()->toggle()->isOpen());
        options()->toggle()->click();
        QTRY_COMPARE(options()->models(), (QList<QString>{"claude-sonnet-4-5", "claude-haiku-4-5"}));
        const auto asks = only(m_engine->journal(), "GET", "/models");
        QCOMPARE(asks.size(), 1);
        QCOMPARE(asks[0].value("query").toString(), QStringLiteral("provider=claude"));
    }

    void newProviderKeepsTheModel()
    {
        startFrom("claude", "claude-haiku-5-5");
        unfolded({"claude-sonnet-4-5", "claude-haiku-4-5"});
        QComboBox *provider = options()->providerPicker();
        provider->activated(provider->findData("gemini"));
        QVERIFY(settled("gemini", "claude-haiku-5-5"));
        const auto puts = only(m_engine->journal(), "PUT", "/settings");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(bodyOf(puts[0]), llm("gemini", "claude-haiku-5-5"));
        // The list follows the new provider.
        QTRY_COMPARE(options()->models(),
                     (QList<QString>{"models/gemini-2.5-flash", "models/gemini-2.5-pro"}));
    }

    void chooseSendsTheListedNameWhole()
    {
        startFrom("gemini", "claude-haiku-5-5");
        unfolded({"models/gemini-2.5-flash", "models/gemini-2.5-pro"});
        QMenu *menu = options()->chooseButton()->menu();
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("gemini-2.5-pro"));
        menu->actions().at(1)->trigger();
        QVERIFY(settled("gemini", "models/gemini-2.5-pro"));
        const auto puts = only(m_engine->journal(), "PUT", "/settings");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(bodyOf(puts[0]), llm("gemini", "models/gemini-2.5-pro"));
    }

    void browserSendsOnlyCookies()
    {
        QComboBox *browser = options()->browserPicker();
        browser->activated(browser->findData("firefox"));
        QTRY_COMPARE(browser->currentText(), QStringLiteral("Firefox"));
        const auto puts = only(m_engine->journal(), "PUT", "/settings");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(bodyOf(puts[0]), (QJsonObject{{"youtube_cookies", "firefox"}}));
    }

    // A model name goes to the engine once it is typed, whole and once: Return, or the field left (another
    // field, another window). Keys alone send nothing, so a name half typed never becomes the engine's
    // choice.
    void aModelNameIsSentOnceTyped_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("Return") << true;
        QTest::newRow("the field left") << false;
    }

    void aModelNameIsSentOnceTyped()
    {
        QFETCH(bool, byReturn);
        startFrom("gemini", "models/gemini-2.5-pro");
        unfolded({"models/gemini-2.5-flash", "models/gemini-2.5-pro"});
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        QLineEdit *field = options()->modelField();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, "llama3.1");
        QCOMPARE(field->text(), QStringLiteral("llama3.1"));
        settle();
        QVERIFY(only(m_engine->journal(), "PUT", "/settings").isEmpty());
        QCOMPARE(store().settings()->llm.model, QStringLiteral("models/gemini-2.5-pro"));

        if (byReturn)
            QTest::keyClick(field, Qt::Key_Return);
        options()->browserPicker()->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        QVERIFY(settled("gemini", "llama3.1"));
        QVERIFY(opstest::allAnswered(store()));
        settle();
        const auto puts = only(m_engine->journal(), "PUT", "/settings");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(bodyOf(puts.first()), llm("gemini", "llama3.1"));
        QCOMPARE(field->text(), QStringLiteral("llama3.1"));
    }

    // Esc while a name is being typed takes it back, and nothing is sent when the field is left; the window
    // keeps its own Esc (it closes) for when nothing is typed.
    void escapeTakesBackATypedModelName()
    {
        startFrom("gemini", "models/gemini-2.5-pro");
        unfolded({"models/gemini-2.5-flash", "models/gemini-2.5-pro"});
        int closes = 0;
        auto *close = new QAction(m_view.get());
        close->setShortcut(QKeySequence(Qt::Key_Escape));
        close->setShortcutContext(Qt::WindowShortcut);
        connect(close, &QAction::triggered, this, [&closes] { ++closes; });
        m_view->addAction(close);
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        QLineEdit *field = options()->modelField();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, "llama3.1");
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(field->text(), QStringLiteral("models/gemini-2.5-pro"));
        QCOMPARE(closes, 0);

        options()->browserPicker()->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        QVERIFY(opstest::allAnswered(store()));
        settle();
        QVERIFY(only(m_engine->journal(), "PUT", "/settings").isEmpty());
        QCOMPARE(store().settings()->llm.model, QStringLiteral("models/gemini-2.5-pro"));

        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(closes, 1);
    }
};

TAVO_TEST_MAIN(SettingsWindowStandinTest)
#include "test_settings_window_standin.moc"
