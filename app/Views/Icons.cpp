/*
 * Turns symbol names into tinted pictures. A name is either drawn in code on a 24-unit grid or
 * looked up in the icon theme; both ways end in renderSymbol(), which makes an opaque silhouette
 * first and colours it last. Icons::pixmap() puts a cache in front of that, and Icons::paint(),
 * the icon engine and SymbolView all draw through it. Tray icons call renderSymbol() directly
 * because they need a rim around the shape. The theme fallback must be installed before the first
 * theme lookup, so both entry points to rendering do that first.
 */
#include "Icons.h"

#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSet>
#include <QStandardPaths>
#include <QtMath>

#include <climits>
#include <functional>
#include <mutex>

Q_LOGGING_CATEGORY(lcIcons, "tavo.icons")

namespace tavo {

namespace {

// Symbols whose silhouettes are simple enough to draw crisply at any size, or that no theme draws well.
const QSet<QString> &drawnSymbols()
{
    // Built on first use and kept. renderSymbol() asks this set first, so a name listed here never
    // reaches the theme. Each name also needs its branch in drawCodeSymbol(): without one the
    // symbol counts as known but comes out blank.
    static const QSet<QString> set{
        QStringLiteral("xmark"),
        QStringLiteral("xmark.circle.fill"),
        QStringLiteral("checkmark"),
        QStringLiteral("checkmark.circle.fill"),
        QStringLiteral("plus"),
        QStringLiteral("minus"),
        QStringLiteral("chevron.right"),
        QStringLiteral("chevron.left"),
        QStringLiteral("chevron.up.chevron.down"),
        QStringLiteral("arrowtriangle.right.fill"),
        QStringLiteral("arrow.up.right"),
        QStringLiteral("play.fill"),
        QStringLiteral("pause.fill"),
        QStringLiteral("stop.fill"),
        QStringLiteral("square.fill"),
        QStringLiteral("circle"),
        QStringLiteral("circle.dotted"),
        QStringLiteral("sparkles"),
        QStringLiteral("sparkle"),
        QStringLiteral("ellipsis"),
        QStringLiteral("ellipsis.circle"),
        QStringLiteral("return"),
        QStringLiteral("star"),
        QStringLiteral("star.fill"),
        QStringLiteral("star.slash"),
        QStringLiteral("exclamationmark.triangle"),
        QStringLiteral("exclamationmark.triangle.fill"),
        QStringLiteral("exclamationmark.circle"),
        QStringLiteral("exclamationmark.circle.fill"),
        QStringLiteral("play.rectangle"),
        QStringLiteral("play.rectangle.fill"),
        QStringLiteral("rectangle.on.rectangle"),
        QStringLiteral("rectangle.portrait.on.rectangle.portrait"),
        QStringLiteral("doc.text"),
        QStringLiteral("flask"),
        QStringLiteral("person.fill"),
        QStringLiteral("person.2"),
        QStringLiteral("person.2.fill"),
        QStringLiteral("arrow.up"),
        QStringLiteral("arrow.up.circle"),
        QStringLiteral("arrow.up.circle.fill"),
        QStringLiteral("arrow.down.circle"),
        QStringLiteral("arrow.down.circle.fill"),
        QStringLiteral("list.bullet"),
        QStringLiteral("square.grid.2x2"),
        QStringLiteral("arrow.up.left.and.arrow.down.right"),
        QStringLiteral("arrow.down.right.and.arrow.up.left"),
        QStringLiteral("play.circle"),
        QStringLiteral("pause.circle"),
        QStringLiteral("pause.circle.fill"),
    };
    return set;
}

// Symbol name -> freedesktop icon name. Standard names come first where one fits, so a desktop theme can
// draw them; the rest are names Breeze, the fallback theme, provides.
const QHash<QString, QString> &themeNames()
{
    // Several symbols may share one theme icon: "scissors" and "scissors.badge.ellipsis" both use
    // edit-cut, and the second gets its badge in code. A name should stand either here or in
    // drawnSymbols(), since knownSymbols() joins the two lists without removing duplicates.
    static const QHash<QString, QString> table{
        {QStringLiteral("antenna.radiowaves.left.and.right.slash"),
         QStringLiteral("network-wireless-disconnected")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("arrow.left.to.line"), QStringLiteral("go-first")},
        {QStringLiteral("arrow.right.to.line"), QStringLiteral("go-last")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("view-refresh")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("edit-undo")},
        {QStringLiteral("arrow.uturn.forward"), QStringLiteral("edit-redo")},
        {QStringLiteral("bell"), QStringLiteral("notifications")},
        {QStringLiteral("binoculars"), QStringLiteral("edit-find")},
        {QStringLiteral("bolt.horizontal.circle"), QStringLiteral("network-connect")},
        {QStringLiteral("book.closed"), QStringLiteral("accessories-dictionary-symbolic")},
        {QStringLiteral("books.vertical"), QStringLiteral("documentation")},
        {QStringLiteral("bubble.left.and.text.bubble.right"), QStringLiteral("view-conversation-balloon")},
        {QStringLiteral("calendar"), QStringLiteral("view-calendar")},
        {QStringLiteral("calendar.badge.plus"), QStringLiteral("view-calendar")},
        {QStringLiteral("camera"), QStringLiteral("camera-photo-symbolic")},
        {QStringLiteral("captions.bubble"), QStringLiteral("dialog-messages")},
        {QStringLiteral("character.cursor.ibeam"), QStringLiteral("edit-select-text")},
        {QStringLiteral("chart.bar"), QStringLiteral("office-chart-bar")},
        {QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("office-chart-line")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("dialog-ok-apply")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("task-complete")},
        {QStringLiteral("clock"), QStringLiteral("clock")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("document-open-recent-symbolic")},
        {QStringLiteral("creditcard"), QStringLiteral("wallet-open")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("document-preview")},
        {QStringLiteral("film"), QStringLiteral("emblem-videos-symbolic")},
        {QStringLiteral("film.stack"), QStringLiteral("folder-videos-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("gearshape"), QStringLiteral("emblem-system-symbolic")},
        {QStringLiteral("image"), QStringLiteral("emblem-photos-symbolic")},
        {QStringLiteral("info.circle"), QStringLiteral("help-about-symbolic")},
        {QStringLiteral("link"), QStringLiteral("link")},
        {QStringLiteral("minus.circle"), QStringLiteral("list-remove")},
        {QStringLiteral("music.note"), QStringLiteral("emblem-music-symbolic")},
        {QStringLiteral("paintbrush"), QStringLiteral("draw-brush")},
        {QStringLiteral("paperplane"), QStringLiteral("document-send")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("user-identity")},
        {QStringLiteral("photo"), QStringLiteral("emblem-photos-symbolic")},
        {QStringLiteral("photo.badge.plus"), QStringLiteral("insert-image")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("insert-image")},
        {QStringLiteral("pin"), QStringLiteral("window-pin")},
        {QStringLiteral("play.rectangle.on.rectangle"), QStringLiteral("media-playlist-append")},
        {QStringLiteral("play.square.stack"), QStringLiteral("view-media-playlist")},
        {QStringLiteral("plus.rectangle.on.rectangle"), QStringLiteral("window-new")},
        {QStringLiteral("rectangle.stack.badge.play"), QStringLiteral("view-media-playlist")},
        {QStringLiteral("scissors"), QStringLiteral("edit-cut")},
        {QStringLiteral("scissors.badge.ellipsis"), QStringLiteral("edit-cut")},
        {QStringLiteral("scope"), QStringLiteral("crosshairs")},
        {QStringLiteral("sidebar.right"), QStringLiteral("view-right-new")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("configure")},
        {QStringLiteral("speedometer"), QStringLiteral("speedometer")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("document-import")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-share")},
        {QStringLiteral("square.and.arrow.up.on.square"), QStringLiteral("document-export")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("document-edit")},
        {QStringLiteral("text.bubble"), QStringLiteral("dialog-messages")},
        {QStringLiteral("text.bubble.fill"), QStringLiteral("dialog-messages")},
        {QStringLiteral("text.word.spacing"), QStringLiteral("format-text-direction-ltr")},
        {QStringLiteral("textformat"), QStringLiteral("format-text-capitalize")},
        {QStringLiteral("textformat.size"), QStringLiteral("format-font-size-more")},
        {QStringLiteral("timer"), QStringLiteral("chronometer")},
        {QStringLiteral("trash"), QStringLiteral("edit-delete")},
        {QStringLiteral("wand.and.sparkles"), QStringLiteral("tools-wizard")},
        {QStringLiteral("timelapse"), QStringLiteral("chronometer")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("tools-wizard")},
    };
    return table;
}

// ---- symbols drawn in code, on a 24 x 24 grid ----

QPainterPath starPath(QPointF centre, qreal outer, qreal inner)
{
    QPainterPath path;
    // Ten corners, 36 degrees apart, alternate between the outer and the inner radius. The y axis
    // points down, so -90 degrees is straight up: with centre (12, 12.8) and outer radius 10 the
    // first tip lies at (12, 2.8).
    for (int i = 0; i < 10; ++i) {
        const qreal angle = qDegreesToRadians(-90.0 + i * 36.0);
        const qreal radius = i % 2 == 0 ? outer : inner;
        const QPointF point(centre.x() + radius * qCos(angle), centre.y() + radius * qSin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// A four-pointed sparkle: concave sides bowing towards the centre.
QPainterPath sparklePath(QPointF c, qreal r)
{
    QPainterPath path;
    // The centre is the control point of all four curves, which pulls each side inwards. For
    // centre (12, 12) and radius 10, the side from (12, 2) to (22, 12) passes through (14.5, 9.5)
    // at its middle.
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c, QPointF(c.x() + r, c.y()));
    path.quadTo(c, QPointF(c.x(), c.y() + r));
    path.quadTo(c, QPointF(c.x() - r, c.y()));
    path.quadTo(c, QPointF(c.x(), c.y() - r));
    path.closeSubpath();
    return path;
}

void drawDots(QPainter &p, const QList<QPointF> &centres, qreal radius)
{
    // The dots take the brush the caller has set, and the pen stays off afterwards.
    p.setPen(Qt::NoPen);
    for (const QPointF &c : centres)
        p.drawEllipse(c, radius, radius);
}

// The "badge.ellipsis" of a symbol: a pill in the lower trailing corner with three dots knocked out of it,
// set off from the symbol by a cleared margin. Drawn opaque on the 24-unit grid.
void drawEllipsisBadge(QPainter &p)
{
    // Saving the state keeps the clearing mode and the missing pen from leaking into what the
    // caller draws next.
    p.save();
    p.setPen(Qt::NoPen);
    // The pill reaches the right and lower edges of the grid: 11 + 13 and 16.25 + 7.75 are both
    // 24.
    const QRectF pill(11, 16.25, 13, 7.75);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setBrush(Qt::black);
    // The cleared shape is 1.5 units larger on each side, and its corner radius grows by the same
    // 1.5, from 3.9 to 5.4, so the gap keeps an even width around the corners.
    p.drawRoundedRect(pill.adjusted(-1.5, -1.5, 1.5, 1.5), 5.4, 5.4);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawRoundedRect(pill, 3.9, 3.9);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // The dots sit 3.3 units apart around 17.5, the pill's horizontal middle. Clearing mode makes
    // them holes, so whatever is behind the icon shows through.
    for (const qreal x : {14.2, 17.5, 20.8})
        p.drawEllipse(QPointF(x, pill.center().y()), 1.25, 1.25);
    p.restore();
}

// Symbols drawn from the theme with a badge of their own added in code.
bool hasEllipsisBadge(QStringView symbol)
{
    // The leading dot is part of the test: only names with a whole ".badge.ellipsis" ending match,
    // so "ellipsis" itself does not.
    return symbol.endsWith(u".badge.ellipsis");
}

// Expects a painter already scaled so that the grid's 24 units span the icon, on a transparent
// image of its own. Several branches erase with CompositionMode_Clear, which on a shared surface
// would also wipe out what lies beneath. A name without a branch draws nothing.
void drawCodeSymbol(QPainter &p, const QString &symbol, const QColor &color, qreal stroke)
{
    // Every branch starts from this state: a round pen and no brush. Filled shapes must set the
    // brush themselves.
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    // Fills `shape`, then clears what `draw` paints inside it, so the background shows through the mark.
    auto knockout = [&](const QPainterPath &shape, const std::function<void()> &draw) {
        // The outline is stroked as well as filled, so the shape grows by half a stroke: the disc
        // of radius 10 reaches 10.9 at the regular stroke of 1.8 and still fits the grid.
        p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(color);
        p.drawPath(shape);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // In clearing mode only the area covered counts, so black is as good as any opaque colour
        // here.
        p.setPen(QPen(Qt::black, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        draw();
        // Puts back normal drawing, the first pen and no brush, so a branch can go on after a
        // knockout as if it had just begun.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    };
    QPainterPath disc;
    disc.addEllipse(QPointF(12, 12), 10, 10);
    auto punch = [&](const std::function<void()> &draw) { knockout(disc, draw); };
    // Draws the stem with the current pen and the dot as a filled circle of 0.65 strokes, about
    // 1.17 units at the regular weight. It is used both directly and inside a knockout, so it
    // looks at the composition mode to pick its brush.
    auto exclamation = [&](qreal top, qreal bottom, qreal dotY) {
        p.drawLine(QPointF(12, top), QPointF(12, bottom));
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(p.compositionMode() == QPainter::CompositionMode_Clear ? QBrush(Qt::black)
                                                                          : QBrush(color));
        p.drawEllipse(QPointF(12, dotY), stroke * 0.65, stroke * 0.65);
        p.restore();
    };
    // Serves the play triangles in both forms: painted in the hollow frame and circle, and cut out
    // of the solid frame. The pen is off, so the triangle keeps its exact corners.
    auto filledPolygon = [&](const QPolygonF &polygon) {
        p.save();
        p.setBrush(p.compositionMode() == QPainter::CompositionMode_Clear ? QBrush(Qt::black)
                                                                          : QBrush(color));
        p.setPen(Qt::NoPen);
        p.drawPolygon(polygon);
        p.restore();
    };
    auto person = [&](QPointF head, qreal headRadius, qreal left, qreal right, qreal shoulders, qreal bottom,
                      bool filled) {
        // The shoulders are two mirrored curves meeting at the middle. For left 4.5 and right 19.5
        // the middle is 12, and the inner control points lie 0.3 of the width away, at 7.5 and
        // 16.5.
        QPainterPath body;
        const qreal middle = (left + right) / 2.0;
        body.moveTo(left, bottom);
        body.cubicTo(left, shoulders + 1.5, middle - (right - left) * 0.3, shoulders, middle, shoulders);
        body.cubicTo(middle + (right - left) * 0.3, shoulders, right, shoulders + 1.5, right, bottom);
        if (filled) {
            // Head and body share one path, and a path's default fill rule leaves overlaps empty.
            // The figures therefore keep a gap between them: a head at 7.8 with radius 4 ends at
            // 11.8, above shoulders at 13.8.
            body.closeSubpath();
            body.addEllipse(head, headRadius, headRadius);
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(body);
            p.restore();
        } else {
            // The outlined figure leaves the bottom edge open.
            p.drawPath(body);
            p.drawEllipse(head, headRadius, headRadius);
        }
    };
    auto arrowInCircle = [&](bool up) {
        // The two directions mirror each other around y = 12, with the wings 4 units behind the
        // tip: 7.5 and 11.5 for up, 16.5 and 12.5 for down.
        const qreal tip = up ? 7.5 : 16.5, tail = up ? 16.5 : 7.5, wing = up ? 11.5 : 12.5;
        p.drawLine(QPointF(12, tail), QPointF(12, tip));
        p.drawPolyline(QPolygonF{{8, wing}, {12, tip}, {16, wing}});
    };

    if (symbol == u"xmark") {
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    } else if (symbol == u"xmark.circle.fill") {
        punch([&] {
            p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
            p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
        });
    } else if (symbol == u"checkmark") {
        p.drawPolyline(QPolygonF{{4.5, 12.5}, {9.5, 17.5}, {19.5, 6.5}});
    } else if (symbol == u"checkmark.circle.fill") {
        punch([&] { p.drawPolyline(QPolygonF{{7.5, 12.5}, {10.8, 15.8}, {16.5, 8.8}}); });
    } else if (symbol == u"plus") {
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (symbol == u"minus") {
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (symbol == u"chevron.right") {
        p.drawPolyline(QPolygonF{{9, 5}, {16, 12}, {9, 19}});
    } else if (symbol == u"chevron.left") {
        p.drawPolyline(QPolygonF{{15, 5}, {8, 12}, {15, 19}});
    } else if (symbol == u"chevron.up.chevron.down") {
        p.drawPolyline(QPolygonF{{8, 9}, {12, 5}, {16, 9}});
        p.drawPolyline(QPolygonF{{8, 15}, {12, 19}, {16, 15}});
    } else if (symbol == u"arrowtriangle.right.fill") {
        // The pen stays on, so its round joins soften the triangle's corners.
        p.setBrush(color);
        p.drawPolygon(QPolygonF{{7, 5}, {19, 12}, {7, 19}});
    } else if (symbol == u"arrow.up.right") {
        p.drawLine(QPointF(6.5, 17.5), QPointF(17.5, 6.5));
        p.drawPolyline(QPolygonF{{8.5, 6.5}, {17.5, 6.5}, {17.5, 15.5}});
    } else if (symbol == u"play.fill") {
        p.setBrush(color);
        p.drawPolygon(QPolygonF{{7, 4.5}, {19.5, 12}, {7, 19.5}});
    } else if (symbol == u"pause.fill") {
        // Without a pen the bars keep their exact size: 6 to 10.5 and 13.5 to 18, the same
        // distance from the middle on both sides.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(6, 4, 4.5, 16), 1.2, 1.2);
        p.drawRoundedRect(QRectF(13.5, 4, 4.5, 16), 1.2, 1.2);
    } else if (symbol == u"stop.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(5, 5, 14, 14), 2.5, 2.5);
    } else if (symbol == u"square.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 3.5, 3.5);
    } else if (symbol == u"circle") {
        p.drawEllipse(QPointF(12, 12), 9, 9);
    } else if (symbol == u"circle.dotted") {
        QList<QPointF> dots;
        // Twelve dots, one each 30 degrees, on the same radius of 9 that the plain circle uses.
        for (int i = 0; i < 12; ++i) {
            const qreal angle = qDegreesToRadians(i * 30.0);
            dots.append(QPointF(12 + 9 * qCos(angle), 12 + 9 * qSin(angle)));
        }
        p.setBrush(color);
        drawDots(p, dots, stroke * 0.6);
    } else if (symbol == u"sparkles") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(sparklePath(QPointF(10, 14), 8));
        p.drawPath(sparklePath(QPointF(18.5, 5.5), 3.5));
        p.drawPath(sparklePath(QPointF(19, 17.5), 2.5));
    } else if (symbol == u"sparkle") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(sparklePath(QPointF(12, 12), 10));
    } else if (symbol == u"ellipsis") {
        p.setBrush(color);
        drawDots(p, {{5, 12}, {12, 12}, {19, 12}}, 1.9);
    } else if (symbol == u"ellipsis.circle") {
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.setBrush(color);
        drawDots(p, {{7.8, 12}, {12, 12}, {16.2, 12}}, 1.3);
    } else if (symbol == u"return") {
        p.drawPolyline(QPolygonF{{19, 5}, {19, 14}, {6, 14}});
        p.drawPolyline(QPolygonF{{10, 10}, {6, 14}, {10, 18}});
    } else if (symbol == u"star" || symbol == u"star.fill" || symbol == u"star.slash") {
        // The three stars share one path and differ in the brush and the slash. The centre lies at
        // 12.8 because a star reaches less far down than up: the tip is at 2.8 and the lower
        // points near 20.9, which looks centred on the grid.
        if (symbol == u"star.fill")
            p.setBrush(color);
        p.drawPath(starPath(QPointF(12, 12.8), 10, 4.2));
        if (symbol == u"star.slash")
            p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
    } else if (symbol == u"exclamationmark.triangle" || symbol == u"exclamationmark.triangle.fill") {
        QPainterPath triangle;
        triangle.addPolygon(QPolygonF{{12, 3.5}, {21.5, 20}, {2.5, 20}});
        triangle.closeSubpath();
        // Both variants use the same triangle and the same mark; the filled one cuts the mark out,
        // the other draws it in the pen's colour.
        if (symbol.endsWith(u".fill")) {
            knockout(triangle, [&] { exclamation(9.5, 13.5, 16.8); });
        } else {
            p.drawPath(triangle);
            exclamation(9.5, 13.5, 16.8);
        }
    } else if (symbol == u"exclamationmark.circle") {
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        exclamation(7.5, 12.8, 16.3);
    } else if (symbol == u"exclamationmark.circle.fill") {
        punch([&] { exclamation(7.5, 12.8, 16.3); });
    } else if (symbol == u"play.rectangle") {
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 3, 3);
        filledPolygon({{10, 9}, {15.5, 12}, {10, 15}});
    } else if (symbol == u"play.rectangle.fill") {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(3, 5.5, 18, 13), 3, 3);
        knockout(frame, [&] { filledPolygon({{10, 9}, {15.5, 12}, {10, 15}}); });
    } else if (symbol == u"rectangle.on.rectangle" || symbol == u"rectangle.portrait.on.rectangle.portrait") {
        const bool portrait = symbol.startsWith(u"rectangle.portrait");
        // The back card lies up and to the right of a front card of equal size: the front is moved
        // by 5.5 left and 3.5 down in portrait, and by 4.5 left and 5.5 down in landscape.
        const QRectF back = portrait ? QRectF(9.5, 3, 10.5, 14.5) : QRectF(7.5, 4, 13.5, 10);
        const QRectF front = portrait ? QRectF(4, 6.5, 10.5, 14.5) : QRectF(3, 9.5, 13.5, 10);
        p.drawRoundedRect(back, 2, 2);
        // The front card hides the back one where they overlap.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(front, Qt::black);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawRoundedRect(front, 2, 2);
    } else if (symbol == u"doc.text") {
        // The page outline cuts the upper right corner from (14, 3) to (19, 8); the next line adds
        // the two edges of the fold.
        p.drawPolygon(QPolygonF{{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}});
        p.drawPolyline(QPolygonF{{14, 3}, {14, 8}, {19, 8}});
        p.drawLine(QPointF(9, 12), QPointF(16, 12));
        p.drawLine(QPointF(9, 15), QPointF(16, 15));
        p.drawLine(QPointF(9, 18), QPointF(13.5, 18));
    } else if (symbol == u"flask") {
        QPainterPath body;
        // The body stays open at the neck; the wider line at y = 4 closes it as the rim, and the
        // one at y = 15 is the level of the contents.
        body.moveTo(10, 4);
        body.lineTo(10, 9.5);
        body.lineTo(4.8, 18.3);
        body.quadTo(3.9, 20.5, 6.4, 20.5);
        body.lineTo(17.6, 20.5);
        body.quadTo(20.1, 20.5, 19.2, 18.3);
        body.lineTo(14, 9.5);
        body.lineTo(14, 4);
        p.drawPath(body);
        p.drawLine(QPointF(8.5, 4), QPointF(15.5, 4));
        p.drawLine(QPointF(7.4, 15), QPointF(16.6, 15));
    } else if (symbol == u"person.fill") {
        person(QPointF(12, 7.8), 4, 4.5, 19.5, 13.8, 21, true);
    } else if (symbol == u"person.2" || symbol == u"person.2.fill") {
        const bool filled = symbol.endsWith(u".fill");
        // The person behind has to come first, because the next step erases part of it to make
        // room for the one in front.
        person(QPointF(16.5, 7.5), 3, 12, 22, 12.5, 18.5, filled);
        // The front person hides the one behind where they overlap.
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // The wide pen erases beyond the front figure's edge. At a stroke of 1.8 it is 3.96 wide
        // and clears about 2 units outwards, of which the figure's own outline covers 0.9, so a
        // thin gap remains between the two people.
        p.setPen(QPen(Qt::black, stroke * 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::black);
        QPainterPath front;
        // This shape follows the front figure drawn below, with the same head and the same span
        // from 2 to 16. Moving one means moving the other.
        front.addEllipse(QPointF(9, 8.5), 3.6, 3.6);
        front.moveTo(2, 20.5);
        front.cubicTo(2, 15, 5.5, 14, 9, 14);
        front.cubicTo(12.5, 14, 16, 15, 16, 20.5);
        front.closeSubpath();
        p.drawPath(front);
        p.restore();
        person(QPointF(9, 8.5), 3.6, 2, 16, 14, 20.5, filled);
    } else if (symbol == u"arrow.up") {
        p.drawLine(QPointF(12, 20), QPointF(12, 4.5));
        p.drawPolyline(QPolygonF{{5.5, 11}, {12, 4.5}, {18.5, 11}});
    } else if (symbol == u"arrow.up.circle" || symbol == u"arrow.down.circle") {
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        arrowInCircle(symbol == u"arrow.up.circle");
    } else if (symbol == u"arrow.up.circle.fill" || symbol == u"arrow.down.circle.fill") {
        punch([&] { arrowInCircle(symbol == u"arrow.up.circle.fill"); });
    } else if (symbol == u"list.bullet") {
        for (const qreal y : {6.5, 12.0, 17.5}) {
            p.drawLine(QPointF(9, y), QPointF(20, y));
            // The bullet needs a fill and no pen; restoring brings the pen back for the next row's
            // line.
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(4.8, y), 1.5, 1.5);
            p.restore();
        }
    } else if (symbol == u"square.grid.2x2") {
        // Tiles of 7 units at 4 and 13 leave a gap of 2 between them and a margin of 4 around
        // them.
        for (const QPointF &corner : {QPointF(4, 4), QPointF(13, 4), QPointF(4, 13), QPointF(13, 13)})
            p.drawRoundedRect(QRectF(corner, QSizeF(7, 7)), 1.6, 1.6);
    } else if (symbol == u"arrow.up.left.and.arrow.down.right") {
        p.drawLine(QPointF(4.5, 4.5), QPointF(10, 10));
        // Here the arrowheads sit at the outer ends and point to the corners. In the next branch
        // they sit at the inner ends and point to the middle.
        p.drawPolyline(QPolygonF{{4.5, 10}, {4.5, 4.5}, {10, 4.5}});
        p.drawLine(QPointF(19.5, 19.5), QPointF(14, 14));
        p.drawPolyline(QPolygonF{{19.5, 14}, {19.5, 19.5}, {14, 19.5}});
    } else if (symbol == u"arrow.down.right.and.arrow.up.left") {
        p.drawLine(QPointF(4, 4), QPointF(10, 10));
        p.drawPolyline(QPolygonF{{10, 4.5}, {10, 10}, {4.5, 10}});
        p.drawLine(QPointF(20, 20), QPointF(14, 14));
        p.drawPolyline(QPolygonF{{14, 19.5}, {14, 14}, {19.5, 14}});
    } else if (symbol == u"play.circle") {
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        filledPolygon({{10, 8}, {16.5, 12}, {10, 16}});
    } else if (symbol == u"pause.circle") {
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
        p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
    } else if (symbol == u"pause.circle.fill") {
        punch([&] {
            p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
            p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
        });
    }
}

// Weight 400 gives exactly 1.8 and 700 gives about 2.41. The constant part of 0.55 keeps light
// weights visible: 100 still gives about 1.19, where a plain proportion would give 0.45.
qreal strokeFor(QFont::Weight weight)
{
    // 1.8 units of the 24-unit grid at regular weight; lighter and heavier weights follow the font's steps.
    return 1.8 * (0.55 + 0.45 * qreal(weight) / qreal(QFont::Normal));
}

// Returns an image of exactly `pixels`, with the symbol in the largest centred square. Callers
// check the name first; this function does not report an unknown one.
QImage renderSymbol(const QString &symbol, const QSize &pixels, const QColor &color, QFont::Weight weight)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An empty size makes an image without data, on which a painter cannot start.
    if (pixels.isEmpty())
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 40 x 24 image gets a square of 24 that starts 8 pixels from the left.
    const qreal side = qMin(pixels.width(), pixels.height());
    const QRectF square((pixels.width() - side) / 2.0, (pixels.height() - side) / 2.0, side, side);
    // The shape is drawn opaque and coloured afterwards, so crossing strokes of a translucent colour do not
    // darken where they overlap, and theme pictures become silhouettes.
    if (drawnSymbols().contains(symbol)) {
        p.save();
        // The move comes before the scaling, so the offset counts in pixels and not in grid units.
        // With a side of 48 the factor is 2, and a stroke of 1.8 becomes 3.6 pixels.
        p.translate(square.topLeft());
        p.scale(side / 24.0, side / 24.0);
        drawCodeSymbol(p, symbol, Qt::black, strokeFor(weight));
        p.restore();
    } else {
        // Themes draw each icon for a few fixed sizes; take the design nearest the size wanted and have it
        // rendered at exactly that size, instead of a small picture centred in a large square.
        const QIcon icon = QIcon::fromTheme(themeNames().value(symbol));
        // This stays the answer when the theme icon reports no sizes.
        QSize design = QSize(int(side), int(side));
        int best = INT_MAX;
        for (const QSize &available : icon.availableSizes()) {
            const int distance =
                qAbs(available.width() - int(side)) * 2 - (available.width() >= side ? 1 : 0);
            if (!available.isEmpty() && distance < best) {
                best = distance;
                design = available;
            }
        }
        // The ratio makes up the difference between design and target: a design of 22 for a side
        // of 40 is asked for at about 1.82, which comes to 40 real pixels.
        const QPixmap picture = icon.pixmap(design, side / qreal(design.width()));
        // The source rectangle is the picture's whole pixel size, so a picture that comes back in
        // another size is still fitted to the square.
        p.drawPixmap(square, picture, QRectF(QPointF(0, 0), QSizeF(picture.size())));
        // The badge is added before the colouring step, so it takes the same tint as the theme
        // picture.
        if (hasEllipsisBadge(symbol)) {
            p.save();
            p.translate(square.topLeft());
            p.scale(side / 24.0, side / 24.0);
            drawEllipsisBadge(p);
            p.restore();
        }
    }
    // SourceIn keeps the image's alpha and replaces its colour. With a half-transparent colour
    // each solid pixel ends up at the same half strength.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    return image;
}

// Holds a name and a foreground instead of pictures. The colour is worked out on each request, so
// one icon can follow its mode and the palette without being built again.
class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(QString symbol, Foreground foreground)
        : m_symbol(std::move(symbol)), m_foreground(foreground)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        Icons::paint(*painter, rect, m_symbol, colorFor(mode));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        return Icons::pixmap(m_symbol, size, colorFor(mode));
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return Icons::pixmap(m_symbol, size, colorFor(mode), scale);
    }

    // Any size can be rendered, so the size asked for is the size given.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    // QIcon clones its engine when a shared icon has to become separate; the new engine belongs to
    // the caller.
    QIconEngine *clone() const override { return new TintedIconEngine(m_symbol, m_foreground); }
    QString key() const override { return QStringLiteral("tavo-symbol"); }
    // The symbol names are this app's own: a name handed on (a tray or menu exported to the desktop) would be
    // looked up in the desktop's theme, so the pictures go instead.
    QString iconName() override { return QString(); }
    // An unknown name makes the icon null, so code that tests the icon sees that there is nothing
    // to draw.
    bool isNull() override { return !Icons::isKnown(m_symbol); }

private:
    // An engine has no widget at hand, so colours are resolved without one. Disabled and selected
    // override the foreground the icon was made with; active is treated as normal.
    QColor colorFor(QIcon::Mode mode) const
    {
        if (mode == QIcon::Disabled)
            return Palette::tertiary(nullptr);
        if (mode == QIcon::Selected)
            return QGuiApplication::palette().color(QPalette::HighlightedText);
        return m_foreground.resolved(nullptr);
    }

    QString m_symbol;
    Foreground m_foreground;
};

} // namespace

QString Icons::themeIconName(QStringView symbol)
{
    // Empty for a name that is not in the table, which includes the symbols drawn in code.
    return themeNames().value(symbol.toString());
}

bool Icons::isDrawnInCode(QStringView symbol)
{
    return drawnSymbols().contains(symbol.toString());
}

bool Icons::isKnown(QStringView symbol)
{
    return isDrawnInCode(symbol) || themeNames().contains(symbol.toString());
}

QStringList Icons::knownSymbols()
{
    // Hash and set have no fixed order, so the list is sorted to come out the same each time.
    QStringList names = themeNames().keys() + drawnSymbols().values();
    names.sort();
    return names;
}

// Runs its work once per process, however often it is called; pixmap() and trayIcon() can
// therefore call it each time.
void Icons::installThemeFallback()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Platforms without a desktop (the offscreen one) search no icon folders: add the standard ones.
        QStringList paths = QIcon::themeSearchPaths();
        QStringList wanted{QDir::homePath() + QStringLiteral("/.icons")};
        wanted += QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                            QStandardPaths::LocateDirectory);
        // The extra folders go behind the ones already set, which keep their priority. Folders
        // that are missing or already listed are skipped.
        for (const QString &path : wanted) {
            if (!paths.contains(path) && QDir(path).exists())
                paths.append(path);
        }
        QIcon::setThemeSearchPaths(paths);
        const QString current = QIcon::themeName();
        // hicolor is the base that other themes fall back on, not a full set, so it counts as
        // having no theme.
        if (current.isEmpty() || current == u"hicolor")
            QIcon::setThemeName(QStringLiteral("breeze"));
        // The fallback is set even when the desktop has its own theme, so icons which that theme
        // lacks can still come from Breeze.
        QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    });
}

