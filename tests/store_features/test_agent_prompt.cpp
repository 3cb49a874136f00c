// What the prompt bar sends to the agent and what it opens as a video instead, and the questions a run asks.
#include "../support/TestMain.h"
#include "Store/AgentPrompt.h"

#include <QTest>

using namespace tavo;

namespace {

// The run under test differs only in status, summary and number of steps. The steps are all alike,
// since the tests depend on whether there are any, not on what they hold.
AgentRun runWith(const QString &status, const QString &summary, int steps = 0)
{
    AgentRun run;
    run.id = QStringLiteral("r1");
    run.status = status;
    run.plan.summary = summary;
    for (int i = 0; i < steps; ++i)
        run.plan.steps.append(AgentStep{QStringLiteral("op"), QStringLiteral("Step"), 0.0, true, QString()});
    return run;
}

} // namespace

// Qt Test calls each _data slot first and then the slot of the same name once per row, with the
// columns fetched by name.
class AgentPromptTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void looksLikeVideo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("video");
        QTest::newRow("https link") << "https://example.com/episode" << true;
        // The web scheme is matched in either case; the file scheme further down is not.
        QTest::newRow("capital HTTPS") << "HTTPS://EXAMPLE.COM/A" << true;
        QTest::newRow("http link") << "http://example.com/x.mp4" << true;
        QTest::newRow("surrounded by spaces and a line break") << "  https://x.io/v \n" << true;
        QTest::newRow("YouTube without scheme") << "youtube.com/watch?v=abc" << true;
        QTest::newRow("YouTube short link") << "youtu.be/abc" << true;
        QTest::newRow("YouTube in capitals") << "WWW.YOUTUBE.COM/watch?v=abc" << true;
        QTest::newRow("path with spaces") << "/home/me/My Videos/talk.mp4" << true;
        QTest::newRow("file address") << "file:///home/me/talk.mp4" << true;
        QTest::newRow("file address in capitals") << "FILE:///home/me/talk.mp4" << false;
        // An address in the middle of a sentence does not turn the instruction into a video.
        QTest::newRow("sentence naming a YouTube address")
            << "cut https://youtube.com/watch?v=abc into clips" << false;
        QTest::newRow("plain instruction") << "make the captions bigger" << false;
        QTest::newRow("single word") << "hello" << false;
        // The slash after the host is needed: "youtu.be/abc" above passes, the bare host does not.
        QTest::newRow("YouTube without slash") << "youtube.com" << false;
        QTest::newRow("relative path") << "videos/talk.mp4" << false;
        QTest::newRow("spaces only") << "   \n " << false;
        QTest::newRow("empty") << "" << false;
    }
    void looksLikeVideo()
    {
        QFETCH(QString, text);
        QFETCH(bool, video);
        QCOMPARE(AgentPrompt::looksLikeVideo(text), video);
    }

    void question_data()
    {
        // Exactly the greatest length a choice may have; the row that uses it sets it beside one
        // of 41.
        const QString forty(40, u'x');
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("choices");
        QTest::newRow("no colon, no choices") << "proposed" << 0 << "Which video do you mean?" << true
                                              << "Which video do you mean?" << QStringList{};
        // Spaces and line breaks around the summary go, and the last choice loses its question
        // mark.
        QTest::newRow("choices with or")
            << "proposed" << 0 << "  Which length: 30 s or 60 s?\n"
            << true << "Which length: 30 s or 60 s?" << QStringList{"30 s", "60 s"};
        QTest::newRow("commas and or mixed")
            << "proposed" << 0 << "Pick one: red, green or blue?" << true << "Pick one: red, green or blue?"
            << QStringList{"red", "green", "blue"};
        // The text keeps both colons, but choices are cut from " this or that?" alone.
        QTest::newRow("only after the last colon")
            << "proposed" << 0 << "Note: two things: this or that?" << true
            << "Note: two things: this or that?" << QStringList{"this", "that"};
        // Fewer than two pieces give an empty list, while the question itself is still asked.
        QTest::newRow("a single option is no choice")
            << "proposed" << 0 << "Shall I use: the blue one?" << true << "Shall I use: the blue one?"
            << QStringList{};
        // With OR not splitting, "this OR that" is one piece, and one piece gives no choices.
        QTest::newRow("or is case-sensitive")
            << "proposed" << 0 << "Choose: this OR that?" << true << "Choose: this OR that?" << QStringList{};
        // The long piece is left out and two choices remain. The question's text still holds all
        // three.
        QTest::newRow("41 characters dropped, 40 kept")
            << "proposed" << 0 << QStringLiteral("Choose: %1, %2, short?").arg(QString(41, u'x'), forty)
            << true << QStringLiteral("Choose: %1, %2, short?").arg(QString(41, u'x'), forty)
            << QStringList{forty, "short"};
        // 39 letters and a thumb with a skin tone make 40 characters as a reader sees them, though
        // the emoji alone takes four QChars and size() would say 43.
        QTest::newRow("an emoji is one character")
            << "proposed" << 0
            << QStringLiteral("Choose: %1, no?").arg(QString(39, u'a') + QString("👍🏽")) << true
            << QStringLiteral("Choose: %1, no?").arg(QString(39, u'a') + QString("👍🏽"))
            << QStringList{QString(39, u'a') + QString("👍🏽"), "no"};
        QTest::newRow("empty pieces dropped")
            << "proposed" << 0 << "Choose: a,, or b?" << true << "Choose: a,, or b?" << QStringList{"a", "b"};
        QTest::newRow("not a question")
            << "proposed" << 0 << "I will cut three clips." << false << "" << QStringList{};
        // The summary alone would be a question with two choices; here the step, and in the next
        // row the status, keeps it from being asked.
        QTest::newRow("a plan with steps asks nothing")
            << "proposed" << 1 << "Which one: a or b?" << false << "" << QStringList{};
        QTest::newRow("a running run asks nothing")
            << "running" << 0 << "Which one: a or b?" << false << "" << QStringList{};
    }
    void question()
    {
        QFETCH(QString, status);
        QFETCH(int, steps);
        QFETCH(QString, summary);
        QFETCH(bool, asks);
        QFETCH(QString, text);
        QFETCH(QStringList, choices);
        const auto asked = AgentPrompt::question(runWith(status, summary, steps));
        QCOMPARE(asked.has_value(), asks);
        // Without a question the optional is empty and must not be dereferenced; those rows leave
        // text and choices blank.
        if (asks)
            QCOMPARE(*asked, (AgentQuestion{text, choices}));
    }
};

TAVO_TEST_GUILESS_MAIN(AgentPromptTest)
#include "test_agent_prompt.moc"
