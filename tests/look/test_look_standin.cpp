// The look and visuals tabs over the clip editor against the stand-in engine: the look the engine picked,
// a caption style, a format, a headline and "None" each applied as one cut, the look then chosen by a person,
// the name tag taken out, and an answered picture request coming in as a picture row.
#include "../support/StandinViewFixture.h"
#include "../support/TestMain.h"

#include "../editor/FakePlayer.h"
#include "Views/Stage/StageControls.h"
#include "Views/Stage/StageDraftBinding.h"
#include "Views/Stage/StageFormatCards.h"
#include "Views/Stage/StageHeadlinePicker.h"
#include "Views/Stage/StageLookCards.h"
#include "Views/Stage/StageLookPanel.h"
#include "Views/Stage/StageVisualsPanel.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>

using namespace tavo;

namespace {

// Words beside the video: one of them a figure.
const char *kWords = R"([
  {"w": "We", "s": 0.2, "e": 0.5}, {"w": "grew", "s": 0.6, "e": 0.9}, {"w": "42", "s": 1.0, "e": 1.3},
  {"w": "percent", "s": 1.4, "e": 1.7}, {"w": "this", "s": 1.8, "e": 2.1}, {"w": "year", "s": 2.2, "e": 2.5},
  {"w": "and", "s": 2.6, "e": 2.9}, {"w": "that", "s": 3.0, "e": 3.3}, {"w": "is", "s": 3.4, "e": 3.7},
  {"w": "a", "s": 3.8, "e": 4.1}, {"w": "start.", "s": 4.2, "e": 4.5}
])";

using viewtest::bodyOf;

} // namespace

class LookStandinTest : public QObject {
    Q_OBJECT

    viewtest::StandinViewFixture m_engine;
    QTemporaryDir m_files;
    QString m_clipId;

    AppModel &store() { return m_engine.store(); }

    std::optional<Clip> clip() { return store().clip(m_clipId); }

    // Applies the editor's edit, answers the one cut request it sends, and waits for the render.
    QJsonObject applied(ClipEditorModel &editor)
    {
        const std::optional<QString> before = clip()->path;
        m_engine.standin->clearJournal();
        editor.apply(*editor.clip());
        // The editor may still be reading the clip's words when it applies: only what changes something
        // counts.
        const auto changes = [&] {
            QList<QJsonObject> out = m_engine.standin->journal();
            out.removeIf([](const QJsonObject &entry) { return entry.value("method").toString() == u"GET"; });
            return out;
        };
        if (!QTest::qWaitFor([&] { return !changes().isEmpty(); }, 60000))
            return {};
        const QList<QJsonObject> seen = changes();
        if (seen.size() != 1 || seen[0].value("method").toString() != u"PUT")
            return {};
        if (!QTest::qWaitFor([&] { return clip()->status == u"ready" && clip()->path != before; }, 120000))
            return {};
        return bodyOf(seen[0]);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        QVERIFY2(m_engine.start("job-step=5"), "the store did not start the stand-in engine");

        const auto talk = m_engine.cutTalk(m_files.filePath(QStringLiteral("talk.mp4")), {6}, kWords,
                                           viewtest::shortCut(1, 4, 6), 1, 140000);
        QVERIFY2(talk.failure.isEmpty(), qPrintable(talk.failure));
        m_clipId = m_engine.clipOf(talk.videoId)->id;
    }

    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup() { QVERIFY(opstest::allAnswered(store())); }

    void cleanupTestCase() { m_engine.stop(); }

    void looksAreChosenAndApplied()
    {
        const Clip first = *clip();
        QVERIFY(first.captionStyle);
        QVERIFY(!StageLookCards::byPerson(first));
        FakePlayer player;
        ClipEditorModel editor(store(), m_clipId, player);
        editor.open();
        StageDraftBinding *binding = StageDraftBinding::of(editor, &editor);
        StageLookPanel panel(store(), first, binding);
        panel.resize(640, 1000);
        panel.show();
        StageLookCards *looks = panel.looks();
        QTRY_VERIFY_WITH_TIMEOUT(!looks->loading(), 60000); // showing the cards asked for the catalogue
        const CaptionStyleInfo engines = *store().captionStyle(first.captionStyle);
        QCOMPARE(looks->headerTitle()->text(), "tavo picked " + engines.name);
        QCOMPARE(looks->cards()[1]->choice().id, engines.id);
        QVERIFY(looks->cards()[1]->isOn());
        QTRY_VERIFY(looks->cards()[2]->isVisible() && looks->cards()[2]->height() > 0); // laid out

        // A style.
        StagePosterChoice *other = looks->cards()[2];
        const QString otherId = other->choice().id;
        QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(39, 60));
        QCOMPARE(editor.history().size(), 1);
        QCOMPARE(applied(editor), (QJsonObject{{"caption_style", otherId}}));
        panel.setClip(*clip());
        QCOMPARE(looks->headerTitle()->text(), "You chose " + other->choice().name);
        QCOMPARE(looks->cards()[1]->choice().id, otherId);

