// What the main area shows for the library and for one video: the library, or, when a video is chosen and
// still exists, that video's page under a back bar ("All videos", Ctrl+[) that returns to the library.
// Both stay built while the other shows (the video's page until another video is chosen or the video goes):
// going back and forth shows them as they were left, what was typed, scrolled to or selected in them, and
// costs no rebuilding of a page of many rows and cards.
#pragma once

#include <QWidget>

#include <optional>

class QAbstractButton;

namespace tavo {

class AppModel;
class LibraryView;
class PasteLinkBar;

class VideosPlace : public QWidget {
    Q_OBJECT
public:
    explicit VideosPlace(AppModel &store, QWidget *parent = nullptr);

    // The video whose page shows now; none while the library shows.
    std::optional<QString> shownVideo() const { return m_shown; }
    // The identifier the store points at: the stage's video, else the selected video, else none.
    static std::optional<QString> chosenVideo(const AppModel &store);
    QAbstractButton *backButton() const { return m_back; }
    PasteLinkBar *pasteLinkBar() const { return m_pasteBar; }
    // "All videos": back to the library, clearing the stage's clip and video.
    void back();

private:
    void refresh();
    QWidget *buildVideoPage(const QString &videoId);

    AppModel &m_store;
    QWidget *m_page = nullptr;
    bool m_built = false;
    std::optional<QString> m_shown;
    // The pages kept: the library once it has shown, and the page of the last video shown.
    LibraryView *m_library = nullptr;
    QWidget *m_videoPage = nullptr;
    QString m_videoPageId;
    QAbstractButton *m_videoBack = nullptr;
    // What shows now: the video page's back button, the library's bar.
    QAbstractButton *m_back = nullptr;
    PasteLinkBar *m_pasteBar = nullptr;
};

} // namespace tavo
