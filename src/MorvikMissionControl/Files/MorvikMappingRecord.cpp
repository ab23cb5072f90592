// The record of a mapping-area mission in its ".mission" file: the polygon,
// the takeoff and entry settings, the camera, the basic and advanced settings
// and the two radar-calibration entries. The keys are spelled as the files
// have them ("camaera", "triggerIterval", "followTerrain" for the entry mode).

#include "CameraMetaData.h"
#include "JsonHelper.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMissionController.h"
#include "MorvikMissionFile.h"
#include "QmlObjectListModel.h"
#include "RadarCalibrationMission.h"

#include <QJsonArray>
#include <QSignalBlocker>

#include <cmath>

using namespace MorvikMissionFile;

namespace {

// Relative equality of two camera numbers within one part in 10^12.
bool sameCameraValue(double a, double b)
{
    // For 24 and 24.000000000001 the left side is about 1, which is below 24, so they match; for
    // 24 and 24.0001 it is about 10^8, so they do not. Zero matches only zero, because the smaller
    // magnitude is then 0. NaN matches nothing, as the comparison is false.
    return std::fabs(a - b) * 1000000000000. <= qMin(std::fabs(a), std::fabs(b));
}

// Dereferences radar without a test, so callers pass only a pointer that passed their cast. The
// centre's altitude is not written; readRecord gives the centre the altitude found in "flightAlt".
QJsonObject radarObject(const RadarCalibrationMission* radar)
{
    return QJsonObject{ { QStringLiteral("lat"), number(radar->center().latitude()) },
                        { QStringLiteral("lon"), number(radar->center().longitude()) },
                        { QStringLiteral("radius"), number(radar->radius()) },
                        { QStringLiteral("flightAlt"), number(radar->flightAlt()) },
                        { QStringLiteral("flightSpeed"), number(radar->flightSpeed()) } };
}

} // namespace

// The counterpart of readRecord: a key changed here must change there too, or the value silently
// stays as constructed when the file is read. Numbers go through number(), so one that is not
// finite is stored as null.
void MorvikMappingAreaMission::toJson(QJsonObject& mission)
{
    mission.insert(QStringLiteral("missionType"), typeString(MappingPolygonType));

    QJsonObject record = baseRecord(this);
    QJsonValue vertices;
    // The false must agree with the one readRecord passes to loadGeoCoordinateList, since it
    // decides whether a vertex has two elements or carries an altitude as well.
    JsonHelper::saveGeoCoordinateArray(polygonPathEdit(), false, vertices);
    record.insert(QStringLiteral("polygonVertex"), vertices);

    record.insert(QStringLiteral("takeoff"),
                  QJsonObject{ { QStringLiteral("lat"), number(_takeoffCoordinate.latitude()) },
                               { QStringLiteral("lon"), number(_takeoffCoordinate.longitude()) },
                               { QStringLiteral("alt"), number(_takeoffCoordinate.altitude()) },
                               { QStringLiteral("followTerrain"), _missionEntryMode },   // the entry mode
                               { QStringLiteral("takeoffAlt"), number(_missionEntryTakeoffAlt) },
                               { QStringLiteral("altTolerance"), number(_altTolerance) } });

    QJsonObject camera;
    MorvikMissionController* table = _cameraTable();
    // The index may be negative or lie beyond the table, so it is checked before the row is
    // fetched. The row's figures are saved beside the index because the same index can mean
    // another camera in another table; readRecord compares them before it trusts the index.
    if (table && _currentCameraIndex >= 0 && _currentCameraIndex < table->cameras()->count()) {
        if (auto* row = qobject_cast<CameraMetaData*>(table->cameras()->get(_currentCameraIndex))) {
            camera.insert(QStringLiteral("index"), _currentCameraIndex);
            camera.insert(QStringLiteral("name"), row->canonicalName());
            camera.insert(QStringLiteral("sensorWidth"), number(row->sensorWidth()));
            camera.insert(QStringLiteral("sensorHeight"), number(row->sensorHeight()));
            camera.insert(QStringLiteral("imageWidth"), number(row->imageWidth()));
            camera.insert(QStringLiteral("imageHeight"), number(row->imageHeight()));
            camera.insert(QStringLiteral("focalLength"), number(row->focalLength()));
            camera.insert(QStringLiteral("minTriggerInterval"), number(row->minTriggerInterval()));
        }
    }
    // An index without a camera row writes an empty object.
    record.insert(QStringLiteral("camaera"), camera);

    // Orientation and trigger mode are written as plain integers of their enumerations, so
    // renumbering those values would change the meaning of existing files.
    record.insert(QStringLiteral("basicSetting"),
                  QJsonObject{ { QStringLiteral("cameraOrientation"), _cameraOrientation },
                               { QStringLiteral("cameraTriggerMode"), _cameraTriggerMode },
                               { QStringLiteral("flightAlt"), number(_flightAlt) },
                               { QStringLiteral("pixelRes"), number(_pixelRes) },
                               { QStringLiteral("triggerIterval"), number(_triggerIterval) },
                               { QStringLiteral("flightSpeed"), number(_flightSpeed) },
                               { QStringLiteral("pathDistance"), number(_pathDistance) },
                               { QStringLiteral("triggerDistance"), number(_triggerDistance) } });

    record.insert(QStringLiteral("advancedSetting"),
                  QJsonObject{ { QStringLiteral("isFollowTerrain"), _followTerrain },
                               { QStringLiteral("isFollowRadar"), _followRadar },
                               { QStringLiteral("radarCaliEnable"), _radarCaliEnable },
                               { QStringLiteral("missionFinishAcion"), _missionFinishAcion },
                               { QStringLiteral("frontOverlap"), number(_frontOverlap) },
                               { QStringLiteral("sideOverlap"), number(_sideOverlap) },
                               { QStringLiteral("turnAroundDistance"), number(_turnAroundDistance) },
                               { QStringLiteral("routeAngle"), number(_routeAngle) },
                               { QStringLiteral("polygonMargin"), number(_polygonMargin) },
                               { QStringLiteral("vehicleYaw"), number(_vehicleYaw) },
                               { QStringLiteral("landAlt"), number(_landAlt) } });

    // The model holds no entry or both; a single entry writes the first only.
    if (_radarModel->count() > 0) {
        // The order in the model decides which entry is first and which is second; readRecord
        // relies on the same order when it hands the settings back by index.
        if (auto* first = qobject_cast<RadarCalibrationMission*>(_radarModel->get(0))) {
            record.insert(QStringLiteral("firstRadarCaliSetting"), radarObject(first));
        }
        if (_radarModel->count() > 1) {
            if (auto* second = qobject_cast<RadarCalibrationMission*>(_radarModel->get(1))) {
                record.insert(QStringLiteral("secondRadarCaliSetting"), radarObject(second));
            }
        }
    }

    // Inserted last because QJsonObject is a value: anything added to record after this would not
    // reach the mission.
    mission.insert(typeString(MappingPolygonType), record);
}

