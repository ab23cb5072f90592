// The altitude fields of the waypoint page and of the waypoint tools over the
// map, in the station's window at 1024 x 600 and 1920 x 1080. A route whose
// heights are all above home names no reference: nothing is drawn under its
// altitude fields, and the next row follows each field at the layout's
// spacing (no blank row). A route read back above sea level names every
// reference right under its field, home's too; "Return to home" puts its
// return into the route's reference at the height the field showed, and the
// flight altitude sets the takeoff altitude above home.

#include "../Vehicle/VehicleTestFixture.h"

#include "AppSettings.h"
#include "Fact.h"
#include "MissionItem.h"
#include "MorvikMissionController.h"
#include "MorvikWaypointMission.h"
#include "SimulatedParameterServer.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntPixelChecks.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QDir>
#include <QGeoCoordinate>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdlib>

namespace {

const QGeoCoordinate kHome(47.3977, 8.5456);
constexpr double     kHomeAlt   = 584;
constexpr uint8_t    kArduPilot = 3;

// The vehicle's list, "cmd frame p1 p2 p3 p4 north east alt" per item, the
// position in thousandths of a degree from home, or "here here" for 0°, 0°
// (no position of its own).
QList<MissionItem*> vehicleItems(const QStringList& list)
{
    QList<MissionItem*> items;
    for (int i = 0; i < list.count(); i++) {
        const QStringList v = list[i].split(' ');
        double lat = 0, lon = 0;
        if (v[6] != QLatin1String("here")) {
            lat = kHome.latitude() + v[6].toDouble() / 1000;
            lon = kHome.longitude() + v[7].toDouble() / 1000;
        }
        items << new MissionItem(i, v[0].toInt(), v[1].toInt(), v[2].toDouble(), v[3].toDouble(), v[4].toDouble(),
                                 v[5].toDouble(), lat, lon, v[8].toDouble(), true, false, nullptr);
    }
    return items;
}

// The share of an item's area drawn in another colour than the one most of
// it has: a text's glyphs over its background.
double textShare(QQuickWindow* window, QQuickItem* item)
{
    QHash<QRgb, int> counts;
    (void)VntPixelChecks::drawnShare(window, item, [&counts](const QColor& pixel) {
        counts[pixel.rgb()]++;
        return false;
    });
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    const QColor ground(background);
    return VntPixelChecks::drawnShare(window, item, [&ground](const QColor& pixel) {
        return std::abs(pixel.red() - ground.red()) + std::abs(pixel.green() - ground.green())
                   + std::abs(pixel.blue() - ground.blue()) > 90;
    });
}

} // namespace

// A check made by a helper ends the row at its first failure.
#define VNT_CHECKED(call)                \
    do {                                 \
        call;                            \
        if (QTest::currentTestFailed()) { \
            return;                      \
        }                                \
    } while (false)

class MorvikAltitudeFieldsTest : public QObject
{
    Q_OBJECT

private:
    QQuickWindow*                 _window     = nullptr;
    MorvikMissionController*      _controller = nullptr;
    QScopedPointer<QTemporaryDir> _saveDir;
    QSize                         _startSize;

    QQuickItem* _item(const QString& name) const
    {
        return qobject_cast<QQuickItem*>(VntQmlTest::findItem(_window->contentItem(), name));
    }

    QQuickItem* _waitItem(const QString& name) const
    {
        QQuickItem* found = nullptr;
        (void)QTest::qWaitFor([&]() { return (found = _item(name)) != nullptr; }, kVntWaitMs);
        return found;
    }

    void _resize(const QSize& size)
    {
        _window->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(_window->contentItem()->size(), QSizeF(size), kVntWaitMs);
    }

    // The route the controller rebuilds from the vehicle's list, opened in its editor.
    MorvikWaypointMission* _readBackAndEdit(const QStringList& list)
    {
        const QList<MissionItem*> items = vehicleItems(list);
        _controller->createMissionFromVehicle(items);
        qDeleteAll(items);
        auto* route = qobject_cast<MorvikWaypointMission*>(_controller->currentMission());
        if (route) {
            _controller->beginMissionEdit();
        }
        return route;
    }