QPixmap Icons::pixmap(QStringView symbol, const QSize &size, const QColor &color, qreal devicePixelRatio,
                      QFont::Weight weight)
{
    installThemeFallback();
    const QString name = symbol.toString();
    if (!isKnown(name)) {
        // Painting asks for the same name again and again; the set keeps the log to one warning
        // for each unknown name.
        static QSet<QString> reported;
        if (!reported.contains(name)) {
            reported.insert(name);
            qCWarning(lcIcons) << "no symbol named" << name;
        }
        return {};
    }
    // A ratio below 1 is raised to 1, so the picture never has fewer pixels than its logical size.
    const qreal ratio = qMax<qreal>(devicePixelRatio, 1.0);
    // 16 x 16 at a ratio of 1.5 becomes 24 x 24 real pixels.
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    // The key holds each argument of renderSymbol(), with the colour's alpha included. An argument
    // added there has to be added here, or the cache would return the wrong picture.
    const QString key = QStringLiteral("tavo-symbol|%1|%2x%3|%4|%5")
                            .arg(name)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(color.rgba64(), 0, 16)
                            .arg(int(weight));
    QPixmap result;
    if (!QPixmapCache::find(key, &result)) {
        result = QPixmap::fromImage(renderSymbol(name, pixels, color, weight));
        // The result is returned whether or not the cache accepts it.
        QPixmapCache::insert(key, result);
    }
    // The ratio is not part of the key: the same 32 pixels serve a size of 32 at 1 and a size of
    // 16 at 2. It is set on this copy after the lookup, which leaves the cached picture alone.
    result.setDevicePixelRatio(ratio);
    return result;
}

