// The reference shapes of the flight-view map: the drawn polygon (its
// operations, centre, area, selection and the missions made from it) and the
// map-item manager (squares, lines, deletes, loading a KML file).

#include "AppSettings.h"
#include "Fact.h"
#include "MorvikMapItemManger.h"
#include "MorvikMapLine.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMessages.h"
#include "MorvikMission.h"
#include "MorvikMissionController.h"
#include "MorvikPolygon.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntQGeoCoordinate.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Base of every offset made by itemsPoint. It has an altitude, so points built from it can be
// compared in height as well as in position.
const QGeoCoordinate kItemsOrigin(47.0, 8.0, 10.0);

// Turns metres north and east of the origin into a coordinate, with the down offset fixed at 0.
// Negative values go south and west: itemsPoint(50, -50) lies 50 m north and 50 m west.
QGeoCoordinate itemsPoint(double north, double east)
{
    QGeoCoordinate coordinate;
    convertNedToGeo(north, east, 0, kItemsOrigin, coordinate);
    return coordinate;
}

// A square of side 100 m about the origin: A north-west, B north-east,
// C south-east, D south-west.
QList<QGeoCoordinate> itemsSquare()
{
    return { itemsPoint(50, -50), itemsPoint(50, 50), itemsPoint(-50, 50), itemsPoint(-50, -50) };
}

// distanceTo measures along the ground and leaves altitude out, so two points one above the other
// count as near. Tests that care about height compare altitude() separately.
bool itemsNear(const QGeoCoordinate& a, const QGeoCoordinate& b, double metres = 0.01)
{
    return a.distanceTo(b) < metres;
}

double itemsBearing(const QGeoCoordinate& from, const QGeoCoordinate& to)
{
    const double azimuth = from.azimuthTo(to);
    // Folds a negative azimuth into 0 to 360, so -45 becomes 315. Expected bearings in these tests
    // stay well away from north, where 359.99 and 0.01 would look far apart.
    return azimuth < 0 ? azimuth + 360 : azimuth;
}

// The path and the vertex objects hold the same coordinates in the same order.
bool itemsInStep(const MorvikPolygon& polygon)
{
    const QVariantList path = polygon.polygonPath();
    QmlObjectListModel* model = polygon.polygonPathModel();
    // The counts are compared first so that the loop can index both lists with the same i.
    if (path.count() != model->count()) {
        return false;
    }
    for (int i = 0; i < path.count(); i++) {
        // Uses the coordinates' own equality, altitude included, rather than the 1 cm tolerance of
        // itemsNear.
        if (model->value<VntQGeoCoordinate*>(i)->coordinate() != path[i].value<QGeoCoordinate>()) {
            return false;
        }
    }
    return true;
}

// The polygon's vertices as letters of the square (A-D), "m" for any other point.
QString itemsLetters(const MorvikPolygon& polygon)
{
    const QList<QGeoCoordinate> square = itemsSquare();
    QString letters;
    for (const QGeoCoordinate& vertex : polygon.coordinateList()) {
        // Each vertex adds exactly one letter, so a position in the string is also a vertex index;
        // operations() relies on this to find the inserted point.
        QChar letter = QLatin1Char('m');
        for (int i = 0; i < square.count(); i++) {
            if (itemsNear(vertex, square[i])) {
                // The corners are 100 m apart and the match radius is 1 cm, so at most one corner
                // can match. Index 2 gives 'A' + 2, which is C.
                letter = QLatin1Char('A' + i);
            }
        }
        letters.append(letter);
    }
    return letters;
}

bool itemsWriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // A short write counts as failure too. The QFile closes when the function returns, so the
    // content is on disk before a test hands the path to the loader.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Wraps the placemarks in one KML document. They are inserted as they are, so callers pass
// finished markup and can join several placemarks with +.
QByteArray itemsKml(const QByteArray& placemarks)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>" + placemarks + "</Document></kml>\n";
}

// The ring is a list of "longitude,latitude,altitude" groups separated by spaces, longitude first,
// and ends by repeating its first point.
QByteArray itemsKmlPolygon(const QByteArray& ring)
{
    return "<Placemark><name>area</name><Polygon><outerBoundaryIs><LinearRing><coordinates>" + ring
           + "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>";
}

QByteArray itemsKmlLine(const QByteArray& coordinates)
{
    return "<Placemark><name>path</name><LineString><coordinates>" + coordinates + "</coordinates></LineString></Placemark>";
}

// The number goes into the placemark name, number 2 giving "waypoint2", so a test can write
// waypoints to the file in a different order from their numbers.
QByteArray itemsKmlWaypoint(int number, const QByteArray& coordinates)
{
    return "<Placemark><name>waypoint" + QByteArray::number(number) + "</name><Point><coordinates>" + coordinates
           + "</coordinates></Point></Placemark>";
}

// Closed rings of 4 and 5 vertices; lines of 3 and 2 points.
const QByteArray kRingOfFour = "8.50,47.31,0 8.51,47.31,0 8.51,47.30,0 8.50,47.30,0 8.50,47.31,0";
// Six groups, but the last repeats the first to close the ring, so a loaded polygon has five
// vertices.
const QByteArray kRingOfFive = "8.60,47.41,0 8.61,47.41,0 8.615,47.405,0 8.61,47.40,0 8.60,47.40,0 8.60,47.41,0";
// The longitudes 8.70, 8.71 and 8.72 rise from point to point, which lets loadFile() read the
// order of the points from longitude alone.
const QByteArray kLineOfThree = "8.70,47.50,5 8.71,47.51,5 8.72,47.50,5";
// One point short of the three that the loading table expects for an item.
const QByteArray kLineOfTwo = "8.80,47.60,5 8.81,47.61,5";

} // namespace

