// The caption style picker over what the stand-in engine makes: its catalogue, the styles its cutter gives
// a client's clips and the learning's measure of them, handed to the store as the engine's answers would be.
#include "../support/TestMain.h"
#include "AppModel.h"
#include "Recording.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/CaptionStylePicker.h"
#include "Views/Settings/SettingsKit.h"
#include "engine/Captions.h"

#include <QStandardPaths>
#include <QTest>

using namespace tavo;

class TestCaptionPickerStandin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void pickerOverTheStandinsStyles()
    {
        AppModel store;
        Workspace client;
        client.id = QStringLiteral("w1");
        client.name = QStringLiteral("Acme");
        client.brand.captions.enabled = true;
        client.brand.captions.style = QStringLiteral("word_level");
        client.brand.captions.highlightColor = QStringLiteral("&H0000D7FF&");
        store.setWorkspaces({client});
        Video video;
        video.id = QStringLiteral("v1");
        video.workspaceId = client.id;
        store.setAllVideos({video});

        BrandKitHolder holder(client.brand);
        CaptionStylePicker picker(store, holder);
        QCOMPARE(picker.emptyLooksLabel()->text(), u"Reading the styles…");
        store.setCaptionStyles(standin::captionCatalogue().styles);

        // A cut of nine clips: the cutter's styles by position.
        QList<Clip> clips;
        for (int i = 0; i < 9; ++i) {
            Clip c;
            c.id = QStringLiteral("c%1").arg(i);
            c.videoId = video.id;
            c.createdAt = QStringLiteral("2026-01-01T00:00:0%1Z").arg(i);
            c.captionStyle = standin::captionStyleFor(client.brand, i);
            clips.append(c);
        }
        store.setAllClips(clips);
        QCOMPARE(store.clips().size(), 9);
        QCOMPARE(picker.madeKeys().size(), 3);
        QCOMPARE(picker.madeKeys().first(), standin::captionCatalogue().styles.at(2).id + u'|'); // five clips

        // Judged clips: the style with the best approved share (at least 3 judged) is pinned.
        for (int i = 0; i < clips.size(); ++i)
            clips[i].review = i >= 4 || i == 0 ? QStringLiteral("rejected") : QStringLiteral("approved");
        store.setAllClips(clips);
        LearningReport report;
        report.workspaceId = client.id;
        report.posteriors = standin::captionPosteriors(store.clips(), client.id);
        store.setLearningReport(report);
        const QString learned = standin::captionCatalogue().styles.at(1).id; // c1-c3, all approved
        Recording<BrandKit> rec(holder);
        picker.modeTiles().at(1)->click();
        QCOMPARE(holder.value().captions.styleId, std::optional<QString>(learned));
        QCOMPARE(rec.writes.size(), 2);
        QVERIFY(picker.catalogueTile(learned)->isSelected());
        QCOMPARE(picker.catalogueOrder().first(), learned);
        QCOMPARE(picker.catalogueOrder().size(), standin::captionCatalogue().styles.size());
    }
};

TAVO_TEST_MAIN(TestCaptionPickerStandin)
#include "test_caption_picker_standin.moc"
