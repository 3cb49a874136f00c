// The "Headline" section of the look tab: the clip's headline options as radio rows and a field to write
// one's own. Choosing or writing changes only the unsaved edit's headline, one undo step before each change.
#pragma once

#include "Records/Clip.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QList>
#include <QPointer>

#include <optional>

class QLabel;

namespace tavo {

class StageDraftBinding;

// One option: a radio mark and the headline, wrapping; the whole row is the button.
class StageHeadlineRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit StageHeadlineRow(QWidget *parent = nullptr);
    void setHeadline(const QString &text);
    QString headline() const { return m_text; }
    void setOn(bool on);
    bool isOn() const { return m_on; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    bool m_on = false;
    QLabel *m_label;
};

// The write-your-own field. It takes Return itself, so a dialog around it never sees the key and presses its
// default button.
class StageHeadlineField : public QLineEdit {
    Q_OBJECT
public:
    explicit StageHeadlineField(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class StageHeadlinePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype kLimit = 100; // characters of a written headline

    // The rows: the engine's headlines (the title alone when it has none), the chosen headline first when it
    // is not among their first four, at most four.
    static QStringList options(const Clip &clip, const std::optional<QString> &chosen);
    // Every run of white space as one space, none at either end.
    static QString cleaned(QStringView typed);
    // The headline a submit of `typed` writes: none when it holds no words or equals the chosen one.
    static std::optional<QString> submitted(QStringView typed, const std::optional<QString> &chosen);

    StageHeadlinePicker(const Clip &clip, StageDraftBinding *draft, QWidget *parent = nullptr);

    void setClip(const Clip &clip);
    QList<StageHeadlineRow *> rows() const { return m_rows; }
    StageHeadlineField *field() const { return m_field; }

Q_SIGNALS:
    // A submit gave up the field's focus: the editor takes the keys again.
    void fieldLeft();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void choose(const QString &text);
    void submit();

    Clip m_clip;
    QPointer<StageDraftBinding> m_draft;
    QList<StageHeadlineRow *> m_rows;
    QWidget *m_writeRow;
    StageHeadlineField *m_field;
};

} // namespace tavo