// Returns false only for an unreadable vertex list, and by then the address and date may already
// be restored, so the caller has to discard the mission, as loadMissionDocument does. The sections
// are applied in a fixed order: vertices, camera, takeoff, basic and advanced settings, the camera
// footprint, and the radar entries at the end. Vertices are appended, so it expects a newly made
// mission.
bool MorvikMappingAreaMission::readRecord(const QJsonObject& record)
{
    QString text;
    if (readText(record, QStringLiteral("address"), text)) {
        restoreAddress(text);
    }
    if (readText(record, QStringLiteral("date"), text)) {
        restoreDate(text);
    }

    // A record without the key loads with no vertices added. A value that is not an array is
    // swapped for an empty array, so only a bad element inside a real array can refuse the file.
    if (record.contains(QStringLiteral("polygonVertex"))) {
        const QJsonValue value = record.value(QStringLiteral("polygonVertex"));
        QList<QGeoCoordinate> vertices;
        QString error;
        // Any element that is not [latitude, longitude] ends the load.
        if (!JsonHelper::loadGeoCoordinateList(value.isArray() ? value : QJsonValue(QJsonArray()), false, vertices, error)) {
            return false;
        }
        for (const QGeoCoordinate& vertex : qAsConst(vertices)) {
            appendVertex(vertex);
        }
        // Done once after the whole list, as the centre of a partly filled polygon is of no use.
        updateCenter();
    }

    const QJsonObject camera = toObject(record.value(QStringLiteral("camaera")));
    // The writer stores an empty object when it had no camera row, so a missing "index" means that
    // the file names no camera and the mission keeps the one it was constructed with.
    if (record.contains(QStringLiteral("camaera")) && camera.contains(QStringLiteral("index"))) {
        // An index that is not a whole number becomes 0. That is harmless to the choice below,
        // because row 0 must still match in name and figures.
        const int index = toInteger(camera.value(QStringLiteral("index")));
        const QString name = toText(camera.value(QStringLiteral("name")));
        // The order of these six values is shared with the comparison and with the arguments of
        // addNewCamera below; all three must change together. A missing figure counts as 0.
        const double values[] = { toNumber(camera.value(QStringLiteral("sensorWidth"))),
                                  toNumber(camera.value(QStringLiteral("sensorHeight"))),
                                  toNumber(camera.value(QStringLiteral("imageWidth"))),
                                  toNumber(camera.value(QStringLiteral("imageHeight"))),
                                  toNumber(camera.value(QStringLiteral("focalLength"))),
                                  toNumber(camera.value(QStringLiteral("minTriggerInterval"))) };
        MorvikMissionController* table = _cameraTable();
        CameraMetaData* row = nullptr;
        if (table && index >= 0 && index < table->cameras()->count()) {
            row = qobject_cast<CameraMetaData*>(table->cameras()->get(index));
        }
        // Only the row at the saved index is compared, not the whole table. If the file says index
        // 2 with a focal length of 8.8 and row 2 has the same name but 10.3, the row is not the
        // same and the file's figures go to addNewCamera. A null row ends the test before it is
        // dereferenced.
        const bool same = row && row->canonicalName() == name && sameCameraValue(row->sensorWidth(), values[0])
                          && sameCameraValue(row->sensorHeight(), values[1]) && sameCameraValue(row->imageWidth(), values[2])
                          && sameCameraValue(row->imageHeight(), values[3]) && sameCameraValue(row->focalLength(), values[4])
                          && sameCameraValue(row->minTriggerInterval(), values[5]);
        if (same) {
            {
                // The controller follows the file's row without announcing it.
                const QSignalBlocker quiet(table);
                table->setCurrentCameraIndex(index);
            }
            setCurrentCameraIndex(index);
            emit currentCameraIndexChanged();
        } else if (table) {
            // Also reached when the index lies outside the table. Without a table neither branch
            // runs and the camera stays as constructed.
            table->addNewCamera(name, values[0], values[1], values[2], values[3], values[4], values[5]);
        }
    }

    // Scratch variables shared by the sections below. They keep the value of an earlier read when
    // a key is missing, so they may be used only after the read has returned true.
    double value = 0;
    int integer = 0;
    bool flag = false;
    if (record.contains(QStringLiteral("takeoff"))) {
        const QJsonObject takeoff = toObject(record.value(QStringLiteral("takeoff")));
        // Starts invalid and is set as a whole, so a "takeoff" object without "lat" or "lon"
        // replaces the constructed coordinate with an invalid one.
        QGeoCoordinate coordinate;
        if (readNumber(takeoff, QStringLiteral("lat"), value)) {
            coordinate.setLatitude(value);
        }
        if (readNumber(takeoff, QStringLiteral("lon"), value)) {
            coordinate.setLongitude(value);
        }
        if (readNumber(takeoff, QStringLiteral("alt"), value)) {
            coordinate.setAltitude(value);
        }
        setTakeoffCoordinate(coordinate);
        // Other integers are ignored and the constructed mode stays. A value of another type
        // arrives here as 0 and has to pass the same test.
        if (readInteger(takeoff, QStringLiteral("followTerrain"), integer)
            && (integer == MissionEntryExitModeSimple || integer == MissionEntryExitModeEfficiency)) {
            setMissionEntryMode(integer);
        }
        if (readNumber(takeoff, QStringLiteral("altTolerance"), value)) {
            setAltTolerance(value);
        }
        if (readNumber(takeoff, QStringLiteral("takeoffAlt"), value)) {
            setMissionEntryTakeoffAlt(value);
        }
    }

    if (record.contains(QStringLiteral("basicSetting"))) {
        // A section that is not an object becomes an empty one, so none of its keys is found and
        // nothing is set.
        const QJsonObject basic = toObject(record.value(QStringLiteral("basicSetting")));
        if (readInteger(basic, QStringLiteral("cameraOrientation"), integer)
            && (integer == LandscapeOrientation || integer == PortraitOrientation)) {
            setCameraOrientation(integer);
        }
        // The time trigger (2) has no form in the file's reader.
        if (readInteger(basic, QStringLiteral("cameraTriggerMode"), integer) && (integer == HoverAndTrig || integer == FixedDistanceTrig)) {
            setCameraTriggerMode(integer);
        }
        // For this and the numbers that follow, a present value that is null or text is applied as
        // 0; only a missing key keeps the constructed value.
        if (readNumber(basic, QStringLiteral("flightAlt"), value)) {
            setFlightAltDirect(value);
        }
        if (readNumber(basic, QStringLiteral("pixelRes"), value)) {
            setPixelResDirect(value);
        }
        if (readNumber(basic, QStringLiteral("triggerIterval"), value)) {
            setTriggerItervalDirect(value);
        }
        if (readNumber(basic, QStringLiteral("flightSpeed"), value)) {
            setFlightSpeedDirect(value);
        }
        if (readNumber(basic, QStringLiteral("pathDistance"), value)) {
            setPathDistance(value);
        }
        if (readNumber(basic, QStringLiteral("triggerDistance"), value)) {
            setTriggerDistance(value);
        }
    }

    if (record.contains(QStringLiteral("advancedSetting"))) {
        const QJsonObject advanced = toObject(record.value(QStringLiteral("advancedSetting")));
        if (readNumber(advanced, QStringLiteral("landAlt"), value)) {
            setLandAlt(value);
        }
        // Stored straight: no signal, no status change.
        readNumber(advanced, QStringLiteral("frontOverlap"), _frontOverlap);
        // The member itself is the output argument, which works because readNumber leaves it
        // untouched when the key is missing.
        readNumber(advanced, QStringLiteral("sideOverlap"), _sideOverlap);
        readNumber(advanced, QStringLiteral("turnAroundDistance"), _turnAroundDistance);
        // The yaw cannot go through readNumber, because a NaN yaw is written as null and would
        // come back as 0, which is a heading of its own. Here null gives NaN again, 90 gives 90,
        // and a value such as true gives 0.
        if (advanced.contains(QStringLiteral("vehicleYaw"))) {
            const QJsonValue yaw = advanced.value(QStringLiteral("vehicleYaw"));
            const QString yawText = yaw.toString();
            // The isString test has to come before the look at the text: toString gives an empty
            // string for a number too, so without it a yaw of 90 would count as empty. Text other
            // than these three forms, "90" included, falls through to 0.
            if (yaw.isNull() || (yaw.isString() && (yawText == QLatin1String("NaN") || yawText == QLatin1String("null") || yawText.isEmpty()))) {
                setVehicleYawNaN();
            } else if (yaw.isDouble()) {
                setVehicleYaw(yaw.toDouble());
            } else {
                setVehicleYaw(0);
            }
        }
        readNumber(advanced, QStringLiteral("routeAngle"), _routeAngle);
        readNumber(advanced, QStringLiteral("polygonMargin"), _polygonMargin);
        if (readBoolean(advanced, QStringLiteral("isFollowRadar"), flag)) {
            setFollowRadar(flag);
        }
        if (readBoolean(advanced, QStringLiteral("isFollowTerrain"), flag)) {
            setFollowTerrain(flag);
        }
        // A range test, so it relies on the finish actions being numbered without gaps from
        // ReturnToHome to LandNow. An action added outside that range would be ignored on reading
        // until the test is widened.
        if (readInteger(advanced, QStringLiteral("missionFinishAcion"), integer) && integer >= ReturnToHome && integer <= LandNow) {
            setMissionFinishAcion(integer);
        }
    }

    // Called once, after the camera, orientation and flight figures have been taken from the file;
    // called earlier it would run on constructed values.
    updateCameraFootprint();

    // The calibrations come as a pair: with only one of the two keys present, neither is created.
    if (record.contains(QStringLiteral("firstRadarCaliSetting")) && record.contains(QStringLiteral("secondRadarCaliSetting"))) {
        const QJsonObject settings[] = { toObject(record.value(QStringLiteral("firstRadarCaliSetting"))),
                                         toObject(record.value(QStringLiteral("secondRadarCaliSetting"))) };
        // Each centre starts invalid and gets only the parts present in the file. Its altitude
        // comes from "flightAlt", as the entry has no altitude key of its own.
        QGeoCoordinate centres[2];
        for (int i = 0; i < 2; i++) {
            if (readNumber(settings[i], QStringLiteral("lat"), value)) {
                centres[i].setLatitude(value);
            }
            if (readNumber(settings[i], QStringLiteral("lon"), value)) {
                centres[i].setLongitude(value);
            }
            if (readNumber(settings[i], QStringLiteral("flightAlt"), value)) {
                centres[i].setAltitude(value);
            }
        }
        // Must come before the loop, which fetches the entries from the model and puts the saved
        // figures on them.
        createRadarCalibrations(centres[0], centres[1]);
        // The second bound covers a model that holds fewer than two entries after the call.
        for (int i = 0; i < 2 && i < _radarModel->count(); i++) {
            auto* radar = qobject_cast<RadarCalibrationMission*>(_radarModel->get(i));
            if (!radar) {
                continue;
            }
            // "flightAlt" is read without a presence test: 0 when missing.
            radar->setFlightAlt(toNumber(settings[i].value(QStringLiteral("flightAlt"))));
            // Speed and radius are set only when present; otherwise the entry keeps what it had
            // after its creation.
            if (readNumber(settings[i], QStringLiteral("flightSpeed"), value)) {
                radar->setFlightSpeed(value);
            }
            if (readNumber(settings[i], QStringLiteral("radius"), value)) {
                radar->setRadius(value);
            }
        }
    }
    return true;
}
