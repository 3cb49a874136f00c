// The client's strategy: what the clips should be about (the brief and the topics), how many and how long,
// whom they are for (the audience), and the strategy half of "More options", in one scrolling column. Every
// edit goes into the client editor's copy at once; the client editor saves it.
#pragma once

#include <QScrollArea>
#include <QWidget>

class QLineEdit;

namespace tavo {

class AppModel;
class BriefEditor;
class ChipInput;
class ClientCopy;
class MoreOptions;

// Niche, who, places and languages of the client's audience. The first edit of any of them gives the client
// an audience, which it keeps even when every field is emptied again.
class AudienceFields : public QWidget {
    Q_OBJECT
public:
    explicit AudienceFields(ClientCopy &copy, QWidget *parent = nullptr);

    QLineEdit *nicheField() const { return m_niche; }
    QLineEdit *whoField() const { return m_who; }
    ChipInput *placesInput() const { return m_places; }
    ChipInput *languagesInput() const { return m_languages; }

private:
    void refresh();

    ClientCopy &m_copy;
    QLineEdit *m_niche;
    QLineEdit *m_who;
    ChipInput *m_places;
    ChipInput *m_languages;
};

class StrategyPane : public QScrollArea {
    Q_OBJECT
public:
    StrategyPane(AppModel &store, ClientCopy &copy, QWidget *parent = nullptr);

    BriefEditor *briefEditor() const { return m_brief; }
    AudienceFields *audienceFields() const { return m_audience; }
    MoreOptions *moreOptions() const { return m_more; }

private:
    BriefEditor *m_brief;
    AudienceFields *m_audience;
    MoreOptions *m_more;
};

} // namespace tavo
