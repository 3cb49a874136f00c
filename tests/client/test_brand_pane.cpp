// The brand pane against the stand-in engine, started through the store's own start-up: reference clips made
// by ffmpeg are measured, read and summed up; the logo goes to the engine through the picture chooser and
// comes back through the page's take-over; the preview and the decided card follow the edited copy.
#include "../views_root/RootFixtures.h"

#include "../standin/Harness.h"
#include "../support/StandinViewFixture.h"
#include "Views/Client/BrandPane.h"
#include "Views/Client/BrandPreview.h"
#include "Views/Client/CaptionStyleSample.h"
#include "Views/Client/DecidedCard.h"
#include "Views/Client/ReferenceFields.h"
#include "Views/Kit/Tag.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/FramingPicker.h"
#include "Views/Settings/SettingsKit.h"

#include "../support/TestMain.h"
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

using namespace tavo;

namespace {

// What the client page does for the pane: hold the copy's strategy and brand kit, and take a new logo path
// from the store's client over into the copy.
struct Page {
    explicit Page(AppModel &store) : store(store), client(*store.workspace())
    {
        strategy.set(client.strategy);
        brand.set(client.brand);
        QObject::connect(&store, &AppModel::workspacesChanged, &brand, [this] {
            const std::optional<Workspace> current = this->store.workspace();
            if (current && current->id == client.id && current->brand.logo.path != brand.value().logo.path)
                brand.edit([&](BrandKit &b) { b.logo.path = current->brand.logo.path; });
        });
    }
    AppModel &store;
    Workspace client;
    StrategyHolder strategy;
    BrandKitHolder brand;
};

// Counts the times a file is opened, as the kernel reports them.
class OpenCount {
public:
    explicit OpenCount(const QString &path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~OpenCount()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_fd >= 0; }
    // The opens since the last call.
    int take()
    {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char *at = buffer; at < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                opens += (event->mask & IN_OPEN) ? 1 : 0;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return opens;
    }

private:
    int m_fd;
};

QString tookText(BrandPane &pane, const QString &id)
{
    const ReferenceFields::Row *row = pane.referenceFields()->row(id);
    return row && row->took->isVisibleTo(pane.referenceFields()) ? row->took->text() : QString();
}

} // namespace

// The engine's answers and snapshots, on a loaded machine.
#define WAIT_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 60000)
#define WAIT_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 60000)

class BrandPaneStandinTest : public QObject {
    Q_OBJECT

    viewtest::StandinViewFixture m_engine;
    std::unique_ptr<Page> m_page;
    std::unique_ptr<BrandPane> m_pane;
    QString m_video;

