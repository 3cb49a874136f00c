// Where a sheet stands over the shell, on a screen as large as a laptop's (the headless default is smaller
// than the main window): over the page beside the sidebar, so that the sidebar's places and their counts stay
// in view while it is open.
#include "../support/TestMain.h"
#include "RootFixtures.h"

#include "Views/Kit/SheetPlacement.h"
#include "Views/Root/Requests.h"
#include "Views/Root/RootView.h"
#include "Views/Shell/AppShell.h"
#include "Views/Sidebar/PlaceRow.h"
#include "Views/Sidebar/SidebarView.h"

#include <QDialog>
#include <QScreen>

using namespace tavo;

// The two tests share only m_home. Each builds its own store and window, so neither depends on
// what the other left open.
class SheetOverPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }

    void theCutPlaygroundLeavesTheSidebarInView()
    {
        // The window below is 1280 by 820 at (60, 40), so without a frame it reaches x 1340 and y
        // 860. Another screen size fails here, before it can skew the geometry checks.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1440, 900));
        SheetPlacement::install();
        // Declared before the window, so it is destroyed after it: the views never outlive their
        // store.
        AppModel store;
        roottest::enterShell(store);
        store.apply(roottest::twoClients());
        RootView *root = nullptr;
        const std::unique_ptr<QMainWindow> window = roottest::mainWindow(store, QSize(1280, 820), root);
        window->move(60, 40);
        QVERIFY(roottest::showActive(window.get()));
        auto *sidebar = root->findChild<SidebarView *>();
        QVERIFY(sidebar);
        // Acme's counts: three to review, two approved.
        QVERIFY(sidebar->row(QStringLiteral("Review"))->count() > 0);
        QVERIFY(sidebar->row(QStringLiteral("Approved"))->count() > 0);

        store.setPlayground(Requests::empty());
        // Setting the playground in the store is what opens the sheet. The wait polls both pointer
        // and visibility, so the pointer is read only once it is set.
        QTRY_VERIFY(root->playgroundSheet() && root->playgroundSheet()->isVisible());
        QDialog *sheet = root->playgroundSheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        const QRect over = sheet->frameGeometry();
        for (const QString &title : {QStringLiteral("Review"), QStringLiteral("Approved"),
                                     QStringLiteral("Calendar"), QStringLiteral("Strategy & Brand")}) {
            PlaceRow *row = sidebar->row(title);
            QVERIFY2(row, qPrintable(title));
            // A row's own position is relative to its parent, while the sheet's frame is in screen
            // coordinates. QRect::right() is left + width - 1: a row at x 70, 200 wide, ends at
            // 269, so a sheet from x 270 clears it and one from 269 does not.
            const QRect onScreen(row->mapToGlobal(QPoint(0, 0)), row->size());
            QVERIFY2(!over.intersects(onScreen),
                     qPrintable(QStringLiteral("%1 ends at x %2, under the sheet from x %3")
                                    .arg(title)
                                    .arg(onScreen.right())
                                    .arg(over.x())));
        }
        QVERIFY(window->frameGeometry().contains(over));
        sheet->reject();
    }

    // A sheet whose minimum fits its window opens inside it, however small the window the user made.
    void everySheetFitsItsWindow_data()
    {
        // QFETCH finds a column by its variable's name and type, so these must match the test
        // below.
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QSize>("window");
        QTest::newRow("notes, smallest window") << QStringLiteral("notes") << QSize(900, 600);
        QTest::newRow("cut playground, smallest window") << QStringLiteral("playground") << QSize(900, 600);
        QTest::newRow("clip editor, first window size") << QStringLiteral("editor") << QSize(1280, 820);
    }
    void everySheetFitsItsWindow()
    {
        QFETCH(QString, sheet);
        QFETCH(QSize, window);
        SheetPlacement::install();
        AppModel store;
        roottest::enterShell(store);
        store.apply(roottest::twoClients());
        RootView *root = nullptr;
        const std::unique_ptr<QMainWindow> main = roottest::mainWindow(store, window, root);
        main->move(60, 40);
        QVERIFY(roottest::showActive(main.get()));
        // If the window refused the size, say for a larger minimum, the checks below would pass
        // for a size the row does not name.
        QCOMPARE(main->size(), window);
        QDialog *opened = nullptr;
        // Any name but these two opens the editor, so a row for another sheet needs its own
        // branch.
        if (sheet == u"notes") {
            root->shell()->openNotes();
            opened = root->shell()->notesSheet();
        } else if (sheet == u"playground") {
            store.setPlayground(Requests::empty());
            opened = root->playgroundSheet();
        } else {
            store.setEditorClipId(QStringLiteral("c1"));
            opened = root->editorSheet();
        }
        // Checked without polling: the sheet has to be visible as soon as the call that opens it
        // returns.
        QVERIFY(opened && opened->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(opened));
        // Both rectangles start at the origin, so this compares sizes alone: in a 900 by 600
        // window, a sheet 900 wide passes and one 901 wide fails. Position and frame are checked
        // next.
        QVERIFY2(QRect(QPoint(), main->size()).contains(QRect(QPoint(), opened->size())),
                 qPrintable(QStringLiteral("%1x%2").arg(opened->width()).arg(opened->height())));
        QVERIFY(main->frameGeometry().contains(opened->frameGeometry()));
        opened->reject();
    }
};

TAVO_TEST_MAIN(SheetOverPageTest)
#include "test_sheet_over_page.moc"
