// The clip widgets against a store fed by hand: the card's picture, hover, click and drag; widgets kept and
// updated in place across snapshots; the row's texts, meter, menu button and edit button; the decision
// buttons, versions menu, menu items, facts and last change as they act on the store.
#include "../support/Screenshots.h"
#include "../views_root/RootFixtures.h"

#include "Views/Clips/ClipCard.h"
#include "Views/Clips/ClipFacts.h"
#include "Views/Clips/ClipInspector.h"
#include "Views/Clips/ClipLastChange.h"
#include "Views/Clips/ClipMenu.h"
#include "Views/Clips/ClipNumbers.h"
#include "Views/Clips/ClipPicture.h"
#include "Views/Clips/ClipRow.h"
#include "Views/Clips/DecisionButtons.h"
#include "Views/Clips/NoticeLine.h"
#include "Views/Clips/ScoreMeter.h"
#include "Views/Clips/VersionsMenu.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Players/ClipPlayer.h"
#include "Views/Root/Spinner.h"
#include "Views/Theme.h"

#include "../support/TestMain.h"
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtTest>

using namespace tavo;

namespace {

} // namespace

class ClipViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<AppModel> m_store;
    std::unique_ptr<opstest::HeldEngine> m_engine;
    QString m_poster;

    AppModel &store() { return *m_store; }

    Clip clip(const QString &id) const { return *m_store->clip(id); }

    // One client with four clips of one video: c1 ready with a poster and a score, c2 rendering, c3 failed
    // without a file, c4 ready and rejected.
    Snapshot snapshot(qint64 rev) const
    {
        Snapshot s;
        s.rev = rev;
        s.workspaces = {roottest::client(QStringLiteral("w1"), QStringLiteral("Acme"))};
        s.videos = {
            roottest::video(QStringLiteral("v1"), QStringLiteral("w1"), QStringLiteral("Episode one"))};
        Clip c1 = roottest::clip(QStringLiteral("c1"), QStringLiteral("v1"), QStringLiteral("ready"),
                                 QStringLiteral("unreviewed"));
        c1.rank = 1;
        c1.title = QStringLiteral("Why pricing & packaging matter");
        c1.hook = QStringLiteral("Price it like you mean it");
        c1.subject = QStringLiteral("Pricing");
        c1.summary = QStringLiteral("A clear claim with a number.");
        c1.startS = 725;
        c1.endS = 767;
        c1.durationS = 42;
        c1.score = 73;
        c1.posterPath = m_poster;
        c1.versions = QList<ClipVersion>{ClipVersion{0, QStringLiteral("2026-12-01T10:00:00Z"),
                                                     QStringLiteral("First cut"), c1.title, 42.0, false},
                                         ClipVersion{1, QStringLiteral("2026-12-01T11:00:00Z"),
                                                     QStringLiteral("Edited"), c1.title, 40.0, true}};
        c1.edit = ClipEdit{};
        c1.edit->plan = ClipPlan{};
        c1.edit->plan->qc = ClipCheck{};
        c1.edit->plan->qc->problems = QList<QString>{QStringLiteral("No sound"), QStringLiteral("Too short")};
        Clip c2 = roottest::clip(QStringLiteral("c2"), QStringLiteral("v1"), QStringLiteral("rendering"),
                                 QStringLiteral("rejected"));
        c2.rank = 2;
        c2.changes =
            QList<ClipChange>{ClipChange{QStringLiteral("make it shorter"), QStringLiteral("Shorter."),
                                         QStringLiteral("applied"), QString()}};
        Clip c3 = roottest::clip(QStringLiteral("c3"), QStringLiteral("v1"), QStringLiteral("failed"),
                                 QStringLiteral("unreviewed"));
        c3.rank = 3;
        c3.path.reset();
        Clip c4 = roottest::clip(QStringLiteral("c4"), QStringLiteral("v1"), QStringLiteral("ready"),
                                 QStringLiteral("rejected"));
        c4.rank = 4;
        s.clips = {c1, c2, c3, c4};
        return s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<opstest::Home>();
        m_poster = m_home->filePath(QStringLiteral("poster.png"));
        QImage poster(90, 160, QImage::Format_RGB32);
        poster.fill(QColor(40, 120, 200));
        QVERIFY(poster.save(m_poster));
    }

    // A store of each test's own, on an engine that holds what it is sent: a name or a decision shows while
    // it is in flight, and nothing one test left in flight is laid over the next one's clips.
    void init()
    {
        m_store = opstest::quietStore();
        roottest::enterShell(store());
        m_engine = std::make_unique<opstest::HeldEngine>();
        store().setClient(m_engine->client());
        store().apply(snapshot(1));
    }

    void cleanup()
    {
        m_store.reset();
        m_engine.reset();
    }

    void cleanupTestCase() { m_home.reset(); }

    void aCardShowsItsClip()
    {
        ClipCard card(store(), clip(QStringLiteral("c1")));
        card.resize(200, 356);
        card.show();
        QCOMPARE(card.picture()->shown(), ClipTexts::Picture::Poster);
        QCOMPARE(card.shownTexts(), (QStringList{"Pricing", "Why pricing & packaging matter",
                                                 "0:42 · at 12:05 · ★ 73", "No sound"}));
        QCOMPARE(card.accessibleName(), QStringLiteral("Clip 1: Why pricing & packaging matter"));
        QCOMPARE(card.shownReviewMark().kind, ClipTexts::ReviewMark::Kind::None);
        store().setReview(clip(QStringLiteral("c1")), QStringLiteral("approved"));
        card.setClip(clip(QStringLiteral("c1")));
        QCOMPARE(card.shownReviewMark().kind, ClipTexts::ReviewMark::Kind::Approved);
        Clip answered = clip(QStringLiteral("c1"));
        answered.clientReview = QStringLiteral("changes");
        card.setClip(answered);
        QCOMPARE(card.shownReviewMark().text, QStringLiteral("Changes"));

        ClipCard failed(store(), clip(QStringLiteral("c3")));
        QCOMPARE(failed.picture()->shown(), ClipTexts::Picture::Placeholder);
        QCOMPARE(failed.picture()->placeholderText(), QStringLiteral("Render failed"));
        QVERIFY(failed.picture()->spinner()->isHidden());
        ClipCard rendering(store(), clip(QStringLiteral("c2")));
        QCOMPARE(rendering.picture()->placeholderText(), QStringLiteral("Rendering"));
        QVERIFY(!rendering.picture()->spinner()->isHidden());
        // A re-render under way shows what was asked for.
        QVERIFY(rendering.shownTexts().contains(QStringLiteral("make it shorter")));
    }

    // Texts drawn on the picture take the colours meant for a dark surface, in a light window too.
    void cardNoticesUseTheDarkSurfaceColours()
    {
        QWidget window;
        QPalette light = window.palette();
        light.setColor(QPalette::Window, Qt::white);
        light.setColor(QPalette::WindowText, Qt::black);
        window.setPalette(light);
        Clip noted = clip(QStringLiteral("c1"));
        noted.clientReview = QStringLiteral("changes");
        noted.clientNote = QStringLiteral("Make it shorter please");
        auto *card = new ClipCard(store(), noted, &window);
        card->resize(200, 356);
        window.resize(200, 356);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!Palette::isDark(&window));
        const QColor accentOnDark = Palette::markText.resolved(true);
        QStringList checked;
        for (NoticeLine *line : card->findChildren<NoticeLine *>()) {
            if (!line->isVisibleTo(card) || line->text().isEmpty())
                continue;
            if (line->text() == u"Make it shorter please" || line->text() == u"No sound") {
                QCOMPARE(line->label()->resolvedColor(), accentOnDark);
                checked << line->text();
            }
        }
        checked.sort();
        QCOMPARE(checked, (QStringList{"Make it shorter please", "No sound"}));
        testsupport::saveScreenshot(card, QStringLiteral("clip-card-notes-light"));
    }

    // Cards of one size share their drawn gradient and outline: each still shows its own selection, and a
    // card shows the other outline at once when its selection changes.
    void aCardsOutlineFollowsItsSelection()
    {
        ClipCard plain(store(), clip(QStringLiteral("c1")));
        ClipCard chosen(store(), clip(QStringLiteral("c1")));
        for (ClipCard *card : {&plain, &chosen})
            card->resize(200, 356);
        chosen.setSelected(true);
        const QColor mark = Palette::mark.resolved(chosen.overlay());
        const QColor poster(40, 120, 200);
        // Just inside the top edge: under the selected card's 2 px outline, past the plain card's 1 px one.
        auto edge = [](ClipCard &card) {
            const QRect tile = card.overlay()->geometry();
            return card.grab().toImage().pixelColor(tile.center().x(), tile.top() + 1);
        };
        auto near = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 &&
                   qAbs(a.blue() - b.blue()) <= 3;
        };
        // The posters are read off the GUI thread after the first paint asks for them.
        QTRY_VERIFY(near(edge(plain), poster) && near(edge(chosen), mark));
        for (int round = 0; round < 2; ++round) {
            QVERIFY2(near(edge(plain), poster), qPrintable(edge(plain).name()));
            QVERIFY2(near(edge(chosen), mark), qPrintable(edge(chosen).name()));
            plain.setSelected(true);
            chosen.setSelected(false);
            QVERIFY2(near(edge(plain), mark), qPrintable(edge(plain).name()));
            QVERIFY2(near(edge(chosen), poster), qPrintable(edge(chosen).name()));
            plain.setSelected(false);
            chosen.setSelected(true);
        }
    }

    // Only a playable clip grows and plays while hovered; the growth stays inside the card.
    void hoverPlaysOnlyAPlayableClip()
    {
        ClipCard busy(store(), clip(QStringLiteral("c2")));
        busy.resize(200, 356);
        busy.show();
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), busy.mapToGlobal(QPointF(20, 20)));
        QCoreApplication::sendEvent(&busy, &enter);
        QVERIFY(busy.isHovering());
        QCOMPARE(busy.scale(), 1.0);
        QVERIFY(!busy.picture()->preview());

        ClipCard card(store(), clip(QStringLiteral("c1")));
        card.resize(200, 356);
        card.show();
        const QRect resting = card.picture()->geometry();
        QVERIFY(QRect(QPoint(), card.size()).contains(resting));
        QCoreApplication::sendEvent(&card, &enter);
        QCOMPARE(card.picture()->shown(), ClipTexts::Picture::Preview);
        QVERIFY(card.picture()->preview());
        QCOMPARE(card.picture()->preview()->url(), QUrl::fromLocalFile(QStringLiteral("/clips/c1.mp4")));
        QVERIFY(card.picture()->preview()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_COMPARE(card.scale(), 1.015);
        QCOMPARE(card.picture()->geometry(), QRect(QPoint(), card.size()));

        // A snapshot that changes the clip's title keeps the same preview playing.
        const QPointer<LoopingPreview> preview = card.picture()->preview();
        Clip renamed = clip(QStringLiteral("c1"));
        renamed.title = QStringLiteral("Renamed");
        card.setClip(renamed);
        QCOMPARE(card.picture()->preview(), preview.data());
        QCOMPARE(card.titleText(), QStringLiteral("Renamed"));

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&card, &leave);
        QVERIFY(!preview);
        QCOMPARE(card.picture()->shown(), ClipTexts::Picture::Poster);
        QTRY_COMPARE(card.scale(), 1.0);
    }

    void aClickOpensAndADragCarriesTheFile()
    {
        ClipCard card(store(), clip(QStringLiteral("c1")));
        card.resize(200, 356);
        card.show();
        QSignalSpy opened(&card, &ClipCard::opened);
        QList<QList<QUrl>> dragged;
        card.setDragRunner([&](QMimeData *data) {
            dragged.append(data->urls());
            delete data;
        });
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(opened.size(), 1);

        const int far = QApplication::startDragDistance() + 4;
        QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mouseMove(&card, QPoint(50 + far, 50));
        QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(50 + far, 50));
        QCOMPARE(dragged, (QList<QList<QUrl>>{{QUrl::fromLocalFile(QStringLiteral("/clips/c1.mp4"))}}));
        QCOMPARE(opened.size(), 1); // a drag is no click

        std::unique_ptr<QMimeData> none(ClipCard::dragData(clip(QStringLiteral("c3"))));
        QVERIFY(none->urls().isEmpty());
    }

    // A card and a row reached with Tab open the clip's menu from the Menu key and Shift+F10, as the
    // secondary click does.
    void theKeyboardOpensTheMenu_data()
    {
        QTest::addColumn<bool>("card");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("card, Menu") << true << int(Qt::Key_Menu) << Qt::KeyboardModifiers();
        QTest::newRow("card, Shift+F10")
            << true << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("row, Menu") << false << int(Qt::Key_Menu) << Qt::KeyboardModifiers();
        QTest::newRow("row, Shift+F10")
            << false << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }

    void theKeyboardOpensTheMenu()
    {
        QFETCH(bool, card);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QPushButton(QStringLiteral("Before"), &window);
        layout->addWidget(before);
        QWidget *clipView = card ? static_cast<QWidget *>(new ClipCard(store(), clip(QStringLiteral("c1"))))
                                 : new ClipRow(store(), clip(QStringLiteral("c1")));
        layout->addWidget(clipView);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), clipView);

        QSignalSpy opened(clipView, SIGNAL(opened()));
        QTest::keyClick(clipView, Qt::Key(key), modifiers);
        auto *menu = clipView->findChild<QMenu *>(QStringLiteral("clipMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(roottest::actionNamed(*menu, QStringLiteral("Copy Title")));
        QCOMPARE(opened.size(), 0);
        menu->close();
    }

    void selectionAndDimmingFollowTheClip()
    {
        ClipCard card(store(), clip(QStringLiteral("c4")));
        ClipRow row(store(), clip(QStringLiteral("c4")));
        auto opacity = [](QWidget &w) {
            auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w.graphicsEffect());
            return effect ? effect->opacity() : 1.0;
        };
        QCOMPARE(opacity(card), 0.45);
        QCOMPARE(opacity(row), 0.5);
        card.setSelected(true);
        row.setSelected(true);
        QVERIFY(card.isSelected() && row.isSelected());
        // Marking it unreviewed lifts the dimming at once, through the store's own copy.
        store().setReview(clip(QStringLiteral("c4")), QStringLiteral("unreviewed"));
        card.setClip(clip(QStringLiteral("c4")));
        row.setClip(clip(QStringLiteral("c4")));
        QCOMPARE(opacity(card), 1.0);
        QCOMPARE(opacity(row), 1.0);
    }

    void aRowShowsItsClipAndActs()
    {
        ClipRow row(store(), clip(QStringLiteral("c1")));
        row.resize(800, 260);
        row.show();
        QCOMPARE(row.shownTexts(),
                 (QStringList{"Why pricing & packaging matter", "Price it like you mean it",
                              "A clear claim with a number.", "0:42 · from 12:05 to 12:47 · Pricing",
                              "No sound", "Too short"}));
        QVERIFY(!row.meter()->isHidden());
        QCOMPARE(row.meter()->valueText(), QStringLiteral("7.3"));
        QCOMPARE(row.meter()->lit(), 15);
        QCOMPARE(row.meter()->accessibleName(), QStringLiteral("Score 7.3 out of 10"));
        QCOMPARE(row.menuButton()->popupMode(), QToolButton::InstantPopup);

        // The button's menu is the clip's menu, filled as it opens.
        QMenu *menu = row.menuButton()->menu();
        Q_EMIT menu->aboutToShow();
        QVERIFY(roottest::actionNamed(*menu, QStringLiteral("Approve"))->isEnabled());
        QVERIFY(!roottest::actionNamed(*menu, QStringLiteral("Mark Unreviewed"))->isEnabled());

        QSignalSpy opened(&row, &ClipRow::opened);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(400, 240));
        QTest::mouseClick(row.posterButton(), Qt::LeftButton, {}, QPoint(60, 100));
        QCOMPARE(opened.size(), 2);
        row.editButton()->click();
        QCOMPARE(store().editorClipId(), std::optional<QString>("c1"));
        QCOMPARE(opened.size(), 2);
        store().setEditorClipId(std::nullopt);

        // Hovering the poster, not the row, plays the clip.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(row.posterButton(), &enter);
        QCOMPARE(row.picture()->shown(), ClipTexts::Picture::Preview);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row.posterButton(), &leave);
        QCOMPARE(row.picture()->shown(), ClipTexts::Picture::Poster);

        // Without a score there is no meter; a clip that does not play cannot be edited.
        ClipRow busy(store(), clip(QStringLiteral("c2")));
        QVERIFY(busy.meter()->isHidden());
        QVERIFY(!busy.editButton()->isEnabled());
        QVERIFY(!busy.decisionButtons()->isEnabled());
    }

    void aRowNarrowerThanItsPartsMovesThem_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("posterAbove");
        QTest::addColumn<bool>("meterBelow");
        QTest::addColumn<bool>("buttonsWrap");
        QTest::newRow("wide") << 900 << false << false << false;
        QTest::newRow("buttons just beside Edit") << 620 << false << false << false;
        QTest::newRow("meter under the texts") << 420 << false << true << true;
        QTest::newRow("poster over the texts") << 238 << true << true << true;
    }
    // A page that places its rows itself fits a shown row to a width and asks its height at once: that
    // height is the one the row keeps once the event loop has run, and every part lies whole inside it.
    void aRowNarrowerThanItsPartsMovesThem()
    {
        QFETCH(int, width);
        QFETCH(bool, posterAbove);
        QFETCH(bool, meterBelow);
        QFETCH(bool, buttonsWrap);
        QWidget page;
        auto *row = new ClipRow(store(), clip(QStringLiteral("c1")), &page);
        page.resize(1000, 1000);
        row->fitTo(1000);
        row->setGeometry(0, 0, 1000, row->heightForWidth(1000));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        row->fitTo(width);
        const int asked = row->heightForWidth(width);
        row->setGeometry(0, 0, width, asked);
        QCoreApplication::processEvents();
        QCOMPARE(row->form(), (ClipRow::Form{posterAbove, meterBelow, buttonsWrap}));
        QCOMPARE(row->heightForWidth(width), asked);
        QVERIFY(row->meter()->isVisible());
        // Wherever the pair stands, it has the room for its one line here.
        auto *decisions = row->findChild<DecisionButtons *>();
        QCOMPARE(decisions->rejectButton()->y(), decisions->approveButton()->y());
        for (QWidget *part : row->findChildren<QWidget *>()) {
            if (!part->isVisible())
                continue;
            const QRect inRow(part->mapTo(row, QPoint(0, 0)), part->size());
            QVERIFY2(row->rect().contains(inRow),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 out of the row %6x%7")
                                    .arg(QString::fromLatin1(part->metaObject()->className()))
                                    .arg(inRow.x())
                                    .arg(inRow.y())
                                    .arg(inRow.width())
                                    .arg(inRow.height())
                                    .arg(row->width())
                                    .arg(row->height())));
        }
    }

    // A press decides at once in the store; pressing the decision the clip carries takes it back.
    void decisionButtonsDecideAndTakeBack()
    {
        DecisionButtons buttons(store(), clip(QStringLiteral("c1")), false);
        QObject::connect(&store(), &AppModel::allClipsChanged, &buttons,
                         [&] { buttons.setClip(clip(QStringLiteral("c1"))); });
        QCOMPARE(buttons.approveButton()->text(), QStringLiteral("Approve"));
        QCOMPARE(buttons.approveButton()->palette().color(QPalette::Highlight),
                 tavo::Palette::mark.resolved(&buttons));
        buttons.approveButton()->click();
        QCOMPARE(clip(QStringLiteral("c1")).review, QStringLiteral("approved"));
        QCOMPARE(buttons.approveButton()->text(), QStringLiteral("Approved"));
        QCOMPARE(buttons.approveButton()->palette().color(QPalette::Highlight),
                 tavo::Palette::go.resolved(&buttons));
        buttons.approveButton()->click();
        QCOMPARE(clip(QStringLiteral("c1")).review, QStringLiteral("unreviewed"));
        buttons.approveButton()->click();
        buttons.rejectButton()->click(); // straight from one decision to the other
        QCOMPARE(clip(QStringLiteral("c1")).review, QStringLiteral("rejected"));
        QCOMPARE(buttons.rejectButton()->text(), QStringLiteral("Rejected"));

        DecisionButtons busy(store(), clip(QStringLiteral("c2")), true);
        QVERIFY(!busy.isEnabled());
    }

    void versionsMenuEntries()
    {
        VersionsMenu menu(store(), clip(QStringLiteral("c1")));
        QVERIFY(menu.isEnabled());
        QCOMPARE(menu.popupMode(), QToolButton::InstantPopup);
        QCOMPARE(menu.toolTip(), QStringLiteral("Go back to an earlier version of this clip"));
        menu.fillMenu();
        const QList<QAction *> entries = menu.versionsMenu()->actions();
        QCOMPARE(entries.size(), 2);
        auto *first =
            qobject_cast<VersionEntry *>(qobject_cast<QWidgetAction *>(entries[0])->defaultWidget());
        QVERIFY(first);
        QCOMPARE(first->titleText(), QStringLiteral("Why pricing & packaging matter"));
        QVERIFY(first->detailText().startsWith(QStringLiteral("First cut · ")));
        QVERIFY(first->detailText().endsWith(QStringLiteral(" · renders again")));
        QCOMPARE(entries[0]->text(), QStringLiteral("Why pricing && packaging matter"));
        QCOMPARE(entries[1]->data().toLongLong(), 1);

        VersionsMenu none(store(), clip(QStringLiteral("c3")));
        QVERIFY(!none.isEnabled());
        QCOMPARE(none.toolTip(), QStringLiteral("Earlier versions appear here after a change"));
    }

    void menuItemsAct()
    {
        QMenu menu;
        ClipMenu::fill(&menu, store(), clip(QStringLiteral("c2"))); // rejected and rendering
        QStringList texts;
        for (QAction *action : menu.actions()) {
            if (!action->isSeparator())
                texts.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        }
        QCOMPARE(texts, (QStringList{"Approve (off)", "Reject (off)", "Mark Unreviewed", "Edit Clip… (off)",
                                     "Show in Folder (off)", "Open in Video Player (off)", "Copy Title"}));
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        roottest::actionNamed(menu, QStringLiteral("Copy Title"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), clip(QStringLiteral("c2")).title);
        roottest::actionNamed(menu, QStringLiteral("Mark Unreviewed"))->trigger();
        QCOMPARE(clip(QStringLiteral("c2")).review, QStringLiteral("unreviewed"));
    }

    // Switching screens deletes pages: what was typed is saved as the panel goes, as when it is closed. A
    // clip without a file has its actions off.
    void theInspectorSavesWhenDestroyedWhileShown()
    {
        auto window = std::make_unique<QWidget>();
        auto *inspector = new ClipInspector(store(), clip(QStringLiteral("c3")), window.get());
        window->show();
        QVERIFY(!inspector->actionsRow()->isEnabled());
        QVERIFY(inspector->shareButton()->isHidden());
        QVERIFY(!inspector->decisionButtons()->isEnabled());
        inspector->titleField()->setPlainText(QStringLiteral("Typed, never submitted"));
        inspector->descriptionField()->setPlainText(QStringLiteral("Notes"));
        QCOMPARE(clip(QStringLiteral("c3")).title, QStringLiteral("Clip c3"));
        window.reset();
        QCOMPARE(clip(QStringLiteral("c3")).title, QStringLiteral("Typed, never submitted"));
        QCOMPARE(clip(QStringLiteral("c3")).hook, std::optional<QString>("Typed, never submitted"));
        QCOMPARE(clip(QStringLiteral("c3")).description, QStringLiteral("Notes"));

        // A panel never shown saves nothing when it goes.
        {
            ClipInspector hidden(store(), clip(QStringLiteral("c1")));
            hidden.titleField()->setPlainText(QStringLiteral("Not shown"));
        }
        QVERIFY(clip(QStringLiteral("c1")).title != u"Not shown");
    }

    // A failed render says why where the clip's picture or player would be, instead of waiting for ever;
    // a clip still to be rendered waits with a spinner, and a failure it gets later replaces the spinner.
    void aFailedRenderSaysWhyInPlaceOfThePlayer()
    {
        Clip failed = clip(QStringLiteral("c3"));
        failed.error = QStringLiteral(" ffmpeg could not read the source video.\n");
        const QString why = QStringLiteral("ffmpeg could not read the source video.");

        ClipCard card(store(), failed);
        card.resize(200, 356);
        card.show();
        QCOMPARE(card.shownTexts().mid(0, 2), (QStringList{QStringLiteral("Render failed"), why}));
        ClipRow row(store(), failed);
        QCOMPARE(row.posterButton()->toolTip(), why);

        Clip waiting = failed;
        waiting.status = QStringLiteral("pending");
        waiting.error.reset();
        QWidget window;
        auto *inspector = new ClipInspector(store(), waiting, &window);
        window.show();
        QVERIFY(!inspector->playerSpinner()->isHidden());
        QVERIFY(inspector->playerFailure().isEmpty());
        inspector->setClip(failed);
        QVERIFY(inspector->playerSpinner()->isHidden());
        QCOMPARE(inspector->playerFailure(), (QStringList{QStringLiteral("Render failed"), why}));
        QCOMPARE(inspector->playerArea()->accessibleName(), QStringLiteral("Render failed: ") + why);
        QTRY_VERIFY(inspector->isSettled());
        QVERIFY(!inspector->player());

        // Without a reason the card and the panel still say the render failed.
        failed.error.reset();
        card.setClip(failed);
        inspector->setClip(failed);
        QCOMPARE(card.shownTexts().first(), QStringLiteral("Render failed"));
        QVERIFY(!card.shownTexts().contains(why));
        QCOMPARE(inspector->playerFailure(), QStringList{QStringLiteral("Render failed")});
    }

    // The clip editor plays its clip on a sheet over the whole window: the panel's player goes while the
    // editor is open, as a second pipeline under it held as much memory as the editor's own, and comes back
    // after.
    void thePanelLetsItsPlayerGoWhileTheEditorIsOpen()
    {
        QWidget window;
        auto *inspector = new ClipInspector(store(), clip(QStringLiteral("c1")), &window);
        window.show();
        QTRY_VERIFY(inspector->isSettled());
        QVERIFY(inspector->player());
        store().setEditorClipId(QStringLiteral("c4"));
        QVERIFY(!inspector->player());
        // Another clip shown meanwhile makes no player either.
        inspector->setClip(clip(QStringLiteral("c4")));
        QVERIFY(!inspector->player());
        store().setEditorClipId(std::nullopt);
        QVERIFY(inspector->player());
        QCOMPARE(inspector->player()->url(), QUrl::fromLocalFile(*clip(QStringLiteral("c4")).path));
    }

    // A page kept built while another shows holds no player out of sight (a paused one still holds its
    // decoding pipeline); it makes one again as it shows. A window hidden to the tray is not a page put
    // aside: its player pauses and stays.
    void thePanelLetsItsPlayerGoWhileItsPageIsPutAside()
    {
        QWidget window;
        auto *page = new QWidget(&window);
        auto *inspector = new ClipInspector(store(), clip(QStringLiteral("c1")), page);
        window.show();
        QTRY_VERIFY(inspector->isSettled());
        QVERIFY(inspector->player());
        page->hide();
        QVERIFY(!inspector->player());
        page->show();
        QVERIFY(inspector->player());
        QCOMPARE(inspector->player()->url(), QUrl::fromLocalFile(*clip(QStringLiteral("c1")).path));

        const QPointer<ClipPlayer> player = inspector->player();
        window.hide();
        QCOMPARE(inspector->player(), player.data());
        QVERIFY(player);
    }

    // A clip that goes while its typed title is unsaved is not renamed: not when another clip is handed in,
    // not when the panel is hidden; a clip still there is.
    void aClipThatIsGoneIsNotRenamed()
    {
        QWidget window;
        auto *inspector = new ClipInspector(store(), clip(QStringLiteral("c3")), &window);
        window.show();
        inspector->titleField()->setPlainText(QStringLiteral("Typed for a clip that goes"));
        Snapshot without = snapshot(store().rev().value_or(0) + 1);
        without.clips.removeIf([](const Clip &c) { return c.id == u"c3"; });
        store().apply(without);
        store().setBanner(std::nullopt);
        inspector->setClip(clip(QStringLiteral("c4")));
        QCOMPARE(store().banner(), std::nullopt);

        inspector->titleField()->setPlainText(QStringLiteral("Typed again"));
        without.rev += 1;
        without.clips.removeIf([](const Clip &c) { return c.id == u"c4"; });
        store().apply(without);
        window.hide();
        QCOMPARE(store().banner(), std::nullopt);

        window.show();
        inspector->setClip(clip(QStringLiteral("c1")));
        inspector->titleField()->setPlainText(QStringLiteral("Kept clip, new title"));
        window.hide();
        QCOMPARE(clip(QStringLiteral("c1")).title, QStringLiteral("Kept clip, new title"));
    }

    // The title field follows the stored title, but never over typing not yet sent: a snapshot taken before a
    // rename reached the engine may bring the old title back while the user types on after Return.
    void typingIsKeptWhenTheStoredTitleChanges()
    {
        QWidget window;
        auto *inspector = new ClipInspector(store(), clip(QStringLiteral("c4")), &window);
        window.show();
        auto *field = inspector->titleField();
        // The clip as the store hands it on with another title: while a rename is in flight the store lays it
        // over what the engine says, so the engine's older title is handed to the panel directly.
        const auto stored = [this](const QString &title) {
            Clip c = clip(QStringLiteral("c4"));
            c.title = title;
            return c;
        };
        inspector->setClip(stored(QStringLiteral("Renamed by the engine")));
        QCOMPARE(field->toPlainText(), QStringLiteral("Renamed by the engine"));

        field->setPlainText(QStringLiteral("Sent"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        inspector->setClip(clip(QStringLiteral("c4")));
        QCOMPARE(clip(QStringLiteral("c4")).title, QStringLiteral("Sent"));
        QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral(" and more"));
        inspector->setClip(stored(QStringLiteral("Renamed by the engine")));
        QCOMPARE(field->toPlainText(), QStringLiteral("Sent and more"));
        QCOMPARE(field->textCursor().position(), int(QStringLiteral("Sent and more").size()));
        inspector->setClip(stored(QStringLiteral("Sent")));
        QCOMPARE(field->toPlainText(), QStringLiteral("Sent and more"));

        // Sent again, it follows the store once more.
        QTest::keyClick(field, Qt::Key_Return);
        inspector->setClip(clip(QStringLiteral("c4")));
        inspector->setClip(stored(QStringLiteral("Renamed again")));
        QCOMPARE(field->toPlainText(), QStringLiteral("Renamed again"));
    }

    // A rename the engine refuses (a full disk, say) is said in the banner, and the typed title stays in the
    // field while the store's title goes back, to be mended or sent again; a title the engine gives later
    // still shows. Without an engine the rename is refused at once, and the field keeps it the same way.
    void aRefusedRenameKeepsTheTypedTitle_data()
    {
        QTest::addColumn<bool>("engine");
        QTest::newRow("refused by the engine") << true;
        QTest::newRow("no engine") << false;
    }

    void aRefusedRenameKeepsTheTypedTitle()
    {
        QFETCH(bool, engine);
        if (!engine)
            store().setClient(nullptr);
        QWidget window;
        auto *inspector = new ClipInspector(store(), clip(QStringLiteral("c4")), &window);
        window.show();
        auto *field = inspector->titleField();
        const QString before = clip(QStringLiteral("c4")).title;
        store().setBanner(std::nullopt);
        field->setPlainText(QStringLiteral("Typed on a full disk"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        if (engine) {
            const auto renames = [this] {
                for (qsizetype i = 0; i < m_engine->requests().size(); ++i)
                    if (m_engine->requests()[i].method == "PATCH")
                        return i;
                return qsizetype(-1);
            };
            QTRY_VERIFY(renames() >= 0);
            QCOMPARE(m_engine->requests()[renames()].json().value(QStringLiteral("title")).toString(),
                     QStringLiteral("Typed on a full disk"));
            m_engine->fail(renames(), QStringLiteral("No space left on device"));
        } else {
            QCOMPARE(clip(QStringLiteral("c4")).title, before);
        }
        QTRY_VERIFY(store().banner());
        inspector->setClip(clip(QStringLiteral("c4")));
        store().apply(snapshot(store().rev().value_or(0) + 1));
        QCOMPARE(clip(QStringLiteral("c4")).title, before);
        inspector->setClip(clip(QStringLiteral("c4")));
        QCOMPARE(field->toPlainText(), QStringLiteral("Typed on a full disk"));

        Snapshot renamed = snapshot(store().rev().value_or(0) + 1);
        for (Clip &c : renamed.clips)
            if (c.id == u"c4")
                c.title = QStringLiteral("Renamed elsewhere");
        store().apply(renamed);
        inspector->setClip(clip(QStringLiteral("c4")));
        QCOMPARE(field->toPlainText(), QStringLiteral("Renamed elsewhere"));
        store().setBanner(std::nullopt);
    }

    // A chosen headline leaves the list with the keyboard on it: the keyboard goes to the title that shows
    // it, not to the next widget of the window.
    void aChosenHeadlineLeavesTheKeyboardOnTheTitle()
    {
        Snapshot s = snapshot(store().rev().value_or(0) + 1);
        for (Clip &c : s.clips)
            if (c.id == u"c1")
                c.headlines =
                    QList<QString>{QStringLiteral("Pricing, plainly"), QStringLiteral("Charge more")};
        store().apply(s);
        QWidget window;
        auto *inspector = new ClipInspector(store(), clip(QStringLiteral("c1")), &window);
        QVERIFY(roottest::showActive(&window));
        QCOMPARE(inspector->headlineButtons().size(), 2);
        QAbstractButton *chosen = inspector->headlineButtons().first();
        const QString headline = chosen->accessibleName();
        chosen->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), chosen);
        QTest::keyClick(chosen, Qt::Key_Space);
        inspector->setClip(clip(QStringLiteral("c1")));
        QCOMPARE(inspector->titleField()->toPlainText(), headline);
        QCOMPARE(QApplication::focusWidget(), inspector->titleField());
    }

    void factsNumbersAndLastChange()
    {
        Clip stacked = clip(QStringLiteral("c1"));
        stacked.overrides = ClipOverrides{QStringLiteral("stack"), std::nullopt};
        ClipFacts facts(store(), stacked);
        QCOMPARE(facts.shownFacts().size(), 2); // the subject and the lapsed format
        QCOMPARE(facts.shownFacts()[1].kind, ClipTexts::Fact::Kind::Lapsed);
        // The client gets a background video: the notice goes with the next change of the store's clients.
        Snapshot s = snapshot(store().rev().value_or(0) + 1);
        s.workspaces[0].brand.stackVideo = QStringLiteral("/videos/bg.mp4");
        store().apply(s);
        QCOMPARE(facts.shownFacts().size(), 1);

        ClipNumbers numbers(clip(QStringLiteral("c1")), 12);
        QCOMPARE(numbers.shownTexts(), (QStringList{"0:42", "at 12:05", "73"}));
        numbers.setClip(clip(QStringLiteral("c2")));
        QCOMPARE(numbers.shownTexts().size(), 2);

        ClipLastChange last(clip(QStringLiteral("c2")));
        QCOMPARE(last.shownTexts(), (QStringList{"\u201Cmake it shorter\u201D", "Shorter."}));
        last.setClip(clip(QStringLiteral("c1")));
        QVERIFY(last.isHidden());
    }
};

TAVO_TEST_MAIN(ClipViewsTest)
#include "test_clip_views.moc"
