// The small views the watching section builds its cards from: `PostLine`, one published post with its
// thumbnail, age, length, counts, how it compares with the account's usual and its growth; `PostThumb`, the
// post's vertical thumbnail; `PlatformTile`, the square symbol of a platform; `GrowthSparkline`, a post's
// views against its age. They show public numbers the engine collects and open addresses in the browser.
#pragma once

#include "Records/Records.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QToolButton;

namespace tavo {

class ClampedLabel;
class Tag;
class ThemedLabel;

// A post's thumbnail, 34 by 60, loaded from a web address: every thumbnail of the same address shares one
// download and its picture, kept at the size it is drawn in a cache of the run with a bounded size.
class PostThumb : public QWidget {
    Q_OBJECT
public:
    // A download larger than this is abandoned: no thumbnail needs it.
    static constexpr qint64 kMostDownloadBytes = 2 * 1024 * 1024;
    // The largest picture kept: the frame at three device pixels per point.
    static constexpr QSize kKeptSize{3 * 34, 3 * 60};
    // The kept pictures of the run, in kilobytes.
    static constexpr int kCacheKilobytes = 8 * 1024;

    explicit PostThumb(const std::optional<QString> &url, QWidget *parent = nullptr);
    void setUrl(const std::optional<QString> &url);
    // Whether a picture is shown (loaded), or the placeholder symbol (no web address).
    bool hasImage() const { return !m_image.isNull(); }
    const QImage &image() const { return m_image; }
    bool showsSymbol() const { return !m_loadable; }
    // Whether the picture is still on its way (false once it arrived or failed).
    bool isLoading() const { return m_loading; }

    QSize sizeHint() const override { return {34, 60}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_url;
    bool m_loadable = false;
    bool m_loading = false;
    QImage m_image;
};

class PlatformTile : public QWidget {
    Q_OBJECT
public:
    explicit PlatformTile(const QString &platform, QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

class GrowthSparkline : public QWidget {
    Q_OBJECT
public:
    GrowthSparkline(const QList<CurvePoint> &points, bool highlight, QWidget *parent = nullptr);
    void setPoints(const QList<CurvePoint> &points, bool highlight);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<CurvePoint> m_points;
    bool m_highlight;
};

class PostLine : public QWidget {
    Q_OBJECT
public:
    struct Post {
        QString title;
        std::optional<QString> thumbnail;
        QString url;
        QString platform;
        std::optional<QString> postedAt;
        std::optional<double> durationS;
        std::optional<qint64> views;
        std::optional<qint64> views24H;
        std::optional<qint64> views7D;
        QList<CurvePoint> curve;
        std::optional<double> multiple;
        bool outlier = false;
        bool operator==(const Post &) const = default;
    };
    static Post of(const WatchedPost &post, const QString &platform);
    static Post of(const OwnClip &clip);

    // `open` opens an address in the browser (the store's `openInBrowser`).
    PostLine(const Post &post, std::function<void(const QUrl &)> open, QWidget *parent = nullptr);
    void setPost(const Post &post);

    QString titleText() const;
    QString metaText() const;
    QString viewsText() const;
    // "2.0× usual", as a tag for an outlier or as plain text; empty without a multiple.
    QString multipleText() const;
    bool multipleIsTag() const;
    GrowthSparkline *sparkline() const { return m_sparkline; }
    QToolButton *openButton() const { return m_open; }
    PostThumb *thumb() const { return m_thumb; }

private:
    void refresh();

    Post m_post;
    std::function<void(const QUrl &)> m_openAddress;
    PostThumb *m_thumb;
    ClampedLabel *m_title;
    ThemedLabel *m_meta;
    GrowthSparkline *m_sparkline;
    ThemedLabel *m_views;
    Tag *m_multipleTag;
    ThemedLabel *m_multiple;
    QToolButton *m_open;
};

} // namespace tavo
