// The notes sheet fed by a store without an engine: the counts line, the findings' groups and cards, the
// experiments, the brief card's loads, the prompt bar's keys and controls, the plan card's layouts and the
// sheet's own Esc.
#include "../store_ops/Fixtures.h"
#include "../support/Screenshots.h"
#include "../support/TestMain.h"

#include "AppModel.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Learnings/LearningsPlace.h"
#include "Views/Learnings/MarkdownBody.h"
#include "Views/Learnings/NotesSheet.h"
#include "Views/Learnings/PromptBar.h"
#include "Views/Learnings/VaultBrowser.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <initializer_list>

using namespace tavo;

namespace {

Finding finding(const QString &id, const QString &scope, const QString &status,
                std::optional<QString> notePath = std::nullopt)
{
    Finding f;
    f.id = id;
    f.scope = scope;
    f.scopeId = QStringLiteral("w1");
    f.statement = QStringLiteral("Statement ") + id;
    f.status = status;
    f.metric = QStringLiteral("hold");
    f.notePath = notePath;
    f.updatedAt = QStringLiteral("2026-12-01T10:00:00Z");
    return f;
}

Posterior posterior(const QString &value, double n, std::optional<double> pBest = std::nullopt)
{
    Posterior p;
    p.scope = QStringLiteral("workspace");
    p.scopeId = QStringLiteral("w1");
    p.factor = QStringLiteral("caption_style");
    p.metric = QStringLiteral("hold");
    p.value = value;
    p.n = n;
    p.lift = 1.2;
    p.pBest = pBest;
    return p;
}

AgentRun run(const QString &id, const QString &status, const QString &summary, QList<AgentStep> steps = {})
{
    AgentRun r;
    r.id = id;
    r.workspaceId = QStringLiteral("w1");
    r.prompt = QStringLiteral("hello");
    r.status = status;
    r.plan.summary = summary;
    r.plan.steps = steps;
    r.createdAt = QStringLiteral("2026-12-01T10:00:00Z");
    for (const AgentStep &s : steps)
        r.estCost += s.costUsd;
    return r;
}

} // namespace

class NotesSheetTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<AppModel> m_store;

    void clientAcme()
    {
        Workspace acme;
        acme.id = QStringLiteral("w1");
        acme.name = QStringLiteral("Acme");
        Snapshot s;
        s.rev = 1;
        s.workspaces = {acme};
        m_store->apply(s);
        m_store->setWorkspaceId(QStringLiteral("w1"));
    }
    // A note of the vault open in the reader, beside a finding of a long sentence (whose paragraph would
    // take the learnings column at its widest).
    void openNoteBesideALongFinding()
    {
        const QString vault = m_home->filePath(QStringLiteral("vault"));
        const QString path = QStringLiteral("findings/hold-rises-when-the-hook-asks-a-question.md");
        QVERIFY(QDir().mkpath(vault + QStringLiteral("/findings")));
        QFile file(vault + u'/' + path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Hold rises when the hook asks a question\n\nClips that open on a question keep more "
                   "viewers through the first five seconds than clips that open on a statement.\n");
        file.close();
        KnowledgeIndex index;
        index.path = vault;
        index.exists = true;
        KnowledgeIndex::Note note;
        note.path = path;
        note.kind = QStringLiteral("finding");
        note.author = QStringLiteral("tavo");
        note.summary = QStringLiteral("Question hooks hold viewers longer");
        note.mtime = double(QDateTime::currentSecsSinceEpoch() - 8);
        index.notes = {note};
        m_store->setKnowledgeIndex(index);
        m_store->setOpenNotePath(path);
        Finding longer =
            finding(QStringLiteral("f1"), QStringLiteral("workspace"), QStringLiteral("supported"));
        longer.statement =
            QStringLiteral("Clips whose hook asks the viewer a question hold them longer through "
                           "the first five seconds than clips that open on a plain statement");
        report({longer});
    }
    // Who wrote the note and when, each read whole inside the reader: on as many lines as it takes.
    static void verifyFirstLineWhole(VaultBrowser *browser)
    {
        verifyWhole(browser, {"noteAuthor", "noteAge"});
    }
    // The reader's labels of these names, each read whole inside it: on as many lines as it takes.
    static void verifyWhole(VaultBrowser *browser, std::initializer_list<const char *> names)
    {
        for (const char *name : names) {
            auto *label = browser->findChild<ThemedLabel *>(QLatin1String(name));
            QVERIFY(label && label->isVisible());
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), name);
            QVERIFY2(label->width() >= label->minimumSizeHint().width(), name);
            QWidget *note = label->parentWidget();
            const QRect at(label->mapTo(note, QPoint(0, 0)), label->size());
            QVERIFY2(note->contentsRect().contains(at), name);
            // Nothing of it is cut at its end, whatever its number of lines.
            const QFontMetrics metrics(label->font());
            const QRect needed =
                metrics.boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, label->text());
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(), name);
        }
    }

    void report(const QList<Finding> &findings, const QList<Posterior> &posteriors = {})
    {
        LearningReport r;
        r.workspaceId = QStringLiteral("w1");
        r.explore.mode = QStringLiteral("off");
        r.findings = findings;
        r.posteriors = posteriors;
        m_store->setLearningReport(r);
    }

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_store = std::make_unique<AppModel>();
        clientAcme();
    }

    void countsAndFindings()
    {
        LearningsPlace place(*m_store);
        QCOMPARE(place.countsText(), QStringLiteral("Nothing learned for Acme yet"));
        QVERIFY(place.findings()->showsExplanation());
        QVERIFY(place.findings()->groupTitles().isEmpty());

        report({finding(QStringLiteral("f1"), QStringLiteral("global"), QStringLiteral("supported"),
                        QStringLiteral("findings/f1.md")),
                finding(QStringLiteral("f2"), QStringLiteral("channel"), QStringLiteral("weird")),
                finding(QStringLiteral("f3"), QStringLiteral("niche_geo"), QStringLiteral("tentative"))});
        QCOMPARE(place.countsText(), QStringLiteral("1 supported · 2 tentative for Acme"));
        QVERIFY(!place.findings()->showsExplanation());
        QCOMPARE(place.findings()->groupTitles(), QStringList({"This client", "This niche", "Everywhere"}));

        // A card with a note opens it; one without has no tooltip and ignores clicks.
        FindingCard *withNote = place.findings()->card(QStringLiteral("f1"));
        QVERIFY(withNote);
        QCOMPARE(withNote->toolTip(), QStringLiteral("Open its note"));
        QTest::mouseClick(withNote, Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(m_store->openNotePath(), std::optional<QString>(QStringLiteral("findings/f1.md")));
        FindingCard *plain = place.findings()->card(QStringLiteral("f2"));
        QVERIFY(plain->toolTip().isEmpty());
        m_store->setOpenNotePath(std::nullopt);
        QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(!m_store->openNotePath());

        // A new report keeps the cards of findings still shown.
        report({finding(QStringLiteral("f1"), QStringLiteral("global"), QStringLiteral("supported"),
                        QStringLiteral("findings/f1.md"))});
        QCOMPARE(place.findings()->card(QStringLiteral("f1")), withNote);
        QCOMPARE(place.findings()->groupTitles(), QStringList({"Everywhere"}));
    }

    void experiments()
    {
        ExperimentsSection section(*m_store);
        QCOMPARE(section.messageText(), QStringLiteral("Reading…"));
        QVERIFY(section.exploreText().isEmpty());
        report({});
        QCOMPARE(section.exploreText(), QStringLiteral("tavo isn't trying anything new for this client."));
        QVERIFY(section.messageText().startsWith(QLatin1String("None at the moment.")));
        report({}, {posterior(QStringLiteral("simple"), 30, 0.3),
                    posterior(QStringLiteral("word_level"), 7.5, 0.6)});
        QVERIFY(section.messageText().isEmpty());
        QCOMPARE(section.rowTitles().size(), 1);
        QCOMPARE(section.rowTitles().first(), QStringLiteral("word level vs simple caption style · Acme"));
    }

    // The brief loads when the card shows and whenever its key changes; without an engine every load ends
    // with no brief.
    void briefLoads()
    {
        BriefCard card(*m_store);
        QCOMPARE(card.loadsStarted(), 0); // not on screen yet
        card.show();
        QCOMPARE(card.loadsStarted(), 1);
        QTRY_VERIFY(!card.isLoading());
        QVERIFY(card.shownText().startsWith(QLatin1String("Nothing yet.")));
        QVERIFY(card.provenanceText().isEmpty());

        card.stageButton(QStringLiteral("finder"))->click();
        QCOMPARE(card.stage(), QStringLiteral("finder"));
        QCOMPARE(card.loadsStarted(), 2);
        card.stageButton(QStringLiteral("director"))->click();
        QCOMPARE(card.loadsStarted(), 3);
        report({finding(QStringLiteral("f1"), QStringLiteral("global"), QStringLiteral("supported"))});
        QCOMPARE(card.loadsStarted(), 4); // the number of findings changed
        report({finding(QStringLiteral("f9"), QStringLiteral("global"), QStringLiteral("tentative"))});
        QCOMPARE(card.loadsStarted(), 4); // same number: same key
        m_store->setWorkspaceId(std::nullopt);
        QCOMPARE(card.loadsStarted(), 5);
    }

    void promptKeysAndControls()
    {
        AgentRun earlier = run(QStringLiteral("r0"), QStringLiteral("done"), QStringLiteral("Done it."));
        m_store->setAgentRuns({earlier});
        NotesSheet sheet(*m_store);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        PromptBar *bar = sheet.promptBar();
        QCOMPARE(bar->symbol(), QStringLiteral("sparkle"));
        QCOMPARE(bar->trailing(), QStringLiteral("idle"));
        QVERIFY(bar->historyButton()->isVisibleTo(bar));
        QVERIFY(bar->showsKeyCap());

        // Ctrl+K focuses the field; the key cap goes while it has the focus.
        QTest::keyClick(&sheet, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(bar->field()->hasFocus());
        QVERIFY(!bar->showsKeyCap());

        QTest::keyClicks(bar->field(), QStringLiteral("   "));
        QCOMPARE(bar->trailing(), QStringLiteral("send"));
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QCOMPARE(m_store->prompt(), QStringLiteral("   ")); // nothing to send
        bar->field()->clear();
        QTest::keyClicks(bar->field(), QStringLiteral(" https://youtu.be/abc "));
        QCOMPARE(bar->symbol(), QStringLiteral("link"));
        QCOMPARE(bar->trailing(), QStringLiteral("add"));
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QVERIFY(m_store->playground());
        QCOMPARE(m_store->playground()->link, QStringLiteral("https://youtu.be/abc"));
        QCOMPARE(m_store->prompt(), QString());
        QCOMPARE(bar->field()->toPlainText(), QString());
        m_store->setPlayground(std::nullopt);

        // Return while an instruction is being sent does nothing.
        QTest::keyClicks(bar->field(), QStringLiteral("make it pop"));
        m_store->setAsking(true);
        QCOMPARE(bar->trailing(), QStringLiteral("spinner"));
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QCOMPARE(m_store->prompt(), QStringLiteral("make it pop"));
        QVERIFY(!m_store->banner());
        m_store->setAsking(false);

        // Esc empties the field, then leaves it, then closes the sheet.
        QTest::keyClick(bar->field(), Qt::Key_Escape);
        QCOMPARE(m_store->prompt(), QString());
        QVERIFY(bar->field()->hasFocus());
        QVERIFY(sheet.isVisible());
        QTest::keyClick(bar->field(), Qt::Key_Escape);
        QVERIFY(!bar->field()->hasFocus());
        QVERIFY(sheet.isVisible());
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
    }

    void planCardLayouts()
    {
        AgentStep paid{QStringLiteral("more_clips"), QStringLiteral("Find two more clips"), 0.4, false,
                       QStringLiteral("pending")};
        m_store->setAgentRun(
            run(QStringLiteral("r1"), QStringLiteral("proposed"), QStringLiteral("A plan."), {paid}));
        PromptBar bar(*m_store);
        PlanCard *card = bar.planCard();
        QVERIFY(card->isVisibleTo(&bar));
        QCOMPARE(card->statusText(), QStringLiteral("Plan"));
        QCOMPARE(card->buttonTexts(), QStringList({"Not now", "Run · $0.40"}));
        QVERIFY(card->button(QStringLiteral("Run · $0.40"))->isEnabled());
        m_store->setAsking(true);
        QVERIFY(!card->button(QStringLiteral("Run · $0.40"))->isEnabled());
        m_store->setAsking(false);

        AgentRun done = run(QStringLiteral("r1"), QStringLiteral("done"), QStringLiteral("A plan."), {paid});
        done.plan.steps[0].status = QStringLiteral("done");
        done.cost = 0.02;
        m_store->setAgentRuns({done}); // the snapshot's copy replaces the followed one
        QCOMPARE(card->statusText(), QStringLiteral("Done · $0.02"));
        QCOMPARE(card->buttonTexts(), QStringList({"Dismiss"}));

        AgentRun failed = done;
        failed.status = QStringLiteral("failed");
        failed.error = QStringLiteral("The job failed.");
        m_store->setAgentRuns({failed});
        QCOMPARE(card->footerText(), QStringLiteral("The job failed."));

        // A question: one button per answer; an answer sends the instruction again with it.
        const AgentRun asked =
            run(QStringLiteral("r2"), QStringLiteral("proposed"),
                QStringLiteral("What should it do: approve the clip or reject the clip or find "
                               "more clips?"));
        m_store->setAgentRun(asked);
        QCOMPARE(card->buttonTexts(),
                 QStringList({"Dismiss", "approve the clip", "reject the clip", "find more clips"}));
        card->button(QStringLiteral("reject the clip"))->click();
        QVERIFY(!m_store->agentRun());
        QCOMPARE(m_store->prompt(), QStringLiteral("hello — reject the clip"));
        QVERIFY(m_store->banner() && m_store->banner()->isError); // no engine here
        QVERIFY(!bar.planCard()->isVisibleTo(&bar));

        // An answer with "&" reads as written and marks no shortcut key.
        m_store->setAgentRun(run(QStringLiteral("r3"), QStringLiteral("proposed"),
                                 QStringLiteral("What next: keep the Q&A or cut it?")));
        QAbstractButton *answer = nullptr;
        for (QAbstractButton *b : card->findChildren<QAbstractButton *>()) {
            if (b->isVisibleTo(card) && b->text().contains(u'Q'))
                answer = b;
        }
        QVERIFY(answer);
        QVERIFY(QKeySequence::mnemonic(answer->text()).isEmpty());
        QCOMPARE(answer->text().replace(QStringLiteral("&&"), QStringLiteral("&")),
                 QStringLiteral("keep the Q&A"));
    }

    // The instruction takes two lines at most; the field shows no scroll bar until its text outgrows its
    // four lines.
    void promptBarKeepsItsSize()
    {
        AgentRun long_ = run(QStringLiteral("r1"), QStringLiteral("running"), QStringLiteral("A plan."));
        long_.prompt = QStringLiteral("find the clips where the guest talks about pricing ").repeated(8);
        m_store->setAgentRun(long_);
        PromptBar bar(*m_store);
        bar.resize(520, 400);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto *instruction = bar.planCard()->findChild<ClampedLabel *>(QStringLiteral("instruction"));
        QVERIFY(instruction);
        QTRY_VERIFY(instruction->width() > 0);
        QCOMPARE(instruction->shownLines().size(), 2);
        QVERIFY(instruction->isClamped());

        PromptField *field = bar.field();
        const auto settle = [] {
            for (int i = 0; i < 6; ++i) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            }
        };
        for (const QString &text : {QStringLiteral("make it pop"), QStringLiteral("one\ntwo\nthree\nfour")}) {
            field->setPlainText(text);
            settle();
            QVERIFY2(!field->verticalScrollBar()->isVisible(), qPrintable(text));
            QCOMPARE(field->verticalScrollBar()->maximum(), 0); // nothing hidden to scroll to either
        }
        field->setPlainText(QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix"));
        settle();
        QVERIFY(field->verticalScrollBar()->isVisible());
    }

    // At the sheet's first size a note is read at a width that holds its first line and its heading: the
    // learnings column gives way first, down to what its headings need, and the note list keeps its width.
    void theReaderHasItsRoomAtTheFirstSize()
    {
        openNoteBesideALongFinding();
        NotesSheet sheet(*m_store);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.size(), QSize(1020, 680));
        VaultBrowser *browser = sheet.place()->vault();
        QTRY_VERIFY(browser->readerHasNote());
        QCoreApplication::processEvents();
        testsupport::saveScreenshot(&sheet, QStringLiteral("notes-sheet-reader"));

        auto *column = sheet.place()->findChild<QScrollArea *>(QStringLiteral("learningsColumn"));
        QVERIFY(column);
        // Its headings whole, and no wider than they need.
        QCOMPARE(column->width(),
                 qMax(column->minimumWidth(), column->widget()->minimumSizeHint().width() +
                                                  column->verticalScrollBar()->sizeHint().width()));
        QCOMPARE(browser->noteList()->parentWidget()->width(), 250);
        verifyFirstLineWhole(browser);
        // The path is read whole where it fits, not given up for the details beside it.
        auto *path = browser->findChild<ElidedLabel *>(QStringLiteral("notePath"));
        QVERIFY(path && path->isVisible());
        QVERIFY2(!path->isElided(), qPrintable(path->text()));
        // The text has room for a heading of a few words a line, not one.
        QVERIFY2(browser->body()->viewport()->width() >= 280,
                 qPrintable(QString::number(browser->body()->viewport()->width())));
    }

    // At the sheet's smallest size the learnings column is at its narrowest with every control of it whole
    // (a heading's button or picker goes under it), and the reader keeps what the two columns leave it.
    void everyControlIsWholeAtTheSmallestSize()
    {
        openNoteBesideALongFinding();
        NotesSheet sheet(*m_store);
        sheet.resize(sheet.minimumSize());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.size(), QSize(820, 540));
        VaultBrowser *browser = sheet.place()->vault();
        QTRY_VERIFY(browser->readerHasNote());
        QCoreApplication::processEvents();
        testsupport::saveScreenshot(&sheet, QStringLiteral("notes-sheet-smallest"));

        auto *column = sheet.place()->findChild<QScrollArea *>(QStringLiteral("learningsColumn"));
        QVERIFY(column);
        QCOMPARE(column->width(), 380);
        const QRect seen = column->viewport()->rect();
        const auto whole = [&](QWidget *control) {
            const QRect at(control->mapTo(column->viewport(), QPoint(0, 0)), control->size());
            return control->isVisible() && control->width() >= control->sizeHint().width() &&
                   seen.left() <= at.left() && at.right() <= seen.right();
        };
        BriefCard *brief = sheet.place()->findChild<BriefCard *>();
        QVERIFY(brief);
        for (QWidget *control :
             QList<QWidget *>{sheet.place()->learnNowButton(), brief->stageButton(QStringLiteral("finder")),
                              brief->stageButton(QStringLiteral("director"))})
            QVERIFY2(whole(control), qPrintable(control->metaObject()->className() + u' ' +
                                                static_cast<QAbstractButton *>(control)->text()));
        for (ThemedLabel *label : column->widget()->findChildren<ThemedLabel *>()) {
            if (label->isVisible() && !label->wordWrap())
                QVERIFY2(whole(label) && label->shownText() == label->text(), qPrintable(label->text()));
        }

        // The reader: the sheet's width less the column and the note list (and the hairline after each).
        QCOMPARE(browser->noteList()->parentWidget()->width(), 250);
        auto *path = browser->findChild<ElidedLabel *>(QStringLiteral("notePath"));
        QVERIFY(path);
        QWidget *reader = path->parentWidget();
        QVERIFY2(reader->width() >= 820 - 380 - 250 - 2, qPrintable(QString::number(reader->width())));
        verifyFirstLineWhole(browser);
    }

    // The sentence for a note larger than tavo reads is read whole, its limit included, at the sheet's
    // first and smallest sizes, and with the longer numbers of another locale.
    void theSentenceOfATooLargeNoteIsReadWhole_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QSize>("size");
        QTest::newRow("first size") << QStringLiteral("en_US") << QSize(1020, 680);
        QTest::newRow("smallest size") << QStringLiteral("en_US") << QSize(820, 540);
        QTest::newRow("smallest size, German") << QStringLiteral("de_DE") << QSize(820, 540);
    }

    void theSentenceOfATooLargeNoteIsReadWhole()
    {
        QFETCH(QString, locale);
        QFETCH(QSize, size);
        QLocale::setDefault(QLocale(locale));
        openNoteBesideALongFinding();
        const QString vault = m_home->filePath(QStringLiteral("vault"));
        {
            QFile large(vault + QStringLiteral("/20mb.md"));
            QVERIFY(large.open(QIODevice::WriteOnly));
            QVERIFY(large.resize(20'000'000));
        }
        KnowledgeIndex index = *m_store->knowledgeIndex();
        KnowledgeIndex::Note note = index.notes.first();
        note.path = QStringLiteral("20mb.md");
        index.notes.append(note);
        m_store->setKnowledgeIndex(index);
        m_store->setOpenNotePath(note.path);

        NotesSheet sheet(*m_store);
        sheet.resize(size);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.size(), size);
        VaultBrowser *browser = sheet.place()->vault();
        QTRY_VERIFY(
            browser->readerMessage().startsWith(QStringLiteral("This note is larger than tavo reads")));
        QCoreApplication::processEvents();
        testsupport::saveScreenshot(
            &sheet, QStringLiteral("notes-sheet-too-large-%1-%2").arg(locale).arg(size.width()));
        auto *message = browser->findChild<ThemedLabel *>(QStringLiteral("noteUnreadable"));
        QVERIFY(message);
        QVERIFY2(message->shownText() == message->text(), qPrintable(message->shownText()));
        verifyWhole(browser, {"noteUnreadable"});
    }

    void subtitleNamesTheClient()
    {
        NotesSheet sheet(*m_store);
        QCOMPARE(sheet.subtitle(),
                 QStringLiteral("What tavo has worked out for Acme, and where to ask it for something."));
        AppModel noClients;
        NotesSheet empty(noClients);
        QCOMPARE(
            empty.subtitle(),
            QStringLiteral("What tavo has worked out for this client, and where to ask it for something."));
    }
};

TAVO_TEST_MAIN(NotesSheetTest)
#include "test_notes_sheet.moc"
