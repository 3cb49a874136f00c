// What the main area shows for the library and for one video: the library, or, when a video is chosen and
// still exists, that video's page under a back bar ("All videos", Ctrl+[) that returns to the library.
#pragma once

#include <QWidget>

#include <optional>

class QAbstractButton;

namespace tavo {

class AppModel;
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
    QWidget *buildLibrary();
    QWidget *buildVideoPage(const QString &videoId);

    AppModel &m_store;
    QWidget *m_page = nullptr;
    bool m_built = false;
    std::optional<QString> m_shown;
    QAbstractButton *m_back = nullptr;
    PasteLinkBar *m_pasteBar = nullptr;
};

} // namespace tavo