// The tests work on the running application's own manager and controller, which live on from test
// to test. Qt Test calls init() before and cleanup() after each test function and each data row,
// so every row starts from empty lists. What cleanup() does not restore, such as the manager's
// colour list, a test must put back itself.
class MorvikMapItemsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    // The polygon
    void constructors();
    // Qt Test pairs a slot ending in _data with the slot of the same name and runs that test once
    // for each row. Both names must change together.
    void operations_data();
    void operations();
    void deleteDownToNothing();
    void selection_data();
    void selection();
    void centreWrite();
    void adjusts_data();
    void adjusts();
    void missionsFromPolygon_data();
    void missionsFromPolygon();
    void emptyPolygonMakesNoMission();
    // The manager
    void addSquare();
    void addLine();
    void deletes_data();
    void deletes();
    void managerWrites();
    void loadFile_data();
    void loadFile();
    void loadMissingFile();

private:
    MorvikMissionController* _controller() const { return vntApp()->toolbox()->morvikMissionController(); }
    MorvikMapItemManger* _manager() const { return vntApp()->toolbox()->morvikMapItemManger(); }
    AppSettings* _appSettings() const { return vntApp()->toolbox()->settingsManager()->appSettings(); }
    // The cast gives null for an object of another type, so callers verify the result before using
    // it.
    MorvikPolygon* _polygonAt(int index) const { return qobject_cast<MorvikPolygon*>(_manager()->polygons()->get(index)); }
    QStringList _dialogs() const;

    // Two separate temporary folders, renewed for each test: this one becomes the application's
    // save path, the other holds the input files for loading.
    QScopedPointer<QTemporaryDir> _saveDir;
    QScopedPointer<QTemporaryDir> _files;
    // Filled by the observer set in init(), in order of arrival and with every kind of message,
    // not just dialogs.
    QList<QPair<MorvikMessages::Kind, QString>> _messages;
};

void MorvikMapItemsTest::initTestCase()
{
    VntTestApp::captureConsole();
}

void MorvikMapItemsTest::init()
{
    _saveDir.reset(new QTemporaryDir);
    _files.reset(new QTemporaryDir);
    // The subfolder is made before the save path is switched, so it already exists for anything
    // that reacts to the new path.
    QVERIFY(QDir().mkpath(QDir(_saveDir->path()).filePath(QStringLiteral("Missions"))));
    _appSettings()->savePath()->setRawValue(_saveDir->path());
    // Removes the whole settings group of each mission type, so values stored by an earlier test
    // or run cannot change the numbers expected here.
    QSettings().remove(QLatin1String(MorvikMappingAreaMission::kConfigurationGroup));
    QSettings().remove(QLatin1String(MorvikWaypointMission::kConfigurationGroup));
    _messages.clear();
    // The lambda holds a pointer to this test object, so it must not stay installed after the
    // object is gone; cleanup() replaces it with an empty observer.
    MorvikMessages::setObserver([this](MorvikMessages::Kind kind, int, const QString& text) { _messages.append({ kind, text }); });
}

void MorvikMapItemsTest::cleanup()
{
    // Comes first so that messages raised while the lists are emptied are not recorded. Qt Test
    // runs cleanup() after a failed test as well, so nothing here assumes how far the test got.
    MorvikMessages::setObserver({});
    // The item leaves the list at once, though its object is freed later, so deleting index 0
    // repeatedly comes to an end.
    while (_manager()->polygons()->count() > 0) {
        _manager()->deletePolygon(0);
    }
    while (_manager()->lines()->count() > 0) {
        _manager()->deleteLine(0);
    }
    // Deleting polygons leaves the selected index alone, as deletes() checks, so it has to be
    // reset by hand. managerWrites() expects to start from -1.
    _manager()->setSelectedPolygonIndex(-1);
    QmlObjectListModel* missions = _controller()->missions();
    while (missions->count() > 0) {
        // removeAt hands back the object it took out of the list, and it is deleted here straight
        // away.
        delete missions->removeAt(0);
    }
    _controller()->setCurrentMissionIndex(-1);
    // The path is cleared before the folder behind it is removed, so the setting does not name a
    // deleted folder.
    _appSettings()->savePath()->setRawValue(QString());
    _saveDir.reset();
    _files.reset();
}

// Picks the texts of kind Dialog out of the recorded messages and keeps their order, so a test can
// compare the whole list and notice an extra dialog too.
QStringList MorvikMapItemsTest::_dialogs() const
{
    QStringList texts;
    for (const auto& message : _messages) {
        if (message.first == MorvikMessages::Dialog) {
            texts.append(message.second);
        }
    }
    return texts;
}

// ---------------------------------------------------------------------------
// The polygon