void Icons::paint(QPainter &painter, const QRectF &rect, QStringView symbol, const QColor &color,
                  QFont::Weight weight)
{
    if (rect.isEmpty())
        return;
    // The target's own ratio gives sharp pictures on dense screens; a painter without a device
    // counts as 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap picture = pixmap(symbol, rect.size().toSize(), color, ratio, weight);
    if (picture.isNull())
        return;
    // The rectangle was rounded to whole units for the picture, so the real logical size is worked
    // out again and centred. A width of 15.4 gives a picture of 15 with 0.2 on either side.
    const QSizeF drawn = QSizeF(picture.size()) / picture.devicePixelRatio();
    const QPointF origin(rect.center().x() - drawn.width() / 2.0, rect.center().y() - drawn.height() / 2.0);
    painter.drawPixmap(origin, picture);
}

QIcon Icons::icon(QStringView symbol, Foreground foreground)
{
    // The QIcon takes ownership of the engine. Nothing is rendered until the icon is first drawn.
    return QIcon(new TintedIconEngine(symbol.toString(), foreground));
}

// Builds finished pictures instead of using the tinting engine, since the tray's background is
// unknown. An unknown name gives an empty icon.
QIcon Icons::trayIcon(QStringView symbol)
{
    installThemeFallback();
    const QString name = symbol.toString();
    QIcon icon;
    if (!isKnown(name))
        return icon;
    // The panel's colour is the desktop's and cannot be read: a light silhouette inside a dark rim shows on
    // either. The sizes are the ones trays ask for.
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        // The rim grows with the size but is at least 1 pixel: 1 at 16, 22 and 24, 2 at 32 and 48,
        // 3 at 64. The symbol shrinks by two rims, so a 64-pixel icon holds one of 58.
        const int rim = qMax(1, qRound(side / 20.0));
        const QSize inner(side - 2 * rim, side - 2 * rim);
        const QImage light = renderSymbol(name, inner, QColor(250, 250, 250), QFont::DemiBold);
        QImage outline(side, side, QImage::Format_ARGB32_Premultiplied);
        outline.fill(Qt::transparent);
        {
            // The painter lives in a block of its own so that it has finished before the image is
            // turned into a pixmap.
            QPainter p(&outline);
            for (int dx = -rim; dx <= rim; ++dx) {
                for (int dy = -rim; dy <= rim; ++dy) {
                    // Stamping the silhouette at each offset within a disc thickens it by the rim.
                    // The added 1 rounds the disc out: a rim of 1 keeps all nine offsets, and a
                    // rim of 2 drops just the four corners.
                    if (dx * dx + dy * dy <= rim * rim + 1)
                        p.drawImage(rim + dx, rim + dy, light);
                }
            }
            // Everything stamped so far turns dark in one step, at a single strength even where
            // the stamps overlapped.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(outline.rect(), QColor(20, 20, 20, 200));
            // Without the return to normal drawing, the transparent parts of the light image would
            // erase the rim beneath them.
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.drawImage(rim, rim, light);
        }
        icon.addPixmap(QPixmap::fromImage(outline));
    }
    return icon;
}

