// The stand-in's inserts (name tag, big numbers, an answered picture) and its caption style decision.
#include "../support/TestMain.h"
#include "engine/Inserts.h"

#include <QTest>

using namespace tavo;
using namespace tavo::standin;

namespace {

// Word i starts at from + i seconds and lasts 0.4 s, so said({"a", "b"}, 10) gives 10 to 10.4 and
// 11 to 11.4. The whole-second starts let the tests below read insert times straight off a word's
// place in the list.
QList<TranscriptWord> said(const QStringList &texts, double from = 10)
{
    QList<TranscriptWord> words;
    for (qsizetype i = 0; i < texts.size(); ++i)
        words.append({texts[i], from + double(i), from + double(i) + 0.4});
    return words;
}

} // namespace

class TestStandinInserts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nameTagOnTheFirstWordsAndBigNumbersOnFigures()
    {
        // Words from 8 s: "Before" lies outside the clip [9, 16).
        const QList<TranscriptWord> words =
            said({"Before", "We", "grew", "42%,", "in", "3.5", "years.", "$20"}, 8);
        // The words start at 8, 9, 10 and so on, so "42%," is at 11, "3.5" at 13 and "$20" at 15.
        // The spaces around the name must not reach the tag's text.
        const QList<ClipInsert> inserts = standInInserts(words, 9, 16, QStringLiteral("  Ada Lovelace "));
        QCOMPARE(inserts.size(), 4);
        QCOMPARE(inserts[0].s, 9.0);
        QCOMPARE(inserts[0].graphic->type, u"name");
        QCOMPARE(inserts[0].graphic->text, u"Ada Lovelace");
        QVERIFY(!inserts[0].image && !inserts[0].anchor);
        QCOMPARE(inserts[1].graphic->type, u"number");
        // The comma after the figure is dropped while its percent sign stays; the point inside
        // "3.5" stays too.
        QCOMPARE(inserts[1].graphic->text, u"42%");
        QCOMPARE(inserts[1].s, 11.0);
        QCOMPARE(inserts[2].graphic->text, u"3.5");
        QCOMPARE(inserts[3].graphic->text, u"$20"); // ends at the clip's end at the latest
        QCOMPARE(inserts[3].e, 16.0);
        QVERIFY(!inserts[3].image);
    }

    void aGuestWithoutANameIsGuest()
    {
        const QList<ClipInsert> inserts = standInInserts(said({"Hello", "there"}), 0, 100, QString());
        QCOMPARE(inserts.size(), 1);
        QCOMPARE(inserts[0].graphic->text, u"Guest");
        // The one word starts at 10, outside 50 to 60.
        QVERIFY(standInInserts(said({"Hello"}), 50, 60, QString()).isEmpty()); // no words, no tag
    }

    void anAnsweredRequestBringsASplitPicture()
    {
        Clip clip;
        clip.startS = 10;
        clip.endS = 20;
        ResourceRequest request;
        request.what = QStringLiteral("A photo of the guest");
        // The request's time counts from the clip's start: 10 + 1 puts the insert at 11.
        request.atS = 1;
        const ClipInsert insert = pictureInsert(request, QStringLiteral("/pictures/guest.jpg"), clip,
                                                said({"one", "two", "three", "four", "five"}, 10));
        QCOMPARE(insert.s, 11.0);
        QCOMPARE(insert.e, 14.0);
        QCOMPARE(insert.image, std::optional<QString>("/pictures/guest.jpg"));
        QCOMPARE(insert.display, std::optional<QString>("split"));
        QCOMPARE(insert.query, std::optional<QString>("A photo of the guest"));
        QCOMPARE(insert.credit, std::optional<QString>("guest.jpg"));
        // The anchor is the words spoken while the picture shows: those at 11, 12 and 13. "five"
        // starts at 14, just as the insert ends, and stays out.
        QCOMPARE(insert.anchor, std::optional<QString>("two three four"));
    }

    void captionDecisionChangesHands()
    {
        Clip clip;
        // A decision about another factor comes first, to show that it keeps its place and value
        // when the caption decision is added and then replaced.
        clip.decisions = QList<ClipDecision>{
            {QStringLiteral("format"), QStringLiteral("full"), QStringLiteral("engine"), std::nullopt}};
        decideCaptionStyle(clip, QStringLiteral("simple_lime"), QStringLiteral("engine"));
        decideCaptionStyle(clip, QStringLiteral("bold_box"), QStringLiteral("person"));
        QCOMPARE(clip.decisions->size(), 2); // one caption decision, replaced
        QCOMPARE(clip.decisions->at(0).factor, u"format");
        QCOMPARE(clip.decisions->at(1),
                 (ClipDecision{QStringLiteral("caption_style"), QStringLiteral("bold_box"),
                               QStringLiteral("person"), std::nullopt}));
        Clip none;
        // With no style given, the optional list stays unset instead of becoming an empty list.
        decideCaptionStyle(none, std::nullopt, QStringLiteral("engine"));
        QVERIFY(!none.decisions);
    }
};

TAVO_TEST_GUILESS_MAIN(TestStandinInserts)
#include "test_standin_inserts.moc"