void MorvikMapItemsTest::constructors()
{
    const QVariantList colors = { "green", "red", "yellow", "blue", "purple", "white" };

    MorvikPolygon square(itemsSquare());
    QCOMPARE(square.polyGonColor(), QStringLiteral("purple"));
    QCOMPARE(square.polyGonColor(), square.colorList().at(4).toString());
    // QCOMPARE on doubles allows a relative error, which shrinks to nothing at zero, so this
    // passes only for exactly 0.
    QCOMPARE(square.polyGonOpacity(), 0.0);
    QVERIFY(square.showCenter());
    QVERIFY(square.showSplitHandle());
    QVERIFY(!square.isLineStyle());
    QCOMPARE(square.selectedVertexIndex(), 0);
    QCOMPARE(square.colorList(), colors);
    QCOMPARE(square.opacityList().count(), 8);
    // The list mixes types: the first entry is an int 0 and the other seven are tenths, so entry 3
    // is 3 / 10.0 = 0.3. The type is checked because toInt() would accept a double as well.
    QCOMPARE(square.opacityList().first().userType(), int(QMetaType::Int));
    QCOMPARE(square.opacityList().first().toInt(), 0);
    for (int i = 1; i < 8; i++) {
        QCOMPARE(square.opacityList().at(i).toDouble(), i / 10.0);
    }
    // 100 m by 100 m gives 10000 m². One square metre of slack covers the way from metres to
    // latitude and longitude and back.
    QVERIFY2(std::fabs(square.polygonArea() - 10000) < 1, qPrintable(QString::number(square.polygonArea())));
    QVERIFY(itemsNear(square.center(), kItemsOrigin));
    QVERIFY(itemsInStep(square));
    QCOMPARE(itemsLetters(square), QStringLiteral("ABCD"));
    for (int i = 0; i < square.count(); i++) {
        QObject* vertex = square.polygonPathModel()->get(i);
        // Vertex objects are children of their polygon and go with it. C++ ownership keeps the QML
        // engine's garbage collector from deleting one that the polygon still uses.
        QCOMPARE(vertex->parent(), &square);
        QCOMPARE(QQmlEngine::objectOwnership(vertex), QQmlEngine::CppOwnership);
    }

    // With both flags set the polygon is in line style and hides its centre and split handle. The
    // first vertex is still selected and the area is still worked out.
    MorvikPolygon loaded(itemsSquare(), true, true, QStringLiteral("green"), 0.3);
    QCOMPARE(loaded.polyGonColor(), QStringLiteral("green"));
    QCOMPARE(loaded.polyGonOpacity(), 0.3);
    QVERIFY(loaded.isLineStyle());
    QVERIFY(!loaded.showCenter());
    QVERIFY(!loaded.showSplitHandle());
    QCOMPARE(loaded.selectedVertexIndex(), 0);
    QVERIFY(std::fabs(loaded.polygonArea() - 10000) < 1);

    // Two vertices: no centre, no area.
    MorvikPolygon two({ itemsPoint(0, 0), itemsPoint(10, 0) });
    QVERIFY(!two.center().isValid());
    QCOMPARE(two.polygonArea(), 0.0);
}

// Letters name the corners in their starting order ABCD, and "m" stands for a point that is not a
// corner. For the edge column, QPointF(0, 1) means the edge from A to B.
void MorvikMapItemsTest::operations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("argument");
    QTest::addColumn<QString>("letters");     // the vertices afterwards
    QTest::addColumn<int>("pathChanged");
    QTest::addColumn<double>("area");         // m², after
    QTest::addColumn<QPointF>("midpointFrom"); // the edge whose midpoint "m" is, as vertex indexes of the square

    QTest::newRow("shift 1: last becomes first") << "shift" << 1 << "DABC" << 1 << 10000.0 << QPointF();
    QTest::newRow("shift -1 as any non-zero") << "shift" << -1 << "DABC" << 1 << 10000.0 << QPointF();
    QTest::newRow("shift 0: first becomes last") << "shift" << 0 << "BCDA" << 1 << 10000.0 << QPointF();
    QTest::newRow("reverse keeps vertex 0") << "reverse" << 0 << "ADCB" << 1 << 10000.0 << QPointF();
    QTest::newRow("split 0 inserts at 1") << "split" << 0 << "AmBCD" << 1 << 10000.0 << QPointF(0, 1);
    // Edge 3 runs from D back to A, so its midpoint goes after the last vertex, at index 4, rather
    // than between two existing ones.
    QTest::newRow("split 3: closing edge appended") << "split" << 3 << "ABCDm" << 1 << 10000.0 << QPointF(3, 0);
    QTest::newRow("split past the end") << "split" << 4 << "ABCD" << 0 << 10000.0 << QPointF();
    QTest::newRow("split -1") << "split" << -1 << "ABCD" << 0 << 10000.0 << QPointF();
    // Without B, the corners A, C and D form a right triangle with two sides of 100 m: 100 * 100 /
    // 2 = 5000 m².
    QTest::newRow("delete 1") << "delete" << 1 << "ACD" << 1 << 5000.0 << QPointF();
    QTest::newRow("delete past the end") << "delete" << 4 << "ABCD" << 0 << 10000.0 << QPointF();
    QTest::newRow("delete -1") << "delete" << -1 << "ABCD" << 0 << 10000.0 << QPointF();
    // The -1 values say that this "m" is a free point and not the middle of an edge, so the
    // midpoint check is skipped.
    QTest::newRow("append keeps centre and area") << "append" << 0 << "ABCDm" << 1 << 10000.0 << QPointF(-1, -1);
}