    AppModel &store() { return m_engine.store(); }
    ReferenceFields *fields() { return m_pane->referenceFields(); }
    QList<ClipReference> references()
    {
        return store().workspace()->references.value_or(QList<ClipReference>{});
    }
    // The requests that change something on the engine, sent since the journal was cleared, as "METHOD path".
    // Reads are left out: the store fetches what the page shows (the caption styles, say) whenever its answer
    // comes, which on a busy machine may be in the middle of a step.
    QStringList sent()
    {
        QStringList out;
        for (const QJsonObject &entry : m_engine.standin->journal()) {
            const QString method = entry.value(QStringLiteral("method")).toString();
            if (method != u"GET")
                out << method + u' ' + entry.value(QStringLiteral("path")).toString();
        }
        return out;
    }
    void addReference(const QString &label)
    {
        fields()->linkField()->setText(m_video);
        fields()->labelField()->setText(label);
        QTest::keyClick(fields()->labelField(), Qt::Key_Return);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                 "the test makes a clip");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Each reference is read a good while after it is measured, so its "reading" state can be seen.
        QVERIFY2(m_engine.start("job-step=1500"), "the store did not start the stand-in engine");
        // A silent reference clip.
        m_video = m_engine.home->filePath(QStringLiteral("reference.mp4"));
        QVERIFY(viewtest::makeVideo(m_video, {3, QStringLiteral("128x72"), 5, false}));
        roottest::enterShell(store(), store().engineState());
        m_page = std::make_unique<Page>(store());
        m_pane = std::make_unique<BrandPane>(store(), m_page->client, m_page->strategy, m_page->brand);
        m_pane->resize(1000, 900);
        QVERIFY(roottest::showActive(m_pane.get()));
    }

    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup() { QVERIFY(opstest::allAnswered(store())); }

    void cleanupTestCase()
    {
        m_pane.reset();
        m_page.reset();
        m_engine.stop();
    }

    // Showing the card loads the caption catalogue; its rows read the copy at once.
    void theDecidedCardReadsTheCopy()
    {
        WAIT_VERIFY(!store().captionStyles().isEmpty());
        const QList<DecidedCard::Row> &rows = m_pane->decidedCard()->rows();
        QCOMPARE(rows.size(), 5);
        m_page->brand.edit([](BrandKit &b) { b.hook.enabled = false; });
        QCOMPARE(rows.at(3).value->text(), QStringLiteral("None"));
        QCOMPARE(rows.at(3).tag->text(), QStringLiteral("Set by you"));
        m_page->brand.edit([](BrandKit &b) {
            b.hook.enabled = true;
            b.hook.seconds = 2.9;
        });
        QCOMPARE(rows.at(3).value->text(), QStringLiteral("Written for each clip, over the first 2 seconds"));
        QCOMPARE(rows.at(3).tag->text(), QStringLiteral("tavo decides"));
    }

    // A blank link sends nothing; a file is measured (Return is blocked meanwhile), read later, and summed
    // up; the third measured reference brings the pacing sentence, and removing one takes it away again.
    void referencesAreMeasuredReadAndSummedUp()
    {
        QVERIFY(!fields()->sharedLabel()->isVisibleTo(fields()));
        QVERIFY(!fields()->summaryLabel()->isVisibleTo(fields()));
        m_engine.standin->clearJournal();
        fields()->linkField()->setText(QStringLiteral(" \t "));
        fields()->labelField()->setText(QStringLiteral("Nothing"));
        QVERIFY(!fields()->readButton()->isEnabled());
        QTest::keyClick(fields()->labelField(), Qt::Key_Return);
        QVERIFY(fields()->linkField()->text().isEmpty());
        QVERIFY(fields()->labelField()->text().isEmpty());
        QVERIFY(!store().measuringReference());
        QVERIFY(sent().isEmpty());

        fields()->linkField()->setText(m_video);
        QVERIFY(fields()->readButton()->isEnabled());
        fields()->labelField()->setText(QStringLiteral("Pacing"));
        QTest::keyClick(fields()->linkField(), Qt::Key_Return);
        QVERIFY(store().measuringReference());
        QVERIFY(fields()->linkField()->text().isEmpty());
        QVERIFY(fields()->progress()->isVisibleTo(fields()));
        QVERIFY(!fields()->readButton()->isVisibleTo(fields()));
        // While one is measured, Return does nothing: the typed link stays.
        fields()->linkField()->setText(m_video);
        QTest::keyClick(fields()->linkField(), Qt::Key_Return);
        QCOMPARE(fields()->linkField()->text(), m_video);
        fields()->linkField()->clear();

        WAIT_COMPARE(references().size(), 1);
        const QString first = references().first().id;
        WAIT_VERIFY(fields()->row(first));
        WAIT_VERIFY(!store().measuringReference());
        QVERIFY(fields()->readButton()->isVisibleTo(fields()));
        const ReferenceFields::Row *row = fields()->row(first);
        QCOMPARE(row->title->text(), QStringLiteral("Pacing"));
        QCOMPARE(row->measure->text(), QStringLiteral("20 changes a minute · 2.5s shots"));
        WAIT_COMPARE(tookText(*m_pane, first), QStringLiteral("Watching it in full…"));
        WAIT_COMPARE(
            tookText(*m_pane, first),
            QStringLiteral("What tavo took from it: The stand-in engine's made-up reading: a story that ends "
                           "on the guest."));
        WAIT_COMPARE(
            fields()->sharedLabel()->text(),
            QStringLiteral("From the one reference read, tavo looks for story moments, ending on the guest "
                           "landing the payoff, and follows 1 rule taken from them."));
        // Engine texts are plain: the rules reach the tooltip escaped, one a line.
        QCOMPARE(
            fields()->sharedLabel()->toolTip(),
            Qt::convertFromPlainText(QStringLiteral("• Keep a clip near 3 seconds, as long as this one."),
                                     Qt::WhiteSpaceNormal));
        QCOMPARE(fields()->summaryLabel()->text(),
                 QStringLiteral("2 more and your clips will be cut to these instead of the usual pacing."));

        addReference(QStringLiteral("Second"));
        WAIT_COMPARE(references().size(), 2);
        WAIT_VERIFY(!store().measuringReference());
        QCOMPARE(fields()->summaryLabel()->text(),
                 QStringLiteral("1 more and your clips will be cut to these instead of the usual pacing."));
        addReference(QString());
        WAIT_COMPARE(references().size(), 3);
        WAIT_COMPARE(
            fields()->summaryLabel()->text(),
            QStringLiteral("Your clips are cut to these: something changes every 1.8 to 3.5 seconds, on the "
                           "ends of lines, rather than on a beat."));
        WAIT_VERIFY(fields()->sharedLabel()->text().startsWith(QStringLiteral(
            "From the 3 references read, tavo looks for story and question-and-answer moments")));
        const QString third = references().last().id;
        QCOMPARE(fields()->row(third)->title->text(), QStringLiteral("Reference"));
        QCOMPARE(fields()->row(third)->remove->accessibleName(), QStringLiteral("Remove reference"));
        QCOMPARE(fields()->rowIds(), (QStringList{first, references().at(1).id, third}));

        // Removing asks nothing and goes at once; the row keeps its place until the engine's list drops it.
        const ReferenceFields::Row *kept = fields()->row(first);
        fields()->row(references().at(1).id)->remove->click();
        WAIT_COMPARE(references().size(), 2);
        WAIT_COMPARE(fields()->rowIds(), (QStringList{first, third}));
        QCOMPARE(fields()->row(first)->widget, kept->widget);
        WAIT_COMPARE(
            fields()->summaryLabel()->text(),
            QStringLiteral("1 more and your clips will be cut to these instead of the usual pacing."));

        // The pane wrote nothing to the client: only reference requests went out.
        for (const QString &request : sent())
            QVERIFY2(request.contains(QStringLiteral("/references")), qPrintable(request));
    }

    // The logo goes through the chooser to the engine; the page takes the path over and the row and the
    // preview show it; the corner only changes the copy; removing it brings "Add Logo…" back.
    void theLogoComesBackThroughTheTakeOver()
    {
        const QString path = m_engine.home->filePath(QStringLiteral("logo.png"));
        QImage picture(400, 200, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(path));
        QVERIFY(m_pane->addLogoButton()->isVisibleTo(m_pane.get()));
        QVERIFY(!m_pane->preview()->logoRect());

        m_pane->addLogoButton()->click();
        QVERIFY(m_pane->isChoosingLogo());
        m_pane->chooseLogo(); // one chooser at a time
        const QList<QFileDialog *> dialogs =
            m_pane->findChildren<QFileDialog *>(QStringLiteral("imageFileChooser"));
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(dialogs.first()->nameFilters().join(u' ').contains(QLatin1String("*.png")));
        dialogs.first()->selectFile(path);
        static_cast<QDialog *>(dialogs.first())->accept();
        QVERIFY(!m_pane->isChoosingLogo());

        WAIT_COMPARE(m_page->brand.value().logo.path, std::optional<QString>(path));
        QVERIFY(m_pane->logoImage()->isVisibleTo(m_pane.get()));
        QVERIFY(m_pane->cornerPicker()->isVisibleTo(m_pane.get()));
        QVERIFY(!m_pane->addLogoButton()->isVisibleTo(m_pane.get()));
        QCOMPARE(m_pane->logoImage()->pixmap().height(), qRound(26 * m_pane->devicePixelRatioF()));
        const LogoOptions logo = m_page->brand.value().logo;
        QCOMPARE(m_pane->cornerPicker()->currentData().toString(), logo.position);
        QCOMPARE(m_pane->preview()->logoRect(),
                 std::optional(BrandPreview::logoFrame(logo, QSize(400, 200), 210)));

        m_engine.standin->clearJournal();
        m_pane->cornerPicker()->activated(3);
        QCOMPARE(m_page->brand.value().logo.position, QStringLiteral("bottom_right"));
        QCOMPARE(m_pane->preview()->logoRect()->center().x(),
                 BrandPreview::logoFrame(m_page->brand.value().logo, QSize(400, 200), 210).center().x());
        QVERIFY(m_pane->preview()->logoRect()->center().y() > 200);

        // Edits redraw the row and the preview many times a second; the file is not read again for them.
        OpenCount opens(path);
        QVERIFY(opens.isValid());
        for (int i = 0; i < 20; ++i)
            m_page->brand.edit([i](BrandKit &b) { b.logo.opacity = 0.5 + i / 100.0; });
        QCOMPARE(opens.take(), 0);

        // A new picture under the same path shows at once, read once for the row and the preview.
        QImage tall(100, 200, QImage::Format_ARGB32);
        tall.fill(Qt::blue);
        QVERIFY(tall.save(path));
        opens.take();
        m_page->brand.edit([](BrandKit &) {});
        QCOMPARE(m_pane->preview()->logoRect()->height(), m_page->brand.value().logo.scale * 210 * 2);
        QCOMPARE(opens.take(), 1);

        m_pane->removeButton()->click();
        WAIT_VERIFY(!m_page->brand.value().logo.path);
        QVERIFY(m_pane->addLogoButton()->isVisibleTo(m_pane.get()));
        QVERIFY(m_pane->logoHint()->isVisibleTo(m_pane.get()));
        QVERIFY(!m_pane->logoImage()->isVisibleTo(m_pane.get()));
        QVERIFY(!m_pane->preview()->logoRect());
        QCOMPARE(sent(), QStringList{QStringLiteral("DELETE /workspaces/%1/logo").arg(m_page->client.id)});
    }

    // Caption look and framing edits show in the preview and its note at once.
    void thePreviewFollowsTheCopy()
    {
        // The catalogue comes with the pane's first showing; the looks below are taken from it.
        WAIT_VERIFY(store().captionStyles().size() >= 4);
        BrandPreview *preview = m_pane->preview();
        const qreal k = 210.0 / 1080;
        m_page->brand.edit([](BrandKit &b) {
            b.captions.enabled = true;
            b.captions.styleId.reset();
            b.captions.style = QStringLiteral("boxed");
            b.captions.position = QStringLiteral("center");
            b.layout = QStringLiteral("fill");
        });
        QCOMPARE(preview->caption(), BrandPreview::Caption::older);
        QCOMPARE(preview->olderStyle(), QStringLiteral("boxed"));
        QCOMPARE(preview->captionCentre(), std::optional(QPointF(105, k * 1210)));
        QVERIFY(!m_pane->noteLabel()->text().startsWith(QStringLiteral("The captions here")));

        // The framing editor writes the copy; the older look moves with it.
        m_pane->framingPicker()->layoutTiles().at(1)->click();
        QCOMPARE(m_page->brand.value().layout, QStringLiteral("fit"));
        QCOMPARE(preview->captionCentre(), std::optional(QPointF(105, k * 1374)));

        // A pinned catalogue style is drawn by the built sample at its own height.
        const CaptionStyleInfo pinned = store().captionStyles().at(1);
        m_page->brand.edit([&](BrandKit &b) { b.captions.styleId = pinned.id; });
        QCOMPARE(preview->caption(), BrandPreview::Caption::built);
        QCOMPARE(preview->shownLook()->style, pinned);
        QCOMPARE(preview->captionCentre(), std::optional(QPointF(105, k * pinned.y)));
        QVERIFY(preview->sample()->isVisibleTo(preview));

        // Per clip, without clips: the catalogue's first four, picked by the clock.
        const qint64 base = 978307200000 + 1600 * 1000;
        preview->setClock([base] { return base + 2 * 1600 + 100; });
        m_page->brand.edit([](BrandKit &b) {
            b.captions.styleId.reset();
            b.captions.style = QStringLiteral("word_level");
        });
        QCOMPARE(preview->shownLook()->style, store().captionStyles().at(2));
        QVERIFY(preview->stepTimer()->isActive());
        QCOMPARE(preview->stepTimer()->interval(), 1500);
        QVERIFY(m_pane->noteLabel()->text().startsWith(
            QStringLiteral("The captions here step through a few looks")));
        preview->setClock([base] { return base + 3 * 1600; });
        QCOMPARE(preview->shownLook()->style, store().captionStyles().at(3));

        m_page->brand.edit([](BrandKit &b) { b.captions.enabled = false; });
        QCOMPARE(preview->caption(), BrandPreview::Caption::none);
        QVERIFY(!preview->sample()->isVisibleTo(preview));
        QVERIFY(!preview->stepTimer()->isActive());
        QVERIFY(!preview->showsStill()); // no video, no still frame
    }
};

TAVO_TEST_MAIN(BrandPaneStandinTest)
#include "test_brand_pane.moc"
