// The client page against the stand-in engine, read through its request journal: typing saves once after
// the pause with the whole copy, switching panes or a mere visit saves nothing, a client switch saves the
// old copy once, removal is refused while the client has videos and lands on the library after, the logo
// and the audience outlive later saves and snapshots, the strategy draft runs once per Return burst and
// replaces the whole strategy, and a channel connected in the browser gets a card whose settings are sent
// one request per change.
#include "../views_root/RootFixtures.h"

#include "../standin/Harness.h"
#include "../support/Screenshots.h"
#include "../support/StandinViewFixture.h"
#include "Views/Client/BriefEditor.h"
#include "Views/Client/ChannelCard.h"
#include "Views/Client/ChannelsPane.h"
#include "Views/Client/ClientCopy.h"
#include "Views/Client/ClientEditor.h"
#include "Views/Client/StrategyPane.h"
#include "Views/Client/WatchBlock.h"
#include "Views/Kit/FieldProblem.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Shell/ClientPage.h"

#include "../support/TestMain.h"
#include <QAbstractButton>
#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace tavo;

namespace {

QJsonObject bodyOf(const QJsonObject &entry)
{
    return QJsonDocument::fromJson(entry.value(QStringLiteral("body")).toString().toUtf8()).object();
}

// The one open confirmation of `parent`'s window, and its button of `text`.
QAbstractButton *confirmationButton(QWidget *parent, const QString &text)
{
    for (QMessageBox *box : parent->findChildren<QMessageBox *>(QStringLiteral("confirmation"))) {
        if (!box->isVisible())
            continue;
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == text)
                return button;
        }
    }
    return nullptr;
}

} // namespace

class ClientStandinTest : public QObject {
    Q_OBJECT

    viewtest::StandinViewFixture m_engine;
    std::unique_ptr<ClientPage> m_page;

    AppModel &store() { return m_engine.store(); }
    ClientEditor *editor() { return m_page->editor(); }

    // The client updates the journal holds since it was last cleared, for one client.
    QList<QJsonObject> saves(const QString &clientId)
    {
        QList<QJsonObject> out;
        for (const QJsonObject &entry : m_engine.standin->journal()) {
            if (entry.value(QStringLiteral("method")).toString() == u"PATCH" &&
                entry.value(QStringLiteral("path")).toString() == QStringLiteral("/workspaces/") + clientId)
                out.append(bodyOf(entry));
        }
        return out;
    }
    QList<QJsonObject> requests(const QByteArray &method, const QString &path)
    {
        QList<QJsonObject> out;
        for (const QJsonObject &entry : m_engine.standin->journal()) {
            if (entry.value(QStringLiteral("method")).toString() == QLatin1String(method) &&
                entry.value(QStringLiteral("path")).toString() == path)
                out.append(bodyOf(entry));
        }
        return out;
    }
    // A request of the test's own, answered: every request the app sent before it has reached the engine by
    // the time it is in the journal too.
    void settle()
    {
        m_engine.standin->clearJournal();
        QVERIFY(opstest::ask<QJsonObject>(store().client(), "GET", "_standin/env"));
    }
    std::optional<Workspace> stored(const QString &id)
    {
        for (const Workspace &w : store().workspaces()) {
            if (w.id == id)
                return w;
        }
        return std::nullopt;
    }
    void openPage()
    {
        m_page = std::make_unique<ClientPage>(store());
        m_page->resize(1100, 800);
        QVERIFY(roottest::showActive(m_page.get()));
        QVERIFY(editor());
    }
    void closePage()
    {
        m_page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        QVERIFY2(m_engine.start("job-step=0"), "the store did not start the stand-in engine");
        roottest::enterShell(store(), store().engineState());
    }

    // Each function judges the banners of its own steps: one that an earlier function left (an error of the
    // engine it took down, a removal's notice) is not this one's.
    void init() { store().setBanner(std::nullopt); }

    // A page that goes sends its pending copy: its answer, and every other one, comes within the test.
    void cleanup()
    {
        closePage();
        QVERIFY(opstest::allAnswered(store()));
    }