void MorvikMapItemsTest::operations()
{
    QFETCH(QString, operation);
    QFETCH(int, argument);
    QFETCH(QString, letters);
    QFETCH(int, pathChanged);
    QFETCH(double, area);
    QFETCH(QPointF, midpointFrom);

    MorvikPolygon polygon(itemsSquare());
    const QGeoCoordinate centre = polygon.center();
    // The spies are attached after construction, so they count only the signals of the one
    // operation under test.
    QSignalSpy path(&polygon, &MorvikPolygon::pathChanged);
    QSignalSpy centreSpy(&polygon, &MorvikPolygon::centerChanged);

    if (operation == QLatin1String("shift")) {
        polygon.shiftVertexs(argument);
    } else if (operation == QLatin1String("reverse")) {
        polygon.reverseVertexs();
    } else if (operation == QLatin1String("split")) {
        polygon.splitPolygonSegment(argument);
    } else if (operation == QLatin1String("delete")) {
        polygon.deleteVertex(argument);
    } else if (operation == QLatin1String("append")) {
        // Far from all four corners, so it reads as "m". The row expects centre and area to stay
        // those of the square although the path now has five vertices.
        polygon.appendVertex(itemsPoint(200, 200));
    }

    QCOMPARE(itemsLetters(polygon), letters);
    QVERIFY(itemsInStep(polygon));
    QCOMPARE(path.count(), pathChanged);
    QVERIFY2(std::fabs(polygon.polygonArea() - area) < 1, qPrintable(QString::number(polygon.polygonArea())));
    // An applied delete is the one operation in this table that moves the centre. The others
    // change the path and leave the centre as it was, without a signal.
    if (operation == QLatin1String("delete") && pathChanged > 0) {
        // Refreshed: the mean of the three remaining vertices.
        QCOMPARE(centreSpy.count(), 1);
        // North offsets of A, C and D: (50 - 50 - 50) / 3 = -16.67 m. East offsets: (-50 + 50 -
        // 50) / 3 = -16.67 m.
        QVERIFY(itemsNear(polygon.center(), itemsPoint(-50.0 / 3, -50.0 / 3), 0.05));
    } else {
        QCOMPARE(centreSpy.count(), 0);
        QCOMPARE(polygon.center(), centre);
    }
    // isNull() is true for (0, 0), the default in rows without a midpoint. The edges used, (0, 1)
    // and (3, 0), each have a non-zero part and so pass.
    if (!midpointFrom.isNull() && midpointFrom.x() >= 0) {
        const QList<QGeoCoordinate> square = itemsSquare();
        const QGeoCoordinate a = square[int(midpointFrom.x())];
        const QGeoCoordinate b = square[int(midpointFrom.y())];
        // The position of "m" in the letters is the vertex index: in "AmBCD" it is 1.
        const QGeoCoordinate middle = polygon.coordinateList()[letters.indexOf(QLatin1Char('m'))];
        // The expected point lies half the edge length, 50 m here, from the edge's first vertex
        // towards its second.
        QVERIFY(itemsNear(middle, a.atDistanceAndAzimuth(a.distanceTo(b) / 2, a.azimuthTo(b))));
        // At the altitude of the edge's first vertex.
        QCOMPARE(middle.altitude(), a.altitude());
    }
}

void MorvikMapItemsTest::deleteDownToNothing()
{
    MorvikPolygon polygon(itemsSquare());
    polygon.deleteVertex(0);
    const QGeoCoordinate lastCentre = polygon.center();
    // Deleting A leaves the triangle B, C, D of about 5000 m², so the area must have been worked
    // out again without dropping to 0.
    QVERIFY(polygon.polygonArea() > 4000);
    polygon.deleteVertex(0);
    QCOMPARE(polygon.count(), 2);
    // Two vertices are too few for a new centre, so the one from the last triangle is kept, while
    // the area does fall to 0.
    QCOMPARE(polygon.center(), lastCentre);
    QCOMPARE(polygon.polygonArea(), 0.0);
    // Watches the vertex object that the next deleteVertex(0) removes. The QPointer turns null by
    // itself once the object is destroyed.
    QPointer<QObject> removed = polygon.polygonPathModel()->get(0);
    polygon.deleteVertex(0);
    polygon.deleteVertex(0);
    QCOMPARE(polygon.count(), 0);
    QCOMPARE(polygon.polygonPathModel()->count(), 0);
    QCOMPARE(polygon.polygonArea(), 0.0);
    // Vertex objects go later, not at once.
    QVERIFY(removed);
    // No event loop runs inside a test function, so the pending deletions have to be delivered
    // explicitly. The null receiver means those of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!removed);
}

// The square has four vertices, so 0 to 3 are stored as written and everything else becomes -1.
// "stored" is the index read back, and "signalCount" covers only the second write.
void MorvikMapItemsTest::selection_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("signalCount");

    QTest::newRow("same value") << 0 << 0 << 0 << 0;
    QTest::newRow("another vertex") << 0 << 3 << 3 << 1;
    QTest::newRow("none") << 0 << -1 << -1 << 1;
    QTest::newRow("past the last") << 0 << 7 << -1 << 1;
    QTest::newRow("the count itself") << 0 << 4 << -1 << 1;
    QTest::newRow("below -1") << 2 << -2 << -1 << 1;
    // 7 is first turned into -1 and then compared with the stored -1, so nothing changes and no
    // signal goes out. Comparing the raw 7 would send one.
    QTest::newRow("past the last while none") << -1 << 7 << -1 << 0;
}

void MorvikMapItemsTest::selection()
{
    QFETCH(int, start);
    QFETCH(int, written);
    QFETCH(int, stored);
    QFETCH(int, signalCount);

    MorvikPolygon polygon(itemsSquare());
    // Written before the spy exists, so reaching the starting state is not counted.
    polygon.setSelectedVertexIndex(start);
    QSignalSpy spy(&polygon, &MorvikPolygon::selectedVertexChanged);
    polygon.setSelectedVertexIndex(written);
    QCOMPARE(polygon.selectedVertexIndex(), stored);
    QCOMPARE(spy.count(), signalCount);
    if (signalCount > 0) {
        // The signal carries the corrected index, not the one written: writing 7 sends -1.
        QCOMPARE(spy.first().first().toInt(), stored);
    }
}

