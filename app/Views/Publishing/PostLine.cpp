/*
 * Draws one published post as a row, together with the thumbnail, platform tile and sparkline it
 * is built from. The `of` functions flatten two kinds of record into one `Post`, `setPost` drops
 * an unchanged one, and `refresh` pushes the rest into child widgets that are made once and then
 * only updated or hidden. Thumbnails go through a process-wide cache that answers at once for a
 * known address and otherwise when its download ends, so a thumbnail checks on arrival that it
 * still wants that address.
 */
#include "PostLine.h"

#include "Common/LocaleFormat.h"
#include "Common/WebLink.h"
#include "Net/BoundedDownload.h"
#include "Net/BoundedNetwork.h"
#include "PublishTexts.h"
#include "Views/Icons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/RelativeClock.h"
#include "Views/Kit/Sparkline.h"
#include "Views/Kit/Tag.h"

#include <QCache>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tavo {

namespace {

// The thumbnails of the run: one download per address, shared by every thumbnail of it that waits, and the
// picture kept, at the size a thumbnail draws, in a cache of bounded size. A failed download is kept as an
// empty picture (of almost no cost), so it is not asked for again while it stays in the cache. A download
// larger than any thumbnail needs is abandoned as failed.
class ThumbCache : public QObject {
public:
    // Made on first use and owned by the application object, so the cache and its network are
    // destroyed with the application and not during static destruction.
    static ThumbCache &shared()
    {
        static auto *cache = new ThumbCache(QCoreApplication::instance());
        return *cache;
    }

