// The foot of the notes sheet: the field in which the user tells the engine's agent what to do or pastes a
// video link, the plan card of the run the store follows, and the recent instructions.
#pragma once

#include "Records/AgentRun.h"

#include <QPlainTextEdit>
#include <QWidget>

class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace tavo {

class AppModel;
class KeyCap;
class Spinner;
class SymbolView;
class ThemedLabel;

// The instruction field: 1 to 4 lines. Return submits; Esc empties it, then a second Esc leaves it.
class PromptField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PromptField(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    int shownLines() const;

Q_SIGNALS:
    void submitted();
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// The run the store follows: its instruction, steps and costs, status and the buttons for it; or, when the
// agent asks back, the question and its answers.
class PlanCard : public QWidget {
    Q_OBJECT
public:
    PlanCard(AppModel &store, QWidget *parent = nullptr);
    void setRun(const AgentRun &run);
    const AgentRun &run() const { return m_run; }

    // The buttons shown now, by their text ("Not now", "Run · $0.40", "Cancel", "Undo", "Dismiss", answers).
    QStringList buttonTexts() const;
    QAbstractButton *button(const QString &text) const;
    QString statusText() const;
    QString footerText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    AppModel &m_store;
    AgentRun m_run;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    ThemedLabel *m_status = nullptr;
    ThemedLabel *m_footer = nullptr;
};

class PromptBar : public QWidget {
    Q_OBJECT
public:
    explicit PromptBar(AppModel &store, QWidget *parent = nullptr);
    ~PromptBar() override;

    PromptField *field() const { return m_field; }
    PlanCard *planCard() const { return m_card; }
    QWidget *history() const { return m_history; }
    // Which trailing control shows: "spinner", "add", "send" or "idle".
    QString trailing() const;
    QString symbol() const;
    bool showsKeyCap() const;
    QAbstractButton *historyButton() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshField();
    void refreshCard();
    void refreshHistory();

    AppModel &m_store;
    QWidget *m_row;
    SymbolView *m_symbol;
    PromptField *m_field;
    Spinner *m_spinner;
    QPushButton *m_add;
    QPushButton *m_send;
    QPushButton *m_historyButton;
    KeyCap *m_keyCap;
    PlanCard *m_card;
    QWidget *m_history;
    QVBoxLayout *m_historyRows;
    bool m_showHistory = false;
};

} // namespace tavo