void MorvikMapItemsTest::centreWrite()
{
    MorvikPolygon polygon(itemsSquare());
    const double area = polygon.polygonArea();
    const QGeoCoordinate oldCentre = polygon.center();
    const QList<QGeoCoordinate> before = polygon.coordinateList();
    // Built from the old centre, so every vertex should make the same move: 500 m on a bearing of
    // 30 degrees.
    const QGeoCoordinate target = oldCentre.atDistanceAndAzimuth(500, 30);
    QSignalSpy path(&polygon, &MorvikPolygon::pathChanged);
    QSignalSpy centre(&polygon, &MorvikPolygon::centerChanged);
    QSignalSpy areaSpy(&polygon, &MorvikPolygon::areaChanged);

    polygon.setCenter(target);
    QCOMPARE(polygon.center(), target);
    QCOMPARE(path.count(), 1);
    QCOMPARE(centre.count(), 1);
    QCOMPARE(centre.first().first().value<QGeoCoordinate>(), target);
    // Moving the whole polygon keeps its shape, so the area is neither worked out again nor
    // announced.
    QCOMPARE(areaSpy.count(), 0);
    QCOMPARE(polygon.polygonArea(), area);
    QVERIFY(itemsInStep(polygon));
    const QList<QGeoCoordinate> after = polygon.coordinateList();
    for (int i = 0; i < before.count(); i++) {
        // The slack of 0.5 m and 0.1 degrees allows for the curve of the earth, since the same
        // metre offsets are applied around a new centre.
        QVERIFY(std::fabs(before[i].distanceTo(after[i]) - 500) < 0.5);
        QVERIFY(std::fabs(itemsBearing(before[i], after[i]) - 30) < 0.1);
    }
    // The same centre again changes nothing.
    polygon.setCenter(target);
    QCOMPARE(path.count(), 1);
    QCOMPARE(centre.count(), 1);
}

void MorvikMapItemsTest::adjusts_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("applied");

    QTest::newRow("latitude") << "latitude" << 2 << true;
    QTest::newRow("longitude") << "longitude" << 1 << true;
    QTest::newRow("altitude") << "altitude" << 3 << true;
    QTest::newRow("whole vertex") << "vertex" << 0 << true;
    QTest::newRow("latitude past the end") << "latitude" << 4 << false;
    QTest::newRow("altitude at -1") << "altitude" << -1 << false;
    QTest::newRow("whole vertex past the end") << "vertex" << 9 << false;
}

void MorvikMapItemsTest::adjusts()
{
    QFETCH(QString, component);
    QFETCH(int, index);
    QFETCH(bool, applied);

    MorvikPolygon polygon(itemsSquare());
    const QList<QGeoCoordinate> before = polygon.coordinateList();
    QSignalSpy path(&polygon, &MorvikPolygon::pathChanged);
    QSignalSpy centre(&polygon, &MorvikPolygon::centerChanged);
    QSignalSpy area(&polygon, &MorvikPolygon::areaChanged);

    // Keeps before[at] within the list for rows with a bad index: -1 becomes 0 and 9 becomes 3.
    // Those rows return before "expected" is used; for applied rows, at equals index.
    const int at = qBound(0, index, 3);
    QGeoCoordinate expected = before[at];
    // Outside the square on both axes, so taking over just its latitude or just its longitude
    // still moves a vertex by a clear distance.
    const QGeoCoordinate moved = itemsPoint(80, 80);
    if (component == QLatin1String("latitude")) {
        polygon.adjustVertexLatitude(moved.latitude(), index);
        expected.setLatitude(moved.latitude());
    } else if (component == QLatin1String("longitude")) {
        polygon.adjustVertexLongitude(moved.longitude(), index);
        expected.setLongitude(moved.longitude());
    } else if (component == QLatin1String("altitude")) {
        polygon.adjustVertexAltitude(123, index);
        expected.setAltitude(123);
    } else {
        polygon.adjustVertex(moved, index);
        expected = moved;
    }

    const QList<QGeoCoordinate> after = polygon.coordinateList();
    if (!applied) {
        QCOMPARE(after, before);
        // Counts cannot be negative, so a sum of 0 means that none of the three signals was sent.
        QCOMPARE(path.count() + centre.count() + area.count(), 0);
        return;
    }
    for (int i = 0; i < before.count(); i++) {
        // Just the addressed vertex may differ. For the single-value rows, "expected" keeps the
        // other two parts of the old vertex.
        QCOMPARE(after[i], i == at ? expected : before[i]);
    }
    QVERIFY(itemsInStep(polygon));
    // Refreshed: centre, path, area.
    QCOMPARE(path.count(), 1);
    QCOMPARE(centre.count(), 1);
    QCOMPARE(area.count(), 1);
    // Height has no part in the area, so that row is left out. As an example, moving B east from
    // 50 to 80 m gives a trapezium of (130 + 100) / 2 * 100 = 11500 m², well over 100 away.
    if (component != QLatin1String("altitude")) {
        QVERIFY(std::fabs(polygon.polygonArea() - 10000) > 100);
    }
}

void MorvikMapItemsTest::missionsFromPolygon_data()
{
    QTest::addColumn<QGeoCoordinate>("centre");
    QTest::newRow("8°E") << kItemsOrigin;
    // The square spans the antimeridian; its centre is on the globe all the same.
    QTest::newRow("across 180") << QGeoCoordinate(-16.5, 179.9995, 10);
    // Two corners lie on each side of the line, at longitudes near 179.9993 and -179.9993. A plain
    // average of those numbers would be about 0, on the other side of the globe.
    QTest::newRow("on 180") << QGeoCoordinate(-16.5, 180, 10);
}