    void cleanupTestCase()
    {
        closePage();
        m_engine.stop();
    }

    void typingSavesOnceWithTheWholeName()
    {
        openPage();
        const QString id = editor()->clientId();
        m_engine.standin->clearJournal();
        QLineEdit *name = editor()->nameField();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Nova"));
        QVERIFY(editor()->hasPendingSave());
        QTRY_VERIFY(!saves(id).isEmpty());
        QVERIFY(!editor()->hasPendingSave());
        QCOMPARE(saves(id).size(), 1);
        QCOMPARE(saves(id).first().value(QStringLiteral("name")).toString(), QStringLiteral("Nova"));
        QCOMPARE(stored(id)->name, QStringLiteral("Nova"));
        // Leaving now has nothing left to send.
        closePage();
        settle();
        QVERIFY2(saves(id).isEmpty(), "a second save followed the first");
    }

    void switchingPanesOrAVisitSavesNothing()
    {
        openPage();
        const QString id = editor()->clientId();
        const QString name = editor()->nameField()->text();
        m_engine.standin->clearJournal();
        editor()->paneButton(ClientEditor::Pane::Brand)->click();
        editor()->paneButton(ClientEditor::Pane::Channels)->click();
        editor()->paneButton(ClientEditor::Pane::Strategy)->click();
        QVERIFY(!editor()->hasPendingSave());

        // The engine's client changes behind the open page; leaving it sends nothing over that change.
        WorkspacePatch patch;
        patch.name = QStringLiteral("Renamed elsewhere");
        QVERIFY(opstest::waitFor(store().client()->updateWorkspace(id, patch)).value);
        QTRY_COMPARE(stored(id)->name, QStringLiteral("Renamed elsewhere"));
        QCOMPARE(editor()->nameField()->text(), name); // the copy is the editor's own
        closePage();
        QCOMPARE(stored(id)->name, QStringLiteral("Renamed elsewhere"));
        settle();
        QVERIFY(saves(id).isEmpty());
    }

    // A save the engine does not take leaves the edits unsaved: leaving the page sends them again, whether
    // the engine was not running or refused the copy itself.
    void aFailedSaveIsSentAgainWhenThePageGoes()
    {
        openPage();
        const QString id = editor()->clientId();
        const std::shared_ptr<EngineClient> engine = store().client();
        store().setClient(nullptr); // the engine is down while the pause runs out
        QLineEdit *name = editor()->nameField();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Kept"));
        QTRY_VERIFY(!editor()->hasPendingSave());
        // Kept for the next engine, so no banner calls it a failure.
        QCOMPARE(store().banner(), std::nullopt);
        store().setClient(engine);
        m_engine.standin->clearJournal();
        closePage();
        QTRY_COMPARE(saves(id).size(), 1);
        QCOMPARE(saves(id).first().value(QStringLiteral("name")).toString(), QStringLiteral("Kept"));
        store().setBanner(std::nullopt);

        // The engine's own refusal of a copy it cannot take: a colour outside its form.
        openPage();
        m_engine.standin->clearJournal();
        editor()->copy().edit([](Workspace &w) { w.color = QStringLiteral("teal"); });
        QTRY_COMPARE(saves(id).size(), 1);
        QTRY_VERIFY(store().banner() && store().banner()->isError);
        closePage();
        QTRY_COMPARE(saves(id).size(), 2);
        QCOMPARE(saves(id).last().value(QStringLiteral("color")).toString(), QStringLiteral("teal"));
        // The client is set right again for the tests after this one.
        WorkspacePatch patch;
        patch.color = QStringLiteral("#3D63C9");
        QVERIFY(opstest::waitFor(store().client()->updateWorkspace(id, patch)).value);
        QTRY_COMPARE(stored(id)->color, QStringLiteral("#3D63C9"));
        store().setBanner(std::nullopt);
    }