    // Calls `done` with the picture of `url` (null when it could not be read), at once when it is known.
    void request(const QString &url, QObject *receiver, std::function<void(const QImage &)> done)
    {
        // The pointer belongs to the cache, and a later insert may evict it, so it is used only
        // for this immediate call. A failed download is found here too, as a non-null pointer to a
        // null image.
        if (const QImage *known = m_images.object(url)) {
            done(*known);
            return;
        }
        // The receiver is held weakly, so a widget may be destroyed while its download runs.
        m_waiting[url].append({QPointer<QObject>(receiver), std::move(done)});
        // The caller joins the list before its size is checked: the first entry starts the
        // download, and a second or later one just waits for it.
        if (m_waiting[url].size() > 1)
            return;
        auto *download = new BoundedDownload(m_network, QUrl(url), PostThumb::kMostDownloadBytes, this);
        // The download is still emitting its signal here, so it is deleted later rather than on
        // the spot. A missing body is read as empty bytes, which takes failures down the same path
        // as pictures.
        connect(download, &BoundedDownload::finished, this, [this, download, url] {
            download->deleteLater();
            const QImage image =
                BoundedDownload::picture(download->body().value_or(QByteArray()), PostThumb::kKeptSize);
            // The cost is in kilobytes, to match the cache's limit. A picture of 102 by 180 at
            // four bytes a pixel takes 73440 bytes and costs 71, so about 115 of them fit. The
            // minimum of 1 keeps null pictures from being free, so they too are evicted in time.
            // The callbacks below get the local image, because the cache may delete its own copy.
            m_images.insert(url, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
            // The list is taken out before anyone is called, so a callback that makes a new
            // request for this address cannot change the list being walked.
            const auto waiting = m_waiting.take(url);
            for (const auto &[who, done] : waiting) {
                if (who)
                    done(image);
            }
        });
    }

private:
    using QObject::QObject;

    BoundedNetwork m_network{this};
    QCache<QString, QImage> m_images{PostThumb::kCacheKilobytes};
    // An address has an entry only while its download runs.
    QHash<QString, QList<std::pair<QPointer<QObject>, std::function<void(const QImage &)>>>> m_waiting;
};

QPainterPath rounded(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

PostThumb::PostThumb(const std::optional<QString> &url, QWidget *parent) : QWidget(parent)
{
    setFixedSize(34, 60);
    setAccessibleName(QString()); // decorative
    // No address equals this marker, so the first `setUrl` always takes its full path, even for an
    // absent address.
    m_url = QStringLiteral("\x01");
    setUrl(url);
}

// An absent address and an empty one are treated alike. The old picture is dropped at once, so a
// reused thumbnail doesn't show the previous post's picture while the new one loads.
void PostThumb::setUrl(const std::optional<QString> &url)
{
    const QString address = url.value_or(QString());
    if (address == m_url)
        return;
    m_url = address;
    m_image = QImage();
    m_loadable = WebLink::isWebLink(address);
    // Set before the request, because a cached picture calls back inside `request` and clears the
    // flag there.
    m_loading = m_loadable;
    update();
    if (!m_loadable)
        return;
    QPointer<PostThumb> self(this);
    ThumbCache::shared().request(address, this, [self, address](const QImage &image) {
        // The address may have changed since the request. If A was asked for and then B, A's
        // picture arrives while `m_url` is B and is ignored. A failure also ends the loading, with
        // a null image.
        if (self && self->m_url == address) {
            self->m_image = image;
            self->m_loading = false;
            self->update();
        }
    });
}

// Has three looks: the symbol without a web address, the bare fill while loading or after a
// failure, and otherwise the picture over the fill.
void PostThumb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    const QPainterPath clip = rounded(frame, 10);
    painter.fillPath(clip, Palette::fillStrong.resolved(this));
    if (!m_loadable) {
        Icons::paint(painter, QRectF(frame.center() - QPointF(6, 6), QSizeF(12, 12)), u"play.rectangle",
                     Palette::tertiary(this));
        return;
    }
    if (m_image.isNull())
        return;
    // Fills the frame, keeping the picture's shape; the overflow is clipped.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    // Centres the enlarged picture on the frame. A square one grows to 60 by 60 and starts at 17 -
    // 30 = -13, so 13 points are cut from each side.
    const QRectF target(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.setClipPath(clip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

// The symbol and name are looked up once; a tile has no setter and stays with its platform.
PlatformTile::PlatformTile(const QString &platform, QWidget *parent)
    : QWidget(parent), m_symbol(PublishTexts::Watched::platformSymbol(platform))
{
    setFixedSize(30, 30);
    setAccessibleName(PublishTexts::Watched::platformName(platform));
}

void PlatformTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded(QRectF(rect()), 8), Palette::withOpacity(Palette::mark.resolved(this), 0.12));
    Icons::paint(painter, QRectF(7.5, 7.5, 15, 15), m_symbol, Palette::markText.resolved(this),
                 QFont::Medium);
}

GrowthSparkline::GrowthSparkline(const QList<CurvePoint> &points, bool highlight, QWidget *parent)
    : QWidget(parent), m_points(points), m_highlight(highlight)
{
    setAccessibleName(QStringLiteral("Views over time"));
}

void GrowthSparkline::setPoints(const QList<CurvePoint> &points, bool highlight)
{
    if (points == m_points && highlight == m_highlight)
        return;
    m_points = points;
    m_highlight = highlight;
    update();
}

// The points are fitted to the current size on each paint, so a resize needs no extra work.
void GrowthSparkline::paintEvent(QPaintEvent *)
{
    paintSparkline(this, PublishTexts::growthPoints(m_points, QSizeF(size())),
                   m_highlight ? Palette::mark.resolved(this) : Palette::secondary(this));
}

PostLine::Post PostLine::of(const WatchedPost &post, const QString &platform)
{
    // The values are matched to the fields by position, so this order must follow `Post`. Swapping
    // two counts of the same type, such as the 24-hour and 7-day views, would still compile.
    return {post.title, post.thumbnail, post.url,     platform,   post.postedAt, post.durationS,
            post.views, post.views24H,  post.views7D, post.curve, post.multiple, post.outlier};
}

// An own clip brings no thumbnail and no multiple, so its row draws the placeholder symbol and
// hides both forms of the multiple.
PostLine::Post PostLine::of(const OwnClip &clip)
{
    return {clip.title,    std::nullopt,  clip.url.value_or(QString()),
            clip.platform, clip.postedAt, clip.durationS,
            clip.views,    clip.views24H, clip.views7D,
            clip.curve,    std::nullopt,  false};
}

PostLine::PostLine(const Post &post, std::function<void(const QUrl &)> open, QWidget *parent)
    : QWidget(parent), m_post(post), m_openAddress(std::move(open))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_thumb = new PostThumb(post.thumbnail, this);
    row->addWidget(m_thumb, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new ClampedLabel(QString(), Font::bodyText(), Foreground::Primary, 2, this);
    m_meta = new ThemedLabel(QString(), Font::withTabularDigits(Font::meta()), Foreground::Secondary, this);
    texts->addWidget(m_title);
    texts->addWidget(m_meta);
    row->addLayout(texts, 1);
    row->addSpacing(8);

    m_sparkline = new GrowthSparkline(post.curve, post.outlier, this);
    m_sparkline->setFixedSize(64, 20);
    m_sparkline->setToolTip(QStringLiteral("Views since it was posted"));
    row->addWidget(m_sparkline, 0, Qt::AlignVCenter);

    auto *numbers = new QVBoxLayout;
    numbers->setSpacing(2);
    m_views =
        new ThemedLabel(QString(), Font::withTabularDigits(Font::rowTitle()), Foreground::Primary, this);
    m_views->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The multiple has two widgets in the same column, a tag and a plain label; `refresh` shows at
    // most one of them.
    m_multipleTag = new Tag(QString(), Foreground(Palette::markText), this);
    m_multiple =
        new ThemedLabel(QString(), Font::withTabularDigits(Font::meta()), Foreground::Tertiary, this);
    m_multiple->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    numbers->addWidget(m_views, 0, Qt::AlignRight);
    numbers->addWidget(m_multipleTag, 0, Qt::AlignRight);
    numbers->addWidget(m_multiple, 0, Qt::AlignRight);
    auto *numbersBox = new QWidget(this);
    // Setting the layout moves the three number labels from the row into this box, whose minimum
    // width lines the numbers up across rows while their text fits.
    numbersBox->setLayout(numbers);
    numbers->setContentsMargins(0, 0, 0, 0);
    numbersBox->setMinimumWidth(86);
    row->addWidget(numbersBox, 0, Qt::AlignVCenter);

    m_open = new QToolButton(this);
    m_open->setAutoRaise(true);
    m_open->setIcon(Icons::icon(u"arrow.up.right", Foreground::Secondary));
    m_open->setIconSize(QSize(12, 12));
    connect(m_open, &QToolButton::clicked, this, [this] {
        // The address is read at the click, so the button follows later `setPost` calls. An empty
        // opener is allowed and makes the click do nothing.
        if (m_openAddress && WebLink::isWebLink(m_post.url))
            m_openAddress(QUrl(m_post.url));
    });
    row->addWidget(m_open, 0, Qt::AlignVCenter);
    refresh();
    // The closure reads `m_post` each time it runs, so it needs no new registration when the post
    // changes.
    RelativeClock::keep(m_meta, [this] {
        return PublishTexts::Watched::postMeta(m_post.postedAt, m_post.durationS, m_post.views24H,
                                               m_post.views7D);
    });
}

void PostLine::setPost(const Post &post)
{
    if (post == m_post)
        return;
    m_post = post;
    refresh();
}

void PostLine::refresh()
{
    const Post &p = m_post;
    m_thumb->setUrl(p.thumbnail);
    const QString title = p.title.isEmpty() ? QStringLiteral("Untitled post") : p.title;
    if (m_title->text() != title)
        m_title->setText(title);
    m_meta->setText(PublishTexts::Watched::postMeta(p.postedAt, p.durationS, p.views24H, p.views7D));
    m_sparkline->setPoints(p.curve, p.outlier);
    // A line needs two points; a shorter curve hides the sparkline.
    m_sparkline->setVisible(p.curve.size() >= 2);
    // The dash stands for an unknown count. Zero is a known count and is written as a number.
    m_views->setText(p.views ? Count::compact(p.views) + QStringLiteral(" views") : QStringLiteral("–"));
    const QString multiple = p.multiple ? PublishTexts::Watched::multipleText(*p.multiple) : QString();
    m_multipleTag->setText(multiple);
    m_multiple->setText(multiple);
    // With a multiple of 2.0 an outlier shows the tag and another post the plain label. Without a
    // multiple both stay hidden, whatever the outlier flag says.
    m_multipleTag->setVisible(p.multiple && p.outlier);
    m_multiple->setVisible(p.multiple && !p.outlier);
    const QString name = PublishTexts::Watched::platformName(p.platform);
    m_open->setToolTip(QStringLiteral("Open on ") + name);
    m_open->setAccessibleName(QStringLiteral("Open on ") + name);
    m_open->setVisible(!p.url.isEmpty() && WebLink::isWebLink(p.url));
}

QString PostLine::titleText() const
{
    return m_title->text();
}

QString PostLine::metaText() const
{
    return m_meta->text();
}

QString PostLine::viewsText() const
{
    return m_views->text();
}

// Asks `isHidden`, which reports the widget's own flag, rather than `isVisible`, which is false
// for everything until the window shows.
QString PostLine::multipleText() const
{
    return m_multipleTag->isHidden() ? (m_multiple->isHidden() ? QString() : m_multiple->text())
                                     : m_multipleTag->text();
}

bool PostLine::multipleIsTag() const
{
    return !m_multipleTag->isHidden();
}

} // namespace tavo