void MorvikMapItemsTest::missionsFromPolygon()
{
    QFETCH(QGeoCoordinate, centre);
    // Vertices 100 m from the centre: a path spacing of 100 / 5 m.
    _manager()->addPolygon(centre, 100);
    MorvikPolygon* polygon = _polygonAt(0);
    QVERIFY(polygon);
    // Validity is checked before the distance because distanceTo returns 0 for an invalid
    // coordinate, which would pass as near. The longitude is printed with seven decimals to show a
    // value just past 180.
    QVERIFY2(polygon->center().isValid(), qPrintable(QString::number(polygon->center().longitude(), 'f', 7)));
    QVERIFY(itemsNear(polygon->center(), centre, 0.1));
    QVERIFY(std::fabs(polygon->center().distanceTo(polygon->coordinateList().first()) - 100) < 0.1);

    polygon->createMappingMission();
    auto* mapping = qobject_cast<MorvikMappingAreaMission*>(_controller()->missions()->get(0));
    QVERIFY(mapping);
    // 100 / 5 = 20 m, with 2 cm of slack for the corner distance measured on the globe.
    QVERIFY2(std::fabs(mapping->pathDistance() - 20) < 0.02, qPrintable(QString::number(mapping->pathDistance())));
    QCOMPARE(mapping->polygonPathEdit().count(), 4);
    QCOMPARE(mapping->polygonPathEdit().first().value<QGeoCoordinate>(), polygon->coordinateList().first());
    QVERIFY(mapping->takeoffCoordinate().isValid());
    QVERIFY(!mapping->visualTransects().isEmpty());
    // A longitude beyond 180, such as 180.0003, makes a coordinate invalid, so this catches
    // transect ends that were not wrapped at the antimeridian.
    for (const QVariant& end : mapping->visualTransects()) {
        QVERIFY2(end.value<QGeoCoordinate>().isValid(), qPrintable(QString::number(end.value<QGeoCoordinate>().longitude(), 'f', 7)));
    }

    // Puts the former last vertex first, so the takeoff check below shows that the mission uses
    // the present order of the vertices and not the one they were created in.
    polygon->shiftVertexs(1);
    polygon->createWaypointMission();
    // Index 0 again, although the mapping mission is still in the list: a new mission is placed at
    // the front.
    auto* waypoints = qobject_cast<MorvikWaypointMission*>(_controller()->missions()->get(0));
    QVERIFY(waypoints);
    QCOMPARE(waypoints->name(), QStringLiteral("Mission1"));
    QCOMPARE(waypoints->wayPoints()->count(), 4);
    // The first vertex (after the shift) is the takeoff point.
    QCOMPARE(waypoints->takeoffCoordinate().latitude(), polygon->coordinateList().first().latitude());
    // Latitude and longitude are compared one by one, which leaves the takeoff altitude out of the
    // check.
    QCOMPARE(waypoints->takeoffCoordinate().longitude(), polygon->coordinateList().first().longitude());
    // A copy: later edits of the polygon do not reach the mission.
    polygon->adjustVertex(itemsPoint(500, 500), 0);
    QVERIFY(!itemsNear(waypoints->takeoffCoordinate(), itemsPoint(500, 500), 1));
}

void MorvikMapItemsTest::emptyPolygonMakesNoMission()
{
    MorvikPolygon polygon(QList<QGeoCoordinate> {});
    QCOMPARE(polygon.polygonArea(), 0.0);
    polygon.createMappingMission();
    polygon.createWaypointMission();
    // The list was empty at the start, so 0 shows that neither call added a mission.
    QCOMPARE(_controller()->missions()->count(), 0);
}

// ---------------------------------------------------------------------------
// The manager

void MorvikMapItemsTest::addSquare()
{
    const QGeoCoordinate centre(0, 0);
    // The second argument is the distance from the centre to each corner, not the length of a
    // side.
    _manager()->addPolygon(centre, 100);
    QCOMPARE(_manager()->polygons()->count(), 1);
    MorvikPolygon* polygon = _polygonAt(0);
    QVERIFY(polygon);
    // The manager is the parent of what it creates, so an item not deleted earlier goes with the
    // manager.
    QCOMPARE(polygon->parent(), _manager());
    QCOMPARE(polygon->polyGonColor(), QStringLiteral("purple"));
    QCOMPARE(polygon->polyGonOpacity(), 0.0);
    QVERIFY(polygon->showCenter());
    const QList<QGeoCoordinate> corners = polygon->coordinateList();
    QCOMPARE(corners.count(), 4);
    // North-west, south-west, south-east, north-east.
    const double bearings[] = { 315, 225, 135, 45 };
    // These corners run anticlockwise from the north-west, the opposite turn to itemsSquare(), so
    // a vertex index means a different corner in each.
    for (int i = 0; i < 4; i++) {
        QVERIFY(std::fabs(centre.distanceTo(corners[i]) - 100) < 0.01);
        QVERIFY(std::fabs(itemsBearing(centre, corners[i]) - bearings[i]) < 0.01);
    }
    // Side 100 * sqrt(2): area 20000 m².
    QVERIFY2(std::fabs(polygon->polygonArea() - 20000) < 20, qPrintable(QString::number(polygon->polygonArea())));
}

