// Where the fly view's map looks to show a whole route in the open map:
// every point lies inside it with a margin from each of its four edges (the
// numbered markers are drawn around their points), the route as large as it
// fits (it reaches the margin on the axis that binds, and is centred on the
// other), in a large open map, a low band and a narrow column, north and
// south of the equator, east and west of Greenwich; a route too short for
// the closest zoom is centred at that zoom; an empty open map counts as the
// whole viewport. The projection is written here on its own, the map's.

#include "MorvikRouteView.h"

#include <QGeoCoordinate>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTest>

#include <cmath>

namespace {

// A point of the web-Mercator world at zoom 0 (256 pixels round), from the
// north-west corner.
QPointF mercator(const QGeoCoordinate& c)
{
    const double latitude = c.latitude() * M_PI / 180;
    return QPointF((c.longitude() + 180) / 360 * 256, (1 - std::log(std::tan(latitude) + 1 / std::cos(latitude)) / M_PI) / 2 * 256);
}

// Where the view draws c on a viewport of that size.
QPointF drawnAt(const MorvikRouteView::View& view, const QSizeF& viewport, const QGeoCoordinate& c)
{
    const double scale = std::pow(2.0, view.zoom);
    return (mercator(c) - mercator(view.centre)) * scale + QPointF(viewport.width() / 2, viewport.height() / 2);
}

// A route of points at these offsets, in metres east and north, from origin.
QList<QGeoCoordinate> routeAround(const QGeoCoordinate& origin, const QList<QPointF>& offsets)
{
    QList<QGeoCoordinate> route;
    for (const QPointF& offset : offsets) {
        route << origin.atDistanceAndAzimuth(offset.x(), 90).atDistanceAndAzimuth(offset.y(), 0);
    }
    return route;
}

const QGeoCoordinate kZurich(47.3977, 8.5456);
const QGeoCoordinate kCanberra(-35.3632, 149.1652);
const QGeoCoordinate kLima(-12.0464, -77.0428);

// 2 km east to west and 60 m north to south; and the same turned.
const QList<QPointF> kWide{ { -1000, 0 }, { 0, 60 }, { 1000, 20 } };
const QList<QPointF> kTall{ { 0, -1000 }, { 60, 0 }, { 20, 1000 } };

} // namespace

class MorvikRouteViewTest : public QObject
{
    Q_OBJECT

private slots:
    void routeFillsOpenMapWithMargins_data();
    void routeFillsOpenMapWithMargins();
    void closestZoomCentred();
    void emptyOpenMapIsTheViewport();
    void nothingToShowKeepsTheFallback();
};

void MorvikRouteViewTest::routeFillsOpenMapWithMargins_data()
{
    QTest::addColumn<QRectF>("open");
    QTest::addColumn<QList<QGeoCoordinate>>("route");
    QTest::addColumn<double>("least");      // the least margin the map asks for
    QTest::addColumn<double>("marginX");    // the least room left and right of the route
    QTest::addColumn<double>("marginY");    // above and below it
    QTest::addColumn<bool>("widthBinds");   // the route reaches the margins left and right

    // The open map of a large window; a low band (a small window with the
    // terrain chart and a notice): an eighth of its height, but the least
    // margin asked for (18 px unless the map tells) at least; a narrow
    // column; a band lower than two such margins: just under half of it.
    const QRectF large(300, 100, 600, 400);
    const QRectF lowBand(320, 240, 456, 108);
    const QRectF column(420, 60, 100, 500);
    const QRectF thin(300, 300, 600, 40);
    const struct {
        const char*     name;
        QGeoCoordinate  origin;
    } places[] = { { "north-east", kZurich }, { "south-east", kCanberra }, { "south-west", kLima } };
    for (const auto& place : places) {
        const QByteArray at = QByteArray(" (") + place.name + ")";
        const QList<QGeoCoordinate> wide = routeAround(place.origin, kWide);
        const QList<QGeoCoordinate> tall = routeAround(place.origin, kTall);
        QTest::newRow("wide route, large open map" + at) << large << wide << 18.0 << 40.0 << 40.0 << true;
        QTest::newRow("tall route, large open map" + at) << large << tall << 18.0 << 40.0 << 40.0 << false;
        QTest::newRow("wide route, low band" + at) << lowBand << wide << 18.0 << 40.0 << 18.0 << true;
        QTest::newRow("tall route, low band" + at) << lowBand << tall << 18.0 << 40.0 << 18.0 << false;
        QTest::newRow("tall route, low band, larger markers" + at) << lowBand << tall << 24.0 << 40.0 << 24.0 << false;
        QTest::newRow("wide route, narrow column" + at) << column << wide << 18.0 << 18.0 << 40.0 << true;
        QTest::newRow("tall route, narrow column" + at) << column << tall << 18.0 << 18.0 << 40.0 << false;
        QTest::newRow("tall route, thin band" + at) << thin << tall << 24.0 << 40.0 << 19.6 << false;
    }
    // The route's middle is not its first point: an L and a single far point.
    QTest::newRow("an L, large open map") << large << routeAround(kZurich, { { 0, 0 }, { 800, 0 }, { 800, 900 } }) << 18.0
                                          << 40.0 << 40.0 << false;
    QTest::newRow("far outlier, low band") << lowBand << routeAround(kCanberra, { { 0, 0 }, { 30, 10 }, { -3000, 200 } }) << 18.0
                                           << 40.0 << 18.0 << true;
}

