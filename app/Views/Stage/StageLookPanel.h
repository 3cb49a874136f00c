// The look tab: the headline over the opening seconds, the format and the caption look, each under its own
// titled section, with a notice when the format the clip was rendered in is no longer possible. Nothing here
// reaches the engine: every choice changes the editor's unsaved edit, applied later as one cut.
#pragma once

#include "Records/Clip.h"

#include <QPointer>
#include <QScrollArea>

class QLabel;

namespace tavo {

class AppModel;
class StageDraftBinding;
class StageFormatCards;
class StageHeadlinePicker;
class StageLookCards;
class StageNotice;

class StageLookPanel : public QScrollArea {
    Q_OBJECT
public:
    StageLookPanel(AppModel &store, const Clip &clip, StageDraftBinding *draft, QWidget *parent = nullptr);

    // The clip as the store holds it now (after a render, say): every section follows.
    void setClip(const Clip &clip);

    StageHeadlinePicker *headline() const { return m_headline; }
    StageFormatCards *formats() const { return m_formats; }
    StageLookCards *looks() const { return m_looks; }
    // The lapsed-format notice; hidden when the clip's format is still possible.
    StageNotice *notice() const { return m_notice; }
    // The three sections' titles, as shown.
    QList<QLabel *> sectionTitles() const { return m_titles; }

private:
    QWidget *section(const QString &title, const QString &note, QWidget *content);
    void refreshNotice();

    AppModel &m_store;
    Clip m_clip;
    StageHeadlinePicker *m_headline;
    StageFormatCards *m_formats;
    StageLookCards *m_looks;
    StageNotice *m_notice;
    QList<QLabel *> m_titles;
};

} // namespace tavo