void MorvikMapItemsTest::addLine()
{
    const QGeoCoordinate centre(47.2, 8.3);
    // Here the number is the full length of the line: 100 gives two ends 50 m from the centre,
    // west first and then east.
    _manager()->addLine(centre, 100);
    QCOMPARE(_manager()->lines()->count(), 1);
    QCOMPARE(_manager()->polygons()->count(), 0);
    auto* line = qobject_cast<MorvikMapLine*>(_manager()->lines()->get(0));
    QVERIFY(line);
    QCOMPARE(line->parent(), _manager());
    QCOMPARE(line->lineColor(), QStringLiteral("yellow"));
    const QGeoCoordinate first = line->line().at(0).value<QGeoCoordinate>();
    const QGeoCoordinate second = line->line().at(1).value<QGeoCoordinate>();
    QVERIFY(std::fabs(centre.distanceTo(first) - 50) < 0.01);
    QVERIFY(std::fabs(itemsBearing(centre, first) - 270) < 0.01);
    QVERIFY(std::fabs(centre.distanceTo(second) - 50) < 0.01);
    QVERIFY(std::fabs(itemsBearing(centre, second) - 90) < 0.01);

    // Between two points: only when both are valid.
    _manager()->addLine(QGeoCoordinate(), centre);
    _manager()->addLine(centre, QGeoCoordinate());
    // Both calls with an invalid end are ignored, so just the first line is there.
    QCOMPARE(_manager()->lines()->count(), 1);
    _manager()->addLine(first, centre);
    QCOMPARE(_manager()->lines()->count(), 2);
}

void MorvikMapItemsTest::deletes_data()
{
    QTest::addColumn<bool>("lines");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("deleted");

    QTest::newRow("polygon 0") << false << 0 << true;
    QTest::newRow("polygon 1") << false << 1 << true;
    QTest::newRow("polygon 5 of 2") << false << 5 << false;
    // An index equal to the count is the nearest one past the end, which a check with <= in place
    // of < would let through.
    QTest::newRow("polygon 2 of 2") << false << 2 << false;
    QTest::newRow("polygon -1") << false << -1 << false;
    QTest::newRow("line 1") << true << 1 << true;
    QTest::newRow("line 2 of 2") << true << 2 << false;
    QTest::newRow("line -1") << true << -1 << false;
}

void MorvikMapItemsTest::deletes()
{
    QFETCH(bool, lines);
    QFETCH(int, index);
    QFETCH(bool, deleted);

    _manager()->addPolygon(kItemsOrigin, 100);
    _manager()->addPolygon(kItemsOrigin, 200);
    _manager()->addLine(kItemsOrigin, 100);
    _manager()->addLine(kItemsOrigin, 200);
    // Index 1 is selected so that the rows deleting polygon 0 or polygon 1 show whether a deletion
    // touches the selection.
    _manager()->setSelectedPolygonIndex(1);
    QmlObjectListModel* model = lines ? _manager()->lines() : _manager()->polygons();
    // For a refused index this picks an item that must survive: 5 becomes 1 and -1 becomes 0. For
    // an accepted index it is the very item to be deleted.
    QPointer<QObject> item = model->get(qBound(0, index, 1));

    if (lines) {
        _manager()->deleteLine(index);
    } else {
        _manager()->deletePolygon(index);
    }
    QCOMPARE(model->count(), deleted ? 1 : 2);
    QCOMPARE(model->indexOf(item) < 0, deleted);
    // The selected index stays 1 even when just one polygon is left, so code that deletes has to
    // adjust the selection itself.
    QCOMPARE(_manager()->selectedPolygonIndex(), 1);
    // Deleted later, not at once.
    QVERIFY(item);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The item is freed once the pending deletions run, and only if the delete was accepted.
    QCOMPARE(item.isNull(), deleted);
}

void MorvikMapItemsTest::managerWrites()
{
    const QVariantList colors = { "green", "red", "yellow", "blue", "purple", "white" };
    QCOMPARE(_manager()->colorList(), colors);
    QCOMPARE(_manager()->selectedPolygonIndex(), -1);
    QCOMPARE(QQmlEngine::objectOwnership(_manager()), QQmlEngine::CppOwnership);

    QSignalSpy selected(_manager(), &MorvikMapItemManger::selectedPolygonIndexChanged);
    _manager()->setSelectedPolygonIndex(-1);
    QCOMPARE(selected.count(), 0);
    // Accepted although the list holds no polygons: unlike a polygon's selected vertex, this index
    // is not checked against a count.
    _manager()->setSelectedPolygonIndex(2);
    QCOMPARE(selected.count(), 1);
    _manager()->setSelectedPolygonIndex(2);
    QCOMPARE(selected.count(), 1);
    _manager()->setSelectedPolygonIndex(-1);

    QSignalSpy colorSpy(_manager(), &MorvikMapItemManger::colorListChanged);
    _manager()->setColorList(colors);
    QCOMPARE(colorSpy.count(), 0);
    QVariantList changed = colors;
    changed[5] = QStringLiteral("black");
    _manager()->setColorList(changed);
    QCOMPARE(colorSpy.count(), 1);
    QCOMPARE(_manager()->colorList(), changed);
    // Puts the usual colours back, since cleanup() does not touch them and the manager goes on to
    // the next test. As a real change it sends the second signal.
    _manager()->setColorList(colors);
    QCOMPARE(colorSpy.count(), 2);
}

