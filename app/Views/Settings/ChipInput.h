// A token field over a list of texts: what is typed becomes a removable chip on Return or at a comma. At
// most 12 chips of at most 80 characters each, no two alike when case is ignored. The field keeps Return
// to itself, so a sheet's default button does not fire while a topic is being typed.
#pragma once

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include <QHash>

class QAbstractButton;

#include <optional>

namespace tavo {

class LeadingFlow;

class ChipInput : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxTokens = 12;
    static constexpr int maxCharacters = 80;

    // The lists written, one per appended piece, when `typed` is committed onto `tokens`: pieces split at
    // commas, trimmed, cut to 80 characters, skipped when empty or already there in any case, appended only
    // while the list holds 11 or fewer. No writes when nothing is added.
    static QList<QStringList> commitWrites(const QStringList &tokens, const QString &typed);
    // `tokens` with one typed piece appended, or none when the piece is skipped.
    static std::optional<QStringList> appended(const QStringList &tokens, const QString &piece);

    ChipInput(const QString &placeholder, QWidget *parent = nullptr);

    // The embedder's list, shown in place: chips are kept by their text, so the field keeps its text and
    // focus.
    void setTokens(const QStringList &tokens);
    QStringList tokens() const { return m_tokens; }

    QLineEdit *field() const { return m_field; }
    // The chips in their shown order, and the remove button of the chip of `token`.
    QList<QWidget *> chips() const;
    QAbstractButton *removeButton(const QString &token) const;

    // Turns the typed text into chips and clears the field.
    void commit();

Q_SIGNALS:
    // One write of the whole list.
    void tokensEdited(const QStringList &tokens);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void write(const QStringList &tokens);
    void remove(const QString &token);
    QWidget *makeChip(const QString &token);
    void relayout();
    void updatePrompt();

    QString m_placeholder;
    QStringList m_tokens;
    LeadingFlow *m_flow;
    QLineEdit *m_field;
    QHash<QString, QWidget *> m_chips;
};

} // namespace tavo