SymbolView::SymbolView(const QString &symbol, qreal size, Foreground foreground, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_foreground(foreground)
{
    // The widget paints just the symbol, so what lies behind it stays visible around the shape.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    // A repaint is enough: the size depends on m_size alone, so the layout need not be told.
    update();
}

void SymbolView::setForeground(Foreground foreground)
{
    m_foreground = foreground;
    update();
}

void SymbolView::setWeight(QFont::Weight weight)
{
    m_weight = weight;
    update();
}

void SymbolView::setRotation(qreal degrees)
{
    // Setting the angle it already has costs no repaint.
    if (qFuzzyCompare(degrees, m_rotation))
        return;
    m_rotation = degrees;
    update();
}

QSize SymbolView::sizeHint() const
{
    // Rounded up so the symbol is not clipped: 11.5 asks for 12.
    const int side = qCeil(m_size);
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A turned picture no longer lines up with the pixels, so it is smoothed.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal side = qMin(width(), height());
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    if (!qFuzzyIsNull(m_rotation)) {
        // Moves the origin to the middle, turns, and moves back. Without the two moves the symbol
        // would swing around the widget's top left corner.
        p.translate(box.center());
        p.rotate(m_rotation);
        p.translate(-box.center());
    }
    // The foreground is resolved against this widget at each paint, so the view does not keep a
    // colour from an earlier palette.
    Icons::paint(p, box, m_symbol, m_foreground.resolved(this), m_weight);
}

} // namespace tavo
