// The stand-in's caption catalogue, the style the cutter gives each clip and the learning's caption measure.
#include "../support/TestMain.h"
#include "engine/Captions.h"

#include <QSet>
#include <QTest>

using namespace tavo;
using namespace tavo::standin;

namespace {

// Leaving out styleId and passing an empty one are different cases: without it the cutter goes by
// style alone, while an empty string means the style is left to each clip.
BrandKit kit(bool enabled, const QString &style, const std::optional<QString> &styleId = std::nullopt)
{
    BrandKit b;
    b.captions.enabled = enabled;
    b.captions.style = style;
    b.captions.styleId = styleId;
    return b;
}

// An empty style becomes no style at all, which gives a clip that is judged but belongs to no
// caption style.
Clip judged(const QString &style, const QString &review)
{
    Clip c;
    c.captionStyle = style.isEmpty() ? std::nullopt : std::optional<QString>(style);
    c.review = review;
    return c;
}

} // namespace

class TestStandinCaptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void catalogueIsVaried()
    {
        const QList<CaptionStyleInfo> &styles = captionCatalogue().styles;
        QVERIFY(styles.size() >= 8);
        QSet<QString> ids, kinds;
        bool boxed = false, open = false;
        for (const CaptionStyleInfo &s : styles) {
            QCOMPARE(s.id, s.id.toLower());
            QVERIFY(s.description.startsWith(u"Made-up stand-in style"));
            ids.insert(s.id);
            kinds.insert(s.active->kind);
            (s.box ? boxed : open) = true;
        }
        // Equal sizes prove that no two styles share an id, because the set would have dropped a
        // repeat.
        QCOMPARE(ids.size(), styles.size());
        QVERIFY(ids.contains(QStringLiteral("simple_lime")));
        QCOMPARE(kinds, (QSet<QString>{"color", "box", "glow", "fill_sweep"}));
        QVERIFY(boxed && open);
    }

    void clipStylesFollowTheKit()
    {
        QCOMPARE(captionStyleFor(kit(false, "word_level"), 0), std::nullopt);
        QCOMPARE(captionStyleFor(kit(true, "boxed"), 3), std::nullopt);
        QCOMPARE(captionStyleFor(kit(true, "mix", QStringLiteral("bold_box")), 5),
                 std::optional<QString>(QStringLiteral("bold_box")));
        // Left per clip: styles by position, in counts that differ.
        QMap<QString, int> counts;
        // Nine positions are enough to show uneven use: three styles with three different counts
        // need at least 1 + 2 + 3 = 6 clips. Equal shares of 3, 3 and 3 would fail the check on
        // distinct counts.
        for (qint64 p = 0; p < 9; ++p)
            ++counts[*captionStyleFor(kit(true, "word_level", QString()), p)];
        QCOMPARE(counts.size(), 3);
        QSet<int> distinct;
        for (int n : counts)
            distinct.insert(n);
        QCOMPARE(distinct.size(), 3);
        QCOMPARE(captionStyleFor(kit(true, "mix"), 0), std::optional<QString>(QStringLiteral("simple_lime")));
    }

    void posteriorsCountJudgedClips()
    {
        // Style a has 2 approved of 3 judged, and b has 0 of 1 because its unreviewed clip does
        // not count. The approved clip without a style gets no posterior of its own but still
        // enters the client's overall rate, hence 3 of 5 there and a lift of 10/9 for a.
        const QList<Clip> clips{judged("a", "approved"), judged("a", "approved"), judged("a", "rejected"),
                                judged("b", "rejected"), judged("b", "unreviewed"), judged("", "approved")};
        const QList<Posterior> posteriors = captionPosteriors(clips, QStringLiteral("w1"));
        QCOMPARE(posteriors.size(), 2);
        const Posterior &a = posteriors.at(0);
        QCOMPARE(a.value, u"a");
        QCOMPARE(a.factor, u"caption_style");
        QCOMPARE(a.scope, u"workspace");
        QCOMPARE(a.scopeId, u"w1");
        QCOMPARE(a.n, 3.0);
        QCOMPARE(a.mean, 2.0 / 3.0);
        QCOMPARE(a.lift, (2.0 / 3.0) / (3.0 / 5.0)); // over the client's 3 approved of 5 judged
        QCOMPARE(posteriors.at(1).mean, 0.0);
        // No approved clip at all: nothing to compare with.
        const QList<Posterior> none = captionPosteriors({judged("a", "rejected")}, QStringLiteral("w1"));
        // With nothing approved the overall rate is 0, so the ratio would be 0 / 0; the lift stays
        // at the neutral 1 instead.
        QCOMPARE(none.first().lift, 1.0);
        QVERIFY(captionPosteriors({judged("a", "unreviewed")}, QStringLiteral("w1")).isEmpty());
    }
};

TAVO_TEST_GUILESS_MAIN(TestStandinCaptions)
#include "test_standin_captions.moc"
