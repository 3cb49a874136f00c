// A 16:9 picture of a source video: its remote thumbnail when it has a valid address, else its local poster,
// else a symbol for its kind of source, on a light backdrop with rounded corners.
#pragma once

#include "Records/Video.h"

#include <QUrl>
#include <QWidget>

#include <optional>

namespace tavo {

class RemotePicture;

class VideoThumb : public QWidget {
    Q_OBJECT
public:
    VideoThumb(const Video &video, const std::optional<QString> &poster, qreal cornerRadius,
               QWidget *parent = nullptr);
    ~VideoThumb() override;

    void setVideo(const Video &video, const std::optional<QString> &poster);

    enum class Shown { Nothing, Remote, Poster, Symbol };
    // What the thumbnail shows now (`Nothing` while a remote picture loads or after it failed).
    Shown shown() const;
    // The symbol shown without a picture: "film" for a local file, "play.rectangle" otherwise.
    static QString symbolFor(const Video &video);
    // The remote address when the video's thumbnail forms a valid one.
    static std::optional<QUrl> remoteAddress(const Video &video);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // A remote picture arrived (or failed to) and is drawn from now on.
    void remoteFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void startRemote();
    QImage remoteImage() const;

    Video m_video;
    std::optional<QString> m_poster;
    // The poster and width last asked to be read off the GUI thread.
    QString m_posterAsked;
    qreal m_radius;
    std::optional<QUrl> m_remote;
    RemotePicture *m_picture;
};

} // namespace tavo