    // A blank name is refused in the field itself: the copy, the saves and the store keep the last name.
    void aBlankNameIsRefusedInTheField()
    {
        openPage();
        const QString id = editor()->clientId();
        const QString before = stored(id)->name;
        m_engine.standin->clearJournal();
        QLineEdit *name = editor()->nameField();
        // What it says comes on a line kept for it: the swatches and the pane below stay where they were.
        const auto places = [&] {
            return QList<int>{editor()->swatches().first()->mapTo(editor(), QPoint(0, 0)).y(),
                              editor()->paneWidget()->mapTo(editor(), QPoint(0, 0)).y()};
        };
        const QList<int> placesBefore = places();
        for (const QString &blank : {QString(), QStringLiteral("   ")}) {
            name->selectAll();
            QTest::keyClick(name, Qt::Key_Backspace);
            QTest::keyClicks(name, blank);
            QCOMPARE(name->text(), blank);
            QVERIFY(editor()->nameProblem()->isVisible());
            QCOMPARE(editor()->nameProblem()->text(), QStringLiteral("A client needs a name."));
            QCOMPARE(editor()->copy().value().name, before);
            QCoreApplication::processEvents();
            QCOMPARE(places(), placesBefore);
            QCOMPARE(editor()->nameProblem()->shownText(), editor()->nameProblem()->text());
        }
        testsupport::saveScreenshot(m_page.get(), QStringLiteral("client-name-refused"));
        // A swatch's change saves the copy with its last name; the refused text stays in the field.
        editor()->swatches().at(2)->click();
        QCOMPARE(name->text(), QStringLiteral("   "));
        QTRY_COMPARE(saves(id).size(), 1);
        QCOMPARE(saves(id).first().value(QStringLiteral("name")).toString(), before);
        QCOMPARE(stored(id)->name, before);
        QVERIFY(!store().banner());
        // A name again is taken, and the field says nothing more.
        QTest::keyClicks(name, QStringLiteral("Nova"));
        QVERIFY(!editor()->nameProblem()->isVisible());
        QCOMPARE(editor()->copy().value().name, QStringLiteral("   Nova"));
        name->selectAll();
        QTest::keyClicks(name, before);
        closePage();
        QTRY_COMPARE(stored(id)->name, before);
    }