    // The station's own route of three waypoints north of home, opened in its editor.
    MorvikWaypointMission* _ownRouteAndEdit()
    {
        auto* route = new MorvikWaypointMission(QStringLiteral("Own"), _controller);
        route->setTakeoffCoordinate(QGeoCoordinate(kHome.latitude(), kHome.longitude(), 50));
        for (int i = 1; i <= 3; i++) {
            route->appendWaypoint(kHome.atDistanceAndAzimuth(80.0 * i, 10.0 * i));
        }
        route->createMissionFileFromVehicle();
        _controller->missions()->insert(0, route);
        _controller->setCurrentMissionIndex(0);
        _controller->beginMissionEdit();
        return route;
    }

    void _showTab(const char* tab)
    {
        QQuickItem* button = _waitItem(QString::fromLatin1(tab));
        QVERIFY(button);
        QVERIFY(button->setProperty("checked", true));
    }

    // The field and the row after its reference label, both laid out and
    // in sight (scrolled there).
    void _settle(QQuickItem* item)
    {
        VntQmlTest::scrollIntoView(item);
        QVERIFY(VntQmlTest::waitUntilSettled(_window, item));
    }

    // No reference under the field: its label draws nothing and takes no
    // room, so the row after it (or the end of the column) follows the field
    // at the column's spacing.
    void _checkNoRowUnder(const QString& fieldName, const QString& referenceName)
    {
        QQuickItem* field = _waitItem(fieldName);
        QQuickItem* reference = _item(referenceName);
        QVERIFY2(field && reference, qPrintable(fieldName));
        QTRY_VERIFY_WITH_TIMEOUT(field->isVisible() && field->height() > 0, kVntWaitMs);
        VNT_CHECKED(_settle(field));
        QVERIFY2(!reference->isVisible() || reference->height() == 0,
                 qPrintable(QStringLiteral("%1 shows \"%2\" in %3").arg(referenceName, reference->property("text").toString(),
                                                                       VntQmlTest::describe(VntQmlTest::sceneRect(reference)))));
        QQuickItem* column = reference->parentItem();
        QVERIFY(column == field->parentItem());
        const double spacing = column->property("spacing").toDouble();
        const double fieldBottom = field->y() + field->height();
        const QList<QQuickItem*> rows = column->childItems();
        QQuickItem* next = nullptr;
        for (int i = rows.indexOf(reference) + 1; i < rows.count() && !next; i++) {
            if (rows[i]->isVisible() && rows[i]->height() > 0) {
                next = rows[i];
            }
        }
        if (next) {
            const double gap = next->y() - fieldBottom;
            QVERIFY2(gap <= spacing + 0.5, qPrintable(QStringLiteral("%1: %2 px to the next row, spacing %3")
                                                          .arg(fieldName).arg(gap).arg(spacing)));
        } else {
            QVERIFY2(column->implicitHeight() <= fieldBottom + 0.5,
                     qPrintable(QStringLiteral("%1: the column ends %2 px below it")
                                    .arg(fieldName).arg(column->implicitHeight() - fieldBottom)));
        }
    }

    // The reference under the field says text, drawn right under it.
    void _checkReference(const QString& fieldName, const QString& referenceName, const QString& text)
    {
        QQuickItem* field = _waitItem(fieldName);
        QQuickItem* reference = _item(referenceName);
        QVERIFY2(field && reference, qPrintable(fieldName));
        QTRY_VERIFY_WITH_TIMEOUT(field->isVisible() && field->height() > 0, kVntWaitMs);
        QCOMPARE(reference->property("text").toString(), text);
        QVERIFY(reference->isVisible() && reference->height() > 0);
        VNT_CHECKED(_settle(reference));
        const QRectF fieldRect = VntQmlTest::sceneRect(field), referenceRect = VntQmlTest::sceneRect(reference);
        const double spacing = reference->parentItem()->property("spacing").toDouble();
        QVERIFY2(referenceRect.top() >= fieldRect.bottom() - 0.5 && referenceRect.top() <= fieldRect.bottom() + spacing + 0.5
                     && referenceRect.left() < fieldRect.right() && referenceRect.right() > fieldRect.left(),
                 qPrintable(QStringLiteral("%1 at %2, its field at %3").arg(referenceName, VntQmlTest::describe(referenceRect),
                                                                             VntQmlTest::describe(fieldRect))));
        const double drawn = textShare(_window, reference);
        QVERIFY2(drawn > 0.02, qPrintable(QStringLiteral("%1: %2 of it drawn").arg(referenceName).arg(drawn)));
    }

    QString _fieldText(const QString& fieldName) const
    {
        QQuickItem* field = _item(fieldName + QStringLiteral("Field"));
        return field ? field->property("text").toString() : QStringLiteral("(no field)");
    }