void MorvikRouteViewTest::routeFillsOpenMapWithMargins()
{
    QFETCH(QRectF, open);
    QFETCH(QList<QGeoCoordinate>, route);
    QFETCH(double, least);
    QFETCH(double, marginX);
    QFETCH(double, marginY);
    QFETCH(bool, widthBinds);

    const QSizeF viewport(1000, 600);
    const MorvikRouteView::View view = MorvikRouteView::fit(route, viewport, open, { QGeoCoordinate(0, 0), 3 }, least);
    QVERIFY(view.centre.isValid());
    QVERIFY2(view.zoom < MorvikRouteView::kMaxZoom, qPrintable(QString::number(view.zoom)));

    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (const QGeoCoordinate& point : qAsConst(route)) {
        const QPointF at = drawnAt(view, viewport, point);
        left = std::min(left, at.x());
        right = std::max(right, at.x());
        top = std::min(top, at.y());
        bottom = std::max(bottom, at.y());
    }
    // Room between the route and each edge of the open map.
    const double gaps[] = { left - open.left(), open.right() - right, top - open.top(), open.bottom() - bottom };
    const char* edges[] = { "left", "right", "top", "bottom" };
    const double margins[] = { marginX, marginX, marginY, marginY };
    const QString drawn = QStringLiteral("route drawn over %1..%2 x %3..%4 in the open map %5..%6 x %7..%8")
                              .arg(left).arg(right).arg(top).arg(bottom)
                              .arg(open.left()).arg(open.right()).arg(open.top()).arg(open.bottom());
    for (int edge = 0; edge < 4; edge++) {
        QVERIFY2(gaps[edge] >= margins[edge] - 0.01,
                 qPrintable(QStringLiteral("%1 px from the %2 edge, not %3: %4").arg(gaps[edge]).arg(QLatin1String(edges[edge]))
                                .arg(margins[edge]).arg(drawn)));
    }
    // As large as it fits: it reaches the margins on one axis, and is
    // centred on the other.
    const int first = widthBinds ? 0 : 2;
    const int other = widthBinds ? 2 : 0;
    QVERIFY2(std::abs(gaps[first] - margins[first]) < 0.5 && std::abs(gaps[first + 1] - margins[first + 1]) < 0.5, qPrintable(drawn));
    QVERIFY2(std::abs(gaps[other] - gaps[other + 1]) < 0.5, qPrintable(drawn));
}

void MorvikRouteViewTest::closestZoomCentred()
{
    // 4 m across: shown at the closest zoom, its middle at the open map's.
    const QRectF open(300, 100, 600, 400);
    const QSizeF viewport(1000, 600);
    const QList<QGeoCoordinate> route = routeAround(kCanberra, { { 0, 0 }, { 4, 2 } });
    const MorvikRouteView::View view = MorvikRouteView::fit(route, viewport, open, { QGeoCoordinate(0, 0), 3 });
    QCOMPARE(view.zoom, MorvikRouteView::kMaxZoom);
    const QPointF middle = (drawnAt(view, viewport, route[0]) + drawnAt(view, viewport, route[1])) / 2;
    QVERIFY2(std::abs(middle.x() - open.center().x()) < 0.5 && std::abs(middle.y() - open.center().y()) < 0.5,
             qPrintable(QStringLiteral("%1,%2").arg(middle.x()).arg(middle.y())));
}

void MorvikRouteViewTest::emptyOpenMapIsTheViewport()
{
    const QSizeF viewport(1000, 600);
    const QList<QGeoCoordinate> route = routeAround(kZurich, kWide);
    const MorvikRouteView::View view = MorvikRouteView::fit(route, viewport, QRectF(), { QGeoCoordinate(0, 0), 3 });
    const double left = drawnAt(view, viewport, route[0]).x();
    const double right = drawnAt(view, viewport, route[2]).x();
    QVERIFY2(std::abs(left - 40) < 0.5 && std::abs(right - 960) < 0.5, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
}

void MorvikRouteViewTest::nothingToShowKeepsTheFallback()
{
    const MorvikRouteView::View fallback{ kLima, 12 };
    const QRectF open(300, 100, 600, 400);
    for (const auto& route : { QList<QGeoCoordinate>(), QList<QGeoCoordinate>{ QGeoCoordinate() } }) {
        const MorvikRouteView::View view = MorvikRouteView::fit(route, QSizeF(1000, 600), open, fallback);
        QCOMPARE(view.centre, fallback.centre);
        QCOMPARE(view.zoom, fallback.zoom);
    }
    const MorvikRouteView::View sizeless = MorvikRouteView::fit(routeAround(kZurich, kWide), QSizeF(), open, fallback);
    QCOMPARE(sizeless.centre, fallback.centre);
}

QTEST_GUILESS_MAIN(MorvikRouteViewTest)
#include "MorvikRouteViewTest.moc"