        // A format.
        StagePosterChoice *card = panel.formats()->cards()[1];
        QCOMPARE(card->choice().id, u"card");
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(39, 60));
        QCOMPARE(applied(editor), (QJsonObject{{"format", "card"}}));
        QCOMPARE(clip()->overrides->format, std::optional<QString>("card"));
        panel.setClip(*clip());

        // A headline of one's own.
        StageHeadlineField *field = panel.headline()->field();
        field->setFocus();
        field->setText(QStringLiteral("  The   42 percent  year "));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(applied(editor), (QJsonObject{{"headline", "The 42 percent year"}}));
        QCOMPARE(clip()->title, u"The 42 percent year");
        panel.setClip(*clip());
        QVERIFY(panel.headline()->rows().first()->isOn());

        // No captions.
        QTest::mouseClick(looks->cards()[0], Qt::LeftButton, {}, QPoint(39, 60));
        QCOMPARE(applied(editor), (QJsonObject{{"look", "none"}}));
        panel.setClip(*clip());
        QVERIFY(!looks->header()->isVisible());
        QVERIFY(looks->cards()[0]->isOn());
    }

    // The engine's inserts are the guest's name tag and the big number; a picture answered before may stand
    // beside them, and stays.
    void theNameTagCanBeTakenOut()
    {
        const QList<ClipInsert> before = *clip()->edit->inserts;
        FakePlayer player;
        ClipEditorModel editor(store(), m_clipId, player);
        editor.open();
        StageDraftBinding *binding = StageDraftBinding::of(editor, &editor);
        QList<double> seeks;
        StageVisualsPanel panel(binding, [&](double t) { seeks.append(t); });
        panel.show();
        const QList<StageVisualsRow *> rows = panel.rows();
        QCOMPARE(rows.size(), before.size());
        const auto titled = [&](const QString &title) {
            return std::find_if(rows.cbegin(), rows.cend(),
                                [&](StageVisualsRow *row) { return row->title()->text() == title; });
        };
        const auto tag = titled(QStringLiteral("Guest"));
        const auto number = titled(QStringLiteral("42"));
        QVERIFY(tag != rows.cend() && number != rows.cend());
        QVERIFY(tag < number);
        QCOMPARE((*tag)->detail()->text(), u"0:00 · Name tag");
        QVERIFY((*number)->detail()->text().endsWith(u"Big number"));
        QTest::mouseClick((*tag)->removeButton(), Qt::LeftButton);
        const QJsonObject body = applied(editor);
        // The cut sends the inserts that stay, by their times: all but the name tag.
        QList<std::pair<double, double>> sent;
        for (const QJsonValue &insert : body.value("inserts").toArray())
            sent.append({insert["s"].toDouble(), insert["e"].toDouble()});
        QList<std::pair<double, double>> staying;
        for (const ClipInsert &insert : before) {
            if (!insert.isNameTag())
                staying.append({insert.s, insert.e});
        }
        std::sort(sent.begin(), sent.end());
        std::sort(staying.begin(), staying.end());
        QCOMPARE(sent, staying);
        QVERIFY(
            std::any_of(sent.cbegin(), sent.cend(), [](const auto &at) { return at.first == 1.0; })); // 42
        const QList<ClipInsert> kept = *clip()->edit->inserts;
        QCOMPARE(kept.size(), before.size() - 1);
        QVERIFY(std::none_of(kept.cbegin(), kept.cend(), [](const ClipInsert &i) { return i.isNameTag(); }));
        QCOMPARE(std::count_if(kept.cbegin(), kept.cend(),
                               [](const ClipInsert &i) {
                                   return !i.isPicture() && i.graphic && i.graphic->text == u"42";
                               }),
                 1);
    }

    void anAnsweredPictureRequestGivesAPictureRow()
    {
        QTRY_VERIFY_WITH_TIMEOUT(store().nextRequest().has_value(), 60000);
        const ResourceRequest request = *store().nextRequest();
        QCOMPARE(request.clipId, m_clipId);
        const QString picture = m_files.filePath(QStringLiteral("guest.png"));
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture));
        store().answer(request, QUrl::fromLocalFile(picture), QString(), QString());
        // The picture joins whatever inserts the clip has (the name tag too, unless taken out before).
        const auto hasPicture = [&] {
            const std::optional<QList<ClipInsert>> inserts = clip()->edit->inserts;
            return inserts && std::any_of(inserts->cbegin(), inserts->cend(),
                                          [](const ClipInsert &i) { return i.isPicture(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(hasPicture(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(clip()->status == u"ready", 120000);

        FakePlayer player;
        ClipEditorModel editor(store(), m_clipId, player);
        editor.open();
        StageVisualsPanel panel(StageDraftBinding::of(editor, &editor), [](double) {});
        panel.show();
        QCOMPARE(panel.rows().size(), clip()->edit->inserts->size());
        const QList<StageVisualsRow *> rows = panel.rows();
        const auto found = std::find_if(rows.cbegin(), rows.cend(), [](StageVisualsRow *r) {
            return r->detail()->text().contains(u"Picture · guest.png");
        });
        QVERIFY(found != rows.cend());
        StageVisualsRow *row = *found;
        QVERIFY(row->showsPicture());
        QVERIFY(!row->layoutMenu()->isHidden());
        QCOMPARE(row->layoutMenu()->text(), u"Split, speaker below");
        QCOMPARE(row->title()->text(), u"42 percent this"); // the words from the request's time on
    }
};

TAVO_TEST_MAIN(LookStandinTest)
#include "test_look_standin.moc"