    // Types text and Enter into a value field, as the keyboard does.
    void _type(const QString& fieldName, const QString& text)
    {
        QQuickItem* field = _item(fieldName + QStringLiteral("Field"));
        QVERIFY(field);
        VNT_CHECKED(_settle(field));
        field->forceActiveFocus();
        QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), kVntWaitMs);
        QVERIFY(QMetaObject::invokeMethod(field, "selectAll"));
        VntQmlTest::typeKeys(_window, text + QStringLiteral("\r"));
    }

private slots:
    void initTestCase()
    {
        VntTestApp::captureConsole();
        VntQmlTest::startCollecting();
        _saveDir.reset(new QTemporaryDir);
        QVERIFY(QDir().mkpath(QDir(_saveDir->path()).filePath(QStringLiteral("Missions"))));
        vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(_saveDir->path());
        VntTestApp::startUserInterface();
        _window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(_window);
        _startSize = _window->size();
        _controller = vntApp()->toolbox()->morvikMissionController();
        QVERIFY(_controller);
        QVERIFY(_waitItem(QStringLiteral("morvikViewMapping1")));
        QQuickItem* toggle = _waitItem(QStringLiteral("missionListToggle"));
        QVERIFY(toggle);
        toggle->setProperty("checked", true);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void cleanupTestCase()
    {
        const QStringList warnings = VntQmlTest::qmlWarnings();
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
        vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(QString());
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void cleanup()
    {
        if (_controller->missionStatus() != MorvikMissionController::Saved) {
            _controller->saveMissionEdit();
        }
        QmlObjectListModel* missions = _controller->missions();
        while (missions->count() > 0) {
            missions->removeAt(0)->deleteLater();
        }
        _controller->setCurrentMissionIndex(-1);
        _window->resize(_startSize);
        QTest::qWait(50);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void noBlankRowAboveHome_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("readBack");
        for (const QSize& size : { QSize(1024, 600), QSize(1920, 1080) }) {
            const QByteArray name = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
            QTest::newRow(name + ", the station's own route") << size << false;
            QTest::newRow(name + ", read back above home") << size << true;
        }
    }

    void noBlankRowAboveHome()
    {
        QFETCH(QSize, size);
        QFETCH(bool, readBack);
        _resize(size);
        MorvikWaypointMission* route = readBack
            ? _readBackAndEdit({ "22 3 0 0 0 0 0 0 30", "16 3 0 0 0 0 1 0 30", "16 3 0 0 0 0 2 1 40", "16 3 0 0 0 0 3 0 50",
                                 "20 2 0 0 0 0 here here 0" })
            : _ownRouteAndEdit();
        QVERIFY(route);
        QVERIFY(route->heightsAboveHome());
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));

        VNT_CHECKED(_showTab("waypointTabGeneral"));
        VNT_CHECKED(_checkNoRowUnder(QStringLiteral("wpgFlightAlt"), QStringLiteral("wpgFlightAltReference")));
        VNT_CHECKED(_checkNoRowUnder(QStringLiteral("wpgTakeoffAlt"), QStringLiteral("wpgTakeoffAltReference")));
        VNT_CHECKED(_checkNoRowUnder(QStringLiteral("wpgReturnAlt"), QStringLiteral("wpgReturnAltReference")));
        VNT_CHECKED(_checkNoRowUnder(QStringLiteral("waypointToolTakeoffAlt"), QStringLiteral("waypointToolTakeoffAltReference")));
        VNT_CHECKED(_checkNoRowUnder(QStringLiteral("waypointToolReturnAlt"), QStringLiteral("waypointToolReturnAltReference")));
        QVERIFY(VntQmlTest::saveScreenshot(_window, QStringLiteral("altitude-fields-above-home-%1x%2%3.png")
                                                        .arg(size.width()).arg(size.height()).arg(readBack ? "-read-back" : "")));

        route->setSelectedWayPointIndex(1);
        route->setSelectedWayPointIndex(0);
        VNT_CHECKED(_showTab("waypointTabSingle"));
        VNT_CHECKED(_checkNoRowUnder(QStringLiteral("wpAltitude"), QStringLiteral("wpAltitudeReference")));
        _controller->saveMissionEdit();
    }

    void referencesAboveSeaLevel_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x600") << QSize(1024, 600);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }

    // A route read back above sea level, with its home 584 m above sea
    // level, ending in a landing: its heights above home say so too.
    void referencesAboveSeaLevel()
    {
        QFETCH(QSize, size);
        _resize(size);
        // With its parameters: a vehicle that keeps them back has the
        // station put a message box over the window after a while.
        ConnectedVehicle vehicle;
        QVERIFY(vehicle.connectWithParameters(1, [](SimulatedParameterServer* server) {
            qobject_cast<SimulatedVehicle*>(server->parent())->setAutopilot(kArduPilot);
            server->setInt(QStringLiteral("SYSID_THISMAV"), MAV_PARAM_TYPE_INT32, 1);
        }));
        MorvikWaypointMission* route = _readBackAndEdit(
            { QStringLiteral("16 0 0 0 0 0 0 0 %1").arg(kHomeAlt), "22 0 0 0 0 0 here here 614", "16 0 0 0 0 0 1 0 614",
              "16 0 0 0 0 0 2 1 624", "16 0 0 0 0 0 3 0 634.08", "21 3 0 0 0 0 here here 0" });
        QVERIFY(route);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        VNT_CHECKED(_showTab("waypointTabGeneral"));

        const QString seaLevel = QStringLiteral("Altitude above sea level");
        const QString home = QStringLiteral("Altitude above home");
        VNT_CHECKED(_checkReference(QStringLiteral("wpgFlightAlt"), QStringLiteral("wpgFlightAltReference"), seaLevel));
        VNT_CHECKED(_checkReference(QStringLiteral("wpgTakeoffAlt"), QStringLiteral("wpgTakeoffAltReference"), home));
        QCOMPARE(_fieldText(QStringLiteral("wpgTakeoffAlt")), QStringLiteral("30.0"));
        VNT_CHECKED(_checkReference(QStringLiteral("wpgReturnAlt"), QStringLiteral("wpgReturnAltReference"), home));
        QCOMPARE(_fieldText(QStringLiteral("wpgReturnAlt")), QStringLiteral("100.0"));

        // "Return to home": the return flies in the route's reference, at
        // the height the field showed.
        QQuickItem* finish = _item(QStringLiteral("wpgFinish"));
        QVERIFY(finish);
        VNT_CHECKED(_settle(finish));
        finish->setProperty("currentIndex", 0);
        QVERIFY(QMetaObject::invokeMethod(finish, "activated", Q_ARG(int, 0)));
        QCOMPARE(route->missionFinishAcion(), int(MorvikMission::ReturnToHome));
        VNT_CHECKED(_checkReference(QStringLiteral("wpgReturnAlt"), QStringLiteral("wpgReturnAltReference"), seaLevel));
        QCOMPARE(_fieldText(QStringLiteral("wpgReturnAlt")), QStringLiteral("684.0"));
        VNT_CHECKED(_checkReference(QStringLiteral("waypointToolReturnAlt"), QStringLiteral("waypointToolReturnAltReference"), seaLevel));
        VNT_CHECKED(_checkReference(QStringLiteral("waypointToolTakeoffAlt"), QStringLiteral("waypointToolTakeoffAltReference"), home));

        // The flight altitude, above sea level, takes the takeoff along above home.
        VNT_CHECKED(_type(QStringLiteral("wpgFlightAlt"), QStringLiteral("634")));
        QCOMPARE(_fieldText(QStringLiteral("wpgFlightAlt")), QStringLiteral("634.0"));
        QCOMPARE(_fieldText(QStringLiteral("wpgTakeoffAlt")), QStringLiteral("50.0"));
        VNT_CHECKED(_settle(_item(QStringLiteral("wpgReturnAlt"))));
        QVERIFY(VntQmlTest::saveScreenshot(_window, QStringLiteral("altitude-fields-above-sea-level-%1x%2.png")
                                                        .arg(size.width()).arg(size.height())));

        route->setSelectedWayPointIndex(1);
        VNT_CHECKED(_showTab("waypointTabSingle"));
        VNT_CHECKED(_checkReference(QStringLiteral("wpAltitude"), QStringLiteral("wpAltitudeReference"), seaLevel));
        QCOMPARE(_fieldText(QStringLiteral("wpAltitude")), QStringLiteral("634.0"));
        _controller->saveMissionEdit();
    }
};

VNT_TEST_APP_MAIN(MorvikAltitudeFieldsTest)

#include "MorvikAltitudeFieldsTest.moc"