// The length of vertexCounts is the number of items expected, so an empty list means that nothing
// may be added. lineStyles runs in parallel with it and must have the same length.
void MorvikMapItemsTest::loadFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<int>>("vertexCounts"); // per item, in order
    QTest::addColumn<QList<bool>>("lineStyles");
    QTest::addColumn<bool>("error");

    QTest::newRow("two polygons of 4 and 5")
        << "two.kml" << itemsKml(itemsKmlPolygon(kRingOfFour) + itemsKmlPolygon(kRingOfFive))
        << QList<int> { 4, 5 } << QList<bool> { false, false } << false;
    QTest::newRow("a line string of 3")
        << "line.kml" << itemsKml(itemsKmlLine(kLineOfThree)) << QList<int> { 3 } << QList<bool> { true } << false;
    // Too short a line is dropped quietly: there is no item, but no error dialog either.
    QTest::newRow("a line string of 2: no item")
        << "short.kml" << itemsKml(itemsKmlLine(kLineOfTwo)) << QList<int> {} << QList<bool> {} << false;
    // The placemarks stand in the order 2, 1, 3, with the same path as a line string after them.
    // Together they must give one item, not two.
    QTest::newRow("numbered waypoints and their path")
        << "waypoints.kml"
        << itemsKml(itemsKmlWaypoint(2, "8.71,47.51,5") + itemsKmlWaypoint(1, "8.70,47.50,5")
                    + itemsKmlWaypoint(3, "8.72,47.50,5") + itemsKmlLine(kLineOfThree))
        << QList<int> { 3 } << QList<bool> { true } << false;
    // Four polygon placemarks leave three empty waypoint places: no path of
    // points that are not there.
    QTest::newRow("four polygons, no path")
        << "four.kml"
        << itemsKml(itemsKmlPolygon(kRingOfFour) + itemsKmlPolygon(kRingOfFive) + itemsKmlPolygon(kRingOfFour)
                    + itemsKmlPolygon(kRingOfFive))
        << QList<int> { 4, 5, 4, 5 } << QList<bool> { false, false, false, false } << false;
    QTest::newRow("broken file") << "broken.kml" << QByteArray("<kml><Document>") << QList<int> {} << QList<bool> {} << true;
    QTest::newRow("shape file") << "area.shp" << QByteArray("shape") << QList<int> {} << QList<bool> {} << true;
    // The content is a valid polygon, so the error comes from the ending alone, which is matched
    // by case.
    QTest::newRow("upper-case ending") << "area.KML" << itemsKml(itemsKmlPolygon(kRingOfFour)) << QList<int> {}
                                       << QList<bool> {} << true;
}

void MorvikMapItemsTest::loadFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QList<int>, vertexCounts);
    QFETCH(QList<bool>, lineStyles);
    QFETCH(bool, error);

    const QString path = QDir(_files->path()).filePath(name);
    QVERIFY(itemsWriteText(path, content));
    _manager()->loadFromFile(path);

    // Comparing whole lists demands exactly one dialog for a bad file and none for a good one.
    QCOMPARE(_dialogs(), error ? QStringList { QStringLiteral("Error: file format incorrect!") } : QStringList());
    QCOMPARE(_manager()->polygons()->count(), vertexCounts.count());
    // A line string from a file becomes a polygon in line style and is kept with the polygons; the
    // list of lines stays empty.
    QCOMPARE(_manager()->lines()->count(), 0);
    for (int i = 0; i < vertexCounts.count(); i++) {
        MorvikPolygon* polygon = _polygonAt(i);
        QVERIFY(polygon);
        QCOMPARE(polygon->parent(), _manager());
        QCOMPARE(polygon->count(), vertexCounts[i]);
        QCOMPARE(polygon->isLineStyle(), lineStyles[i]);
        QCOMPARE(polygon->polyGonColor(), lineStyles[i] ? QStringLiteral("green") : QStringLiteral("purple"));
        // Loaded lines are green with opacity 0, loaded areas purple with opacity 0.3. An area
        // drawn through addPolygon starts at 0 instead, as addSquare() checks.
        QCOMPARE(polygon->polyGonOpacity(), lineStyles[i] ? 0.0 : 0.3);
        QVERIFY(!polygon->showCenter());
        QVERIFY(!polygon->showSplitHandle());
        for (const QGeoCoordinate& vertex : polygon->coordinateList()) {
            QVERIFY(vertex.isValid());
        }
    }
    if (name == QLatin1String("waypoints.kml")) {
        // In the order of the waypoint numbers.
        const QList<QGeoCoordinate> points = _polygonAt(0)->coordinateList();
        // Taken in file order, the points would begin with 8.71, because waypoint 2 is written
        // first.
        QCOMPARE(points[0].longitude(), 8.70);
        QCOMPARE(points[1].longitude(), 8.71);
        QCOMPARE(points[2].longitude(), 8.72);
    }
}

void MorvikMapItemsTest::loadMissingFile()
{
    _manager()->loadFromFile(QString());
    // An empty path is passed over in silence: no message of any kind, not merely no dialog.
    QVERIFY(_messages.isEmpty());

    // A "%1" in the path stays as it is.
    const QString path = QDir(_files->path()).filePath(QStringLiteral("gone%1.kml"));
    // The file is never created, so opening it must fail.
    _manager()->loadFromFile(path);
    const QStringList dialogs = _dialogs();
    QCOMPARE(dialogs.count(), 1);
    // A single arg() call puts the path in place of %1 and does not look at the inserted text
    // again. Building the message with a further arg() call would replace the "%1" inside the
    // path.
    QVERIFY2(dialogs.first().startsWith(QStringLiteral("Error loading Plan file (%1). ").arg(path)), qPrintable(dialogs.first()));
    // The path appears again at the end. The reason in between is not compared, so the test does
    // not depend on its wording.
    QVERIFY(dialogs.first().endsWith(QLatin1Char(' ') + path));
    QCOMPARE(_manager()->polygons()->count(), 0);
}

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc file has to be included
// after it for the slots to be found.
VNT_TEST_APP_MAIN(MorvikMapItemsTest)
#include "MorvikMapItemsTest.moc"
