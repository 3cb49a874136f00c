// The "Publish to YouTube" sheet: which of the offered clips go to the current client's YouTube channel, now
// or one after another on a schedule, and with which visibility. Confirming sends one publish request through
// the store. Without a connected channel it says why publishing is not possible and offers the next step.
// Snapshots update the rows in place; the user's choices live as long as the sheet.
#pragma once

#include "Records/Records.h"

#include <QDateTime>
#include <QDialog>
#include <QMap>
#include <QSet>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace tavo {

class AppModel;
class FieldProblem;
class SegmentedPicker;
class SheetFooter;
class SignInPrompt;
class ThemedLabel;

class PublishSheet : public QDialog {
    Q_OBJECT
public:
    PublishSheet(AppModel &store, QList<Clip> approved, QWidget *parent = nullptr);

    enum class Body { Form, SignIn, Connect, Unavailable };
    Body body() const { return m_body; }

    // Presentation state.
    const QSet<QString> &chosen() const { return m_chosen; }
    bool scheduled() const { return m_scheduled; }
    QDateTime start() const { return m_start; }
    int perDay() const { return m_perDay; }
    QString privacy() const { return m_privacy; }
    QDateTime last() const;
    PublishSchedule schedule() const;
    // The offered clips that can be chosen: those without an active publication.
    QList<Clip> selectable() const;

    // Widgets, for tests and screen readers.
    ThemedLabel *header() const { return m_header; }
    SheetFooter *footer() const { return m_footer; }
    SegmentedPicker *when() const { return m_when; }
    QDateTimeEdit *firstClip() const { return m_firstClip; }
    // What is wrong with the first clip's time as typed (a time gone by); "" when it is taken.
    QString firstClipProblem() const;
    QSpinBox *clipsADay() const { return m_perDayBox; }
    QLabel *lastClip() const { return m_lastClip; }
    QComboBox *visibility() const { return m_visibility; }
    QLabel *clipsHeader() const { return m_clipsHeader; }
    // Why the rows that cannot be ticked cannot; hidden while every row can be.
    ThemedLabel *lockedLine() const { return m_lockedLine; }
    QPushButton *selectAll() const { return m_selectAll; }
    QCheckBox *row(const QString &clipId) const;
    QString note(const QString &clipId) const;
    SignInPrompt *signIn() const { return m_signIn; }
    QPushButton *openClient() const { return m_openClient; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Row {
        QWidget *widget = nullptr;
        QCheckBox *box = nullptr;
        QLabel *title = nullptr;
        ThemedLabel *note = nullptr;
    };

    QWidget *buildForm();
    void refresh();
    void refreshRows();
    void refreshSchedule();
    // Takes the time shown in the first clip's field as the start, or refuses it as gone by.
    void takeFirstClip();
    void publish();

    AppModel &m_store;
    const QList<Clip> m_clips;
    QSet<QString> m_chosen;
    bool m_scheduled = false;
    QDateTime m_start;
    int m_perDay = 1;
    QString m_privacy = QStringLiteral("public");
    Body m_body = Body::Unavailable;

    ThemedLabel *m_header;
    QWidget *m_form = nullptr;
    SignInPrompt *m_signIn = nullptr;
    QWidget *m_connect = nullptr;
    QPushButton *m_openClient = nullptr;
    ThemedLabel *m_unavailable = nullptr;
    SheetFooter *m_footer;

    SegmentedPicker *m_when = nullptr;
    QWidget *m_scheduleRows = nullptr;
    QDateTimeEdit *m_firstClip = nullptr;
    // No instant before this one, the moment the form showed, is taken as the start.
    QDateTime m_earliest;
    // The field shows a time before `m_earliest`: it stays there to be mended, and nothing is scheduled.
    bool m_startRefused = false;
    FieldProblem *m_firstClipProblem = nullptr;
    QWidget *m_spreadRows = nullptr;
    QSpinBox *m_perDayBox = nullptr;
    QLabel *m_lastClip = nullptr;
    QComboBox *m_visibility = nullptr;
    ThemedLabel *m_scheduleNote = nullptr;
    QLabel *m_clipsHeader = nullptr;
    ThemedLabel *m_lockedLine = nullptr;
    QPushButton *m_selectAll = nullptr;
    QMap<QString, Row> m_rows;
};

} // namespace tavo