    void switchingClientsSavesThePendingCopyOnce()
    {
        store().createWorkspace(QStringLiteral("Second"), QStringLiteral("#E5484D"));
        QVERIFY(opstest::allAnswered(store()));
        QCOMPARE(store().workspaces().size(), 2);
        const QString first = store().workspaces().first().id;
        const QString second = store().workspaces().last().id;
        store().setWorkspaceId(first);
        openPage();
        m_engine.standin->clearJournal();
        editor()->paneButton(ClientEditor::Pane::Channels)->click();
        editor()->swatches().at(6)->click();
        QVERIFY(editor()->hasPendingSave());
        store().setWorkspaceId(second);
        QCOMPARE(editor()->clientId(), second);
        QCOMPARE(editor()->pane(), ClientEditor::Pane::Strategy);
        QCOMPARE(stored(first)->color, QStringLiteral("#8E4EC6"));
        QTRY_COMPARE(saves(first).size(), 1);
        QCOMPARE(saves(first).first().value(QStringLiteral("color")).toString(), QStringLiteral("#8E4EC6"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old editor goes
        settle();
        QVERIFY(saves(first).isEmpty());
        QVERIFY(saves(second).isEmpty());
    }

    void removalIsRefusedWithVideosThenLandsOnTheLibrary()
    {
        // The only client cannot be removed: the one to remove comes beside the first.
        if (store().workspaces().size() < 2) {
            store().createWorkspace(QStringLiteral("Second"), QStringLiteral("#E5484D"));
            QVERIFY(opstest::allAnswered(store()));
        }
        const QString second = store().workspaces().last().id;
        store().setWorkspaceId(second);
        store().add(QStringLiteral("https://example.com/talks/one"));
        QVERIFY(opstest::allAnswered(store())); // its answer selects the new video
        QTRY_VERIFY(!store().videos().isEmpty());
        openPage();
        editor()->confirmRemoval();
        QAbstractButton *remove = confirmationButton(m_page.get(), QStringLiteral("Remove Client"));
        QVERIFY(remove);
        remove->click();
        QTRY_VERIFY(store().banner() && store().banner()->isError);
        QVERIFY(store().banner()->message.contains(QStringLiteral("videos")));
        QVERIFY(stored(second));

        store().delete_(store().videos().first(), false);
        QVERIFY(opstest::allAnswered(store()));
        QTRY_VERIFY(store().videos().isEmpty());
        // The name in the copy, not yet saved, names the client in the question and the banner.
        editor()->nameField()->setText(QString());
        QTest::keyClicks(editor()->nameField(), QStringLiteral("Zed"));
        store().setSelection(SidebarItem::of(SidebarItem::Kind::Workspace));
        editor()->confirmRemoval();
        QMessageBox *box = nullptr;
        for (QMessageBox *b : m_page->findChildren<QMessageBox *>(QStringLiteral("confirmation"))) {
            if (b->isVisible())
                box = b;
        }
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Remove Zed?"));
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        confirmationButton(m_page.get(), QStringLiteral("Remove Client"))->click();
        QTRY_VERIFY(!stored(second));
        // The banner comes with the removal's answer; the snapshot without the client can come before it.
        QTRY_COMPARE(store().banner() ? store().banner()->message : QString(), QStringLiteral("Removed Zed"));
        QVERIFY(!store().banner()->isError);
        QVERIFY(store().selection() == SidebarItem::of(SidebarItem::Kind::Library));
        QCOMPARE(editor()->clientId(), store().workspaces().first().id);
    }

    void aTakenOverLogoSurvivesALaterSave()
    {
        openPage();
        const QString id = editor()->clientId();
        const QString logo = m_engine.home->filePath(QStringLiteral("logo.png"));
        QImage(16, 16, QImage::Format_RGB32).save(logo);
        store().setLogo(*stored(id), QUrl::fromLocalFile(logo));
        QTRY_COMPARE(editor()->copy().value().brand.logo.path, std::optional(logo));
        m_engine.standin->clearJournal();
        QTest::keyClicks(editor()->nameField(), QStringLiteral("!"));
        QTRY_VERIFY(!saves(id).isEmpty());
        const QJsonObject brand = saves(id).last().value(QStringLiteral("brand")).toObject();
        QCOMPARE(brand.value(QStringLiteral("logo")).toObject().value(QStringLiteral("path")).toString(),
                 logo);
        QTRY_COMPARE(stored(id)->brand.logo.path, std::optional(logo));
    }

    void anAudienceEditSurvivesASnapshot()
    {
        openPage();
        const QString id = editor()->clientId();
        auto *pane = qobject_cast<StrategyPane *>(editor()->paneWidget());
        QVERIFY(pane);
        QVERIFY(!stored(id)->audience);
        m_engine.standin->clearJournal();
        QTest::keyClicks(pane->audienceFields()->nicheField(), QStringLiteral("Chess"));
        QTRY_VERIFY(!saves(id).isEmpty());
        QCOMPARE(saves(id)
                     .last()
                     .value(QStringLiteral("audience"))
                     .toObject()
                     .value(QStringLiteral("niche"))
                     .toString(),
                 QStringLiteral("Chess"));
        // A later revision (another change) brings the client back from the engine with its audience.
        const std::optional<SidebarItem> selection = store().selection();
        const qsizetype clients = store().workspaces().size();
        store().createWorkspace(QStringLiteral("Third"), QStringLiteral("#18733F"));
        // The creation's answer makes the new client current, whether or not a snapshot listed it first.
        QVERIFY(opstest::allAnswered(store()));
        QCOMPARE(store().workspaces().size(), clients + 1);
        const QString third = store().workspaceId().value_or(QString());
        QVERIFY(third != id);
        QVERIFY(opstest::caughtUp(store()));
        QVERIFY(stored(id)->audience);
        QCOMPARE(stored(id)->audience->niche, QStringLiteral("Chess"));

        // The store is left as this test found it: its clients, the current one, where it was.
        closePage();
        store().delete_(*stored(third));
        QVERIFY(opstest::allAnswered(store()));
        QVERIFY(opstest::caughtUp(store()));
        QVERIFY(!stored(third));
        QCOMPARE(store().workspaceId(), std::optional(store().workspaces().first().id));
        store().setWorkspaceId(id);
        store().setSelection(selection);
        store().setBanner(std::nullopt);
    }

    void aDraftRunsOnceAndReplacesTheWholeStrategy()
    {
        openPage();
        const QString id = editor()->clientId();
        // The engine's strategy changes behind the copy: the draft, built on it, brings its counts along.
        Strategy changed = stored(id)->strategy;
        changed.maxClips = 7;
        changed.minS = 21;
        changed.maxS = 44;
        WorkspacePatch patch;
        patch.strategy = changed;
        QVERIFY(opstest::waitFor(store().client()->updateWorkspace(id, patch)).value);
        QVERIFY(editor()->copy().value().strategy.maxClips != 7);

        auto *pane = qobject_cast<StrategyPane *>(editor()->paneWidget());
        BriefEditor *brief = pane->briefEditor();
        QVERIFY(brief->writeButton()->isHidden());
        brief->promptField()->insertPlainText(QStringLiteral("  \n "));
        QVERIFY(brief->writeButton()->isHidden());
        QTest::keyClick(brief->promptField(), Qt::Key_Return);
        QVERIFY(!brief->isDrafting());
        brief->promptField()->clear();
        QTest::keyClicks(brief->promptField(), QStringLiteral("Weekly interviews with climate scientists"));
        QVERIFY(!brief->writeButton()->isHidden());
        m_engine.standin->clearJournal();
        QTest::keyClick(brief->promptField(), Qt::Key_Return);
        QTest::keyClick(brief->promptField(), Qt::Key_Return);
        QVERIFY(brief->isDrafting());
        QTRY_VERIFY(!brief->isDrafting());
        QCOMPARE(requests("POST", QStringLiteral("/strategy/draft")).size(), 1);
        const Strategy drafted = editor()->copy().value().strategy;
        QCOMPARE(drafted.brief, QStringLiteral("Weekly interviews with climate scientists"));
        QVERIFY(drafted.focus.contains(QStringLiteral("scientists")));
        QCOMPARE(drafted.maxClips, 7);
        QCOMPARE(drafted.minS, 21);
        QCOMPARE(drafted.maxS, 44);
        QCOMPARE(brief->promptField()->toPlainText(), QString());
        QCOMPARE(brief->briefField()->toPlainText(), drafted.brief);
        // The replaced strategy is a change of the copy: it is saved, whole, once the pause is over.
        QTRY_COMPARE(saves(id).size(), 1);
        const QJsonObject saved = saves(id).first().value(QStringLiteral("strategy")).toObject();
        QCOMPARE(saved.value(QStringLiteral("brief")).toString(), drafted.brief);
        QCOMPARE(saved.value(QStringLiteral("max_clips")).toInteger(), 7);
        QCOMPARE(saved.value(QStringLiteral("min_s")).toInteger(), 21);
        QCOMPARE(saved.value(QStringLiteral("max_s")).toInteger(), 44);
    }

    void aConnectedChannelGetsACardThatSendsEachChange()
    {
        openPage();
        EngineSettings settings = store().settings().value_or(EngineSettings{});
        settings.youtubeClient = true;
        store().setSettings(settings); // as the hosted client credentials give it
        editor()->paneButton(ClientEditor::Pane::Channels)->click();
        auto *pane = qobject_cast<ChannelsPane *>(editor()->paneWidget());
        QVERIFY(pane);
        QVERIFY(pane->cards().isEmpty());
        const qsizetype opened = m_engine.standin->opened.size();
        pane->connectYouTubeButton()->click();
        QTRY_COMPARE(m_engine.standin->opened.size(), opened + 1);
        QCOMPARE(standintest::request("GET", m_engine.standin->opened.last().toString()).status, 200);
        QTRY_COMPARE(pane->cards().size(), 1);
        ChannelCard *card = pane->cards().first();
        QCOMPARE(card->channel().status, QStringLiteral("active"));
        QVERIFY(!pane->watchBlock()->isHidden());
        const QString path = QStringLiteral("/channels/") + card->channel().id;

        // Two quick steps from 2 a day send 3 twice: the stepper counts from the record.
        ChannelPatch two;
        two.schedule = ChannelPatch::Schedule{std::nullopt, std::nullopt, 2};
        store().update(card->channel(), two);
        QTRY_COMPARE(card->channel().schedule.perDay, 2);
        QCOMPARE(card->perDayStepper()->value(), 2);
        m_engine.standin->clearJournal();
        card->perDayStepper()->stepUp();
        card->perDayStepper()->stepUp();
        QCOMPARE(card->perDayStepper()->value(), 2);
        QTRY_COMPARE(requests("PATCH", path).size(), 2);
        for (const QJsonObject &body : requests("PATCH", path))
            QCOMPARE(body, QJsonObject(
                               {{QStringLiteral("schedule"), QJsonObject{{QStringLiteral("per_day"), 3}}}}));
        QTRY_COMPARE(card->perDayStepper()->value(), 3);

        // Times and role: one request each, with only what changed; the typed text stays.
        m_engine.standin->clearJournal();
        card->slotsField()->setText(QString());
        QTest::keyClicks(card->slotsField(), QStringLiteral("8:30, noon, 19:00"));
        QTest::keyClick(card->slotsField(), Qt::Key_Return);
        QTRY_COMPARE(card->channel().schedule.slots, (QList<QString>{"8:30", "19:00"}));
        QCOMPARE(card->slotsField()->text(), QStringLiteral("8:30, noon, 19:00"));
        card->roleTiles().at(2)->click();
        QTRY_COMPARE(card->channel().role, QStringLiteral("test"));
        QCOMPARE(requests("PATCH", path).size(), 2);
        QCOMPARE(requests("PATCH", path).last(),
                 QJsonObject({{QStringLiteral("role"), QStringLiteral("test")}}));
        QVERIFY(pane->card(card->channel().id) == card);
    }

    // It stops the engine and waits for it to be ready again. Edits saved while no engine answers, and left
    // with the page, are neither lost nor taken back by the snapshots of the engine that starts again: they
    // reach it once it is ready, and later snapshots carry them.
    void editsMadeWhileTheEngineIsDownReachItWhenItIsBack()
    {
        openPage();
        const QString id = editor()->clientId();
        const std::shared_ptr<EngineClient> before = store().client();
        store().setBanner(std::nullopt);
        store().shutdown();
        // Once its process is gone, every request is refused.
        QTRY_VERIFY_WITH_TIMEOUT(opstest::enginesOf(m_engine.home->path()).isEmpty(), 60000);
        QLineEdit *name = editor()->nameField();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Kept while down"));
        QTRY_VERIFY(!editor()->hasPendingSave());
        QTRY_VERIFY(store().banner() && store().banner()->isError);
        closePage(); // sent once more, to no engine
        QCOMPARE(stored(id)->name, QStringLiteral("Kept while down"));

        store().restartEngine();
        QTRY_VERIFY_WITH_TIMEOUT(store().engineState().isReady() && store().client() &&
                                     store().client() != before && store().rev(),
                                 60000);
        QTRY_COMPARE(saves(id).size(), 1);
        QCOMPARE(saves(id).first().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Kept while down"));
        // A change made in the engine moves the revision: the snapshot that brings it keeps the name.
        WorkspacePatch patch;
        patch.color = QStringLiteral("#2E9E6A");
        QVERIFY(opstest::waitFor(store().client()->updateWorkspace(id, patch)).value);
        QTRY_COMPARE(stored(id)->color, QStringLiteral("#2E9E6A"));
        QCOMPARE(stored(id)->name, QStringLiteral("Kept while down"));
        openPage();
        QCOMPARE(editor()->nameField()->text(), QStringLiteral("Kept while down"));
    }
};

TAVO_TEST_MAIN(ClientStandinTest)
#include "test_client_standin.moc"
