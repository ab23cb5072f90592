// The record of a waypoint mission in its ".mission" file: the takeoff point,
// the mission settings ("generalSetting") and every waypoint with its actions
// ("waypointItems", "actionListV2").

#include "MorvikAltitudeFrames.h"
#include "MorvikMissionFile.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "WaypointAction.h"
#include "WaypointItem.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QStringList>

#include <cmath>

using namespace MorvikMissionFile;

namespace {

// The heading a waypoint file writes for "no fixed heading" (and for 0).
constexpr double kWaypointYawNotSet = 1000;
// A file heading beyond this magnitude means "no fixed heading".
constexpr double kWaypointYawLimit = 360;
// What a route read from a file may hold: altitudes in metres, speeds in
// metres per second, other values (times, distances, angles) in their units.
constexpr double kWaypointAltitudeLimit = 100000;
constexpr double kWaypointSpeedLimit    = 1000;
// These limits are applied by recordProblem alone. The reading methods store what they find, so a
// record has to pass that check before it is read.
constexpr double kWaypointValueLimit    = 1000000;

// The frames a waypoint's altitude is flown in: above sea level, above
// home, above terrain.
constexpr int kRecordFrameAboveHome = MorvikAltitudeFrames::kAboveHome;
// This list feeds the text of the error messages, while MorvikAltitudeFrames::isKnown decides what
// is accepted. A frame added there should be added here as well, or the message will not name it.
constexpr int kRecordFrames[] = { MorvikAltitudeFrames::kAboveSeaLevel, MorvikAltitudeFrames::kAboveHome,
                                  MorvikAltitudeFrames::kAboveTerrain };

// Shared by the reader and by recordFrameValue, so that both accept the same set of frames.
bool knownRecordFrame(int frame)
{
    return MorvikAltitudeFrames::isKnown(frame);
}

// A frame key as the station writes it: an integral JSON number that is one
// of the frames above (a string, a fraction or any other number is not).
bool recordFrameValue(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    // The order of the tests matters: the cast to int is reached only by a whole number of small
    // size, as casting a double beyond the range of int is undefined. 3.5 fails the first test
    // because its floor is 3, and 300 fails the second.
    return std::floor(number) == number && std::fabs(number) <= 255 && knownRecordFrame(int(number));
}

// A value of the file as it stands there: 6, 10.5, "10", true, null.
QString valueText(const QJsonValue& value)
{
    // QJsonDocument takes an array or an object at its top, not a bare value, so the value is
    // wrapped in an array and the brackets are cut off again: 10.5 becomes [10.5] and then 10.5. A
    // string keeps its quotes, which lets a message tell "10" from 10.
    const QByteArray text = QJsonDocument(QJsonArray{ value }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

QString framesText()
{
    QStringList frames;
    for (int frame : kRecordFrames) {
        frames << QString::number(frame);
    }
    return frames.join(QStringLiteral(", "));
}

// Used for the takeoff point and as the base of a waypoint's object. The three keys are the ones
// recordProblem checks with its point table.
QJsonObject coordinateObject(const QGeoCoordinate& coordinate)
{
    return QJsonObject{ { QStringLiteral("lat"), number(coordinate.latitude()) },
                        { QStringLiteral("lon"), number(coordinate.longitude()) },
                        { QStringLiteral("alt"), number(coordinate.altitude()) } };
}

// The key strings are part of the file format and stand in three places: here, in
// readRecordWaypoints and partly in recordProblem's action table. They have to match letter for
// letter, "conditioanYaw" and "gimbalPicth" included, or the value is neither restored nor
// checked.
QJsonObject actionObject(const WaypointAction* action)
{
    QJsonObject object;
    object.insert(QStringLiteral("actionCmd"), action->action());
    object.insert(QStringLiteral("camTriDis"), number(action->camTriDis()));
    object.insert(QStringLiteral("delayUntilSec"), number(action->delayUntilSec()));
    object.insert(QStringLiteral("conditioanYaw"), number(action->conditioanYaw()));
    object.insert(QStringLiteral("jumpRepeat"), action->jumpRepeat());
    object.insert(QStringLiteral("jumpIndex"), action->jumpIndex());
    object.insert(QStringLiteral("servoIndex"), action->servoIndex());
    object.insert(QStringLiteral("servoPWM"), action->servoPWM());
    object.insert(QStringLiteral("landAlt"), number(action->landAlt()));
    object.insert(QStringLiteral("landYaw"), number(action->landYaw()));
    object.insert(QStringLiteral("gimbalPicth"), number(action->gimbalPitch()));
    object.insert(QStringLiteral("gimbalYaw"), number(action->gimbalYaw()));
    // Optional: files without it (and readers that do not know it) take
    // photos by distance from the first distance on.
    if (action->camTriAtOnce()) {
        object.insert(QStringLiteral("camTriAtOnce"), true);
    }
    return object;
}

// Extends the coordinate object, so a waypoint's position lies at the same level as its settings
// and the reader can take it from the element itself.
QJsonObject waypointObject(WaypointItem* item)
{
    QJsonObject object = coordinateObject(item->coord());
    object.insert(QStringLiteral("flightAlt"), number(item->flightAlt()));
    object.insert(QStringLiteral("flightSpeed"), number(item->flightSpeed()));
    const double yaw = item->vehicleYaw();
    // NaN has no form in JSON, so it is replaced by 1000, which the reader turns back into NaN
    // because it lies beyond 360. A heading of 90 is written as 90. A heading of 0 takes the same
    // path as NaN and comes back as no fixed heading.
    object.insert(QStringLiteral("vehicleYaw"), std::isnan(yaw) || yaw == 0 ? kWaypointYawNotSet : yaw);
    object.insert(QStringLiteral("delayTime"), number(item->delayTime()));
    object.insert(QStringLiteral("climbSpeed"), number(item->climbSpeed()));
    object.insert(QStringLiteral("descentSpeed"), number(item->descentSpeed()));
    object.insert(QStringLiteral("turnMode"), item->turnMode());
    // Only a route kept in the vehicle's frames has another frame than above
    // home: its altitudes mean nothing without it.
    if (item->frame() != kRecordFrameAboveHome) {
        object.insert(QStringLiteral("frame"), item->frame());
    }
    QJsonArray actions;
    // The array keeps the order of the waypoint's actions, and null entries leave no gap in it.
    for (WaypointAction* action : item->actions()) {
        if (action) {
            actions.append(actionObject(action));
        }
    }
    object.insert(QStringLiteral("actionListV2"), actions);
    return object;
}

} // namespace

void MorvikWaypointMission::toJson(QJsonObject& mission)
{
    // Held until the method returns, so the settings and the waypoints in the record belong to one
    // state as far as other users of this mutex are concerned.
    QMutexLocker locker(&_mutex);

    mission.insert(QStringLiteral("missionType"), typeString(WayPointType));

    QJsonObject record = baseRecord(this);
    record.insert(QStringLiteral("takeoff"), coordinateObject(_takeoffCoordinate));

    QJsonObject general;
    general.insert(QStringLiteral("loopWaypointIndex"), _loopWaypointIndex);
    general.insert(QStringLiteral("missionFinishAcion"), _missionFinishAcion);
    general.insert(QStringLiteral("returnAlt"), number(_returnAlt));
    general.insert(QStringLiteral("flightAlt"), number(_flightAlt));
    general.insert(QStringLiteral("flightSpeed"), number(_flightSpeed));
    general.insert(QStringLiteral("vehicleYaw"), number(_vehicleYaw));
    general.insert(QStringLiteral("turnRadius"), number(_turnRadius));
    general.insert(QStringLiteral("followTerrain"), _followTerrain);
    general.insert(QStringLiteral("followRadar"), _followRadar);
    general.insert(QStringLiteral("speedEnable"), _speedEnable);
    general.insert(QStringLiteral("yawEnable"), _yawEnable);
    general.insert(QStringLiteral("turnRadiusEnable"), _turnRadiusEnable);
    general.insert(QStringLiteral("missionLoop"), _missionLoop);
    general.insert(QStringLiteral("climbSpeed"), number(_climbSpeed));
    general.insert(QStringLiteral("descentSpeed"), number(_descentSpeed));
    general.insert(QStringLiteral("entrySpeed"), number(_entrySpeed));
    general.insert(QStringLiteral("delayTime"), number(_delayTime));
    general.insert(QStringLiteral("turnMode"), _turnMode);
    general.insert(QStringLiteral("customReturnCoordEnable"), _customReturnCoordEnable);
    general.insert(QStringLiteral("customReturnCoordLat"), number(_customReturnCoord.latitude()));
    general.insert(QStringLiteral("customReturnCoordLon"), number(_customReturnCoord.longitude()));
    general.insert(QStringLiteral("customReturnCoordAlt"), number(_customReturnCoord.altitude()));
    // The frame keys depend on one switch and are written together, because recordProblem refuses
    // a file that has "returnAltFrame" without "useItemFrame", or a true "useItemFrame" without
    // "returnAltFrame".
    if (_useItemFrame) {
        general.insert(QStringLiteral("useItemFrame"), true);
        general.insert(QStringLiteral("returnAltFrame"), _returnFrame);
        // An unknown home altitude is left out, since JSON cannot carry NaN or infinity. The
        // reader then finds no key and sets nothing.
        if (std::isfinite(_homeAltitude)) {
            general.insert(QStringLiteral("homeAltitude"), _homeAltitude);
        }
    }
    record.insert(QStringLiteral("generalSetting"), general);

    QJsonArray waypoints;
    for (WaypointItem* item : waypointItems()) {
        if (item) {
            waypoints.append(waypointObject(item));
        }
    }
    record.insert(QStringLiteral("waypointItems"), waypoints);

    mission.insert(typeString(WayPointType), record);
}

// Reads the whole record in one call: a slice of -1 switches the time limit off, so the loop runs
// to the end and closes the bulk load that beginReadRecord opened. A caller that wants to stay
// responsive calls the two steps itself and repeats the second until it returns true.
void MorvikWaypointMission::readRecord(const QJsonObject& record)
{
    beginReadRecord(record);
    readRecordWaypoints(-1);
}

// First step of reading: restores the texts, the takeoff point and the settings, then stores the
// waypoint array for readRecordWaypoints. It creates no waypoints from that array itself. Settings
// are applied key by key, so those guarded by a successful read keep their present value when the
// file does not have them.
void MorvikWaypointMission::beginReadRecord(const QJsonObject& record)
{
    QString text;
    if (readText(record, QStringLiteral("address"), text)) {
        restoreAddress(text);
    }
    if (readText(record, QStringLiteral("date"), text)) {
        restoreDate(text);
    }

    if (record.contains(QStringLiteral("takeoff"))) {
        setTakeoffCoordinate(readCoordinate(toObject(record.value(QStringLiteral("takeoff"))), true));
    }

    if (record.contains(QStringLiteral("generalSetting"))) {
        const QJsonObject general = toObject(record.value(QStringLiteral("generalSetting")));
        int integer = 0;
        bool flag = false;
        double value = 0;
        if (readInteger(general, QStringLiteral("loopWaypointIndex"), integer)) {
            setLoopWaypointIndex(integer);
        }
        // A finish action outside ReturnToHome to LandNow is ignored and the present one stays;
        // recordProblem has no test for this key, so the range is kept here.
        if (readInteger(general, QStringLiteral("missionFinishAcion"), integer) && integer >= ReturnToHome
            && integer <= LandNow) {
            setMissionFinishAcion(integer);
        }
        if (readBoolean(general, QStringLiteral("speedEnable"), flag)) {
            setSpeedEnable(flag);
        }
        // Has to be read before "vehicleYaw", whose condition further down looks at the switch set
        // here.
        if (readBoolean(general, QStringLiteral("yawEnable"), flag)) {
            setYawEnable(flag);
        }
        if (readBoolean(general, QStringLiteral("turnRadiusEnable"), flag)) {
            setTurnRadiusEnable(flag);
        }
        if (readNumber(general, QStringLiteral("flightAlt"), value)) {
            setFlightAltKeepTakeoff(value);
        }
        if (readNumber(general, QStringLiteral("returnAlt"), value)) {
            setReturnAlt(value);
        }
        // A fixed heading counts only while the file's yaw switch is on.
        if (_yawEnable && readNumber(general, QStringLiteral("vehicleYaw"), value)) {
            setVehicleYaw(value);
        }
        if (readNumber(general, QStringLiteral("turnRadius"), value)) {
            setTurnRadius(value);
        }
        if (readBoolean(general, QStringLiteral("followTerrain"), flag)) {
            setFollowTerrain(flag);
        }
        if (readBoolean(general, QStringLiteral("followRadar"), flag)) {
            setFollowRadar(flag);
        }
        // Stored straight: no signal, no status change (the controller's
        // finish announces the ones the pages show).
        readNumber(general, QStringLiteral("flightSpeed"), _flightSpeed);
        readNumber(general, QStringLiteral("climbSpeed"), _climbSpeed);
        readNumber(general, QStringLiteral("descentSpeed"), _descentSpeed);
        readNumber(general, QStringLiteral("entrySpeed"), _entrySpeed);
        readNumber(general, QStringLiteral("delayTime"), _delayTime);
        readInteger(general, QStringLiteral("turnMode"), _turnMode);
        readInteger(general, QStringLiteral("missionLoop"), _missionLoop);
        // The condition is whether the switch could be read, not whether it is on. A return point
        // that is switched off is therefore restored too and is there when the user turns it on
        // again.
        if (readBoolean(general, QStringLiteral("customReturnCoordEnable"), _customReturnCoordEnable)) {
            if (readNumber(general, QStringLiteral("customReturnCoordLat"), value)) {
                _customReturnCoord.setLatitude(value);
            }
            if (readNumber(general, QStringLiteral("customReturnCoordLon"), value)) {
                _customReturnCoord.setLongitude(value);
            }
            if (readNumber(general, QStringLiteral("customReturnCoordAlt"), value)) {
                _customReturnCoord.setAltitude(value);
            }
        }
        // A route read back from the vehicle keeps its frames.
        if (readBoolean(general, QStringLiteral("useItemFrame"), flag)) {
            setUseItemFrame(flag);
        }
        // A number that is not a known frame is dropped and the present return frame stays.
        if (readInteger(general, QStringLiteral("returnAltFrame"), integer) && knownRecordFrame(integer)) {
            setReturnFrame(integer);
        }
        if (readNumber(general, QStringLiteral("homeAltitude"), value) && std::isfinite(value)) {
            setHomeAltitude(value);
        }
    }

    const QJsonValue items = record.value(QStringLiteral("waypointItems"));
    // A missing or non-array value becomes an empty array. readRecordWaypoints then has nothing to
    // load but still finishes the bulk load, so no special case is needed.
    _recordWaypoints = items.isArray() ? items.toArray() : QJsonArray();
    _recordNext = 0;
    // Stays open across calls until readRecordWaypoints reaches the end of the array. Whoever
    // calls this method must carry on until that one returns true, or the bulk load is never
    // closed.
    _beginBulkLoad();
}

// Second step of reading: loads waypoints from the stored array, starting at _recordNext. Returns
// false when the time slice is used up and more elements remain, and true once the array is
// finished and the bulk load is closed. A negative slice means no time limit.
bool MorvikWaypointMission::readRecordWaypoints(int sliceMsecs)
{
    QElapsedTimer slice;
    slice.start();
    const QJsonArray& array = _recordWaypoints;
    for (int i = _recordNext; i < array.count(); i++) {
        // Asking for i > _recordNext lets each call handle at least one element, so even a slice
        // of 0 makes progress. With _recordNext at 4 and a slice of 0, element 4 is loaded, then i
        // = 5 is stored and the call returns. The test comes before the element is touched, so
        // nothing is loaded twice.
        if (sliceMsecs >= 0 && i > _recordNext && slice.elapsed() >= sliceMsecs) {
            _recordNext = i;
            return false;
        }
        if (!array.at(i).isObject()) {
            continue; // the position is still used up
        }
        const QJsonObject element = array.at(i).toObject();
        appendWaypoint(readCoordinate(element, true));

        // Settings and actions go to the waypoint at this position, which is
        // not this element's waypoint when an element became the takeoff
        // point or was skipped.
        WaypointItem* item = waypointAt(i);
        // With no waypoint at this position the element's settings and actions are dropped, while
        // the coordinate appended above remains.
        if (!item) {
            continue;
        }
        double value = 0;
        int integer = 0;
        // Only values found in the element are set; for the others the waypoint keeps what it had
        // after being appended.
        if (readNumber(element, QStringLiteral("flightAlt"), value)) {
            item->setFlightAlt(value);
        }
        if (readNumber(element, QStringLiteral("flightSpeed"), value)) {
            item->setFlightSpeed(value);
        }
        if (readNumber(element, QStringLiteral("delayTime"), value)) {
            item->setDelayTime(value);
        }
        if (readNumber(element, QStringLiteral("climbSpeed"), value)) {
            item->setClimbSpeed(value);
        }
        if (readNumber(element, QStringLiteral("descentSpeed"), value)) {
            item->setDescentSpeed(value);
        }
        if (readInteger(element, QStringLiteral("turnMode"), integer)) {
            item->setTurnMode(integer);
        }
        // No frame written: above home (a new waypoint of a route kept in
        // the vehicle's frames takes the route's).
        const bool framed = readInteger(element, QStringLiteral("frame"), integer) && knownRecordFrame(integer);
        // When no valid frame was read, the variable can still hold the turn mode from above, or a
        // frame number that is not known, so it is used only if the flag is set.
        item->setFrame(framed ? integer : kRecordFrameAboveHome);
        if (readNumber(element, QStringLiteral("vehicleYaw"), value)) {
            // The comparison is strict: 360 and -360 are still headings, while 1000, the value
            // waypointObject writes, becomes NaN.
            if (std::fabs(value) > kWaypointYawLimit) {
                item->setVehicleYawQuietly(qQNaN());
            } else {
                item->setVehicleYaw(value);
            }
        }

        const QJsonValue actions = element.value(QStringLiteral("actionListV2"));
        // This leaves the rest of the element, so any further waypoint key has to be read before
        // the actions.
        if (!actions.isArray()) {
            continue;
        }
        for (const QJsonValue& entry : actions.toArray()) {
            const QJsonObject object = toObject(entry);
            // An action without a command cannot be built, so such an entry is passed over and the
            // next one is tried.
            if (entry.isNull() || !object.contains(QStringLiteral("actionCmd"))) {
                continue;
            }
            // The fields are filled directly and the action joins the waypoint last, so the
            // waypoint receives it with its values in place.
            auto* action = new WaypointAction(item, this, toInteger(object.value(QStringLiteral("actionCmd"))));
            readInteger(object, QStringLiteral("jumpIndex"), action->_jumpIndex);
            readNumber(object, QStringLiteral("camTriDis"), action->_camTriDis);
            readNumber(object, QStringLiteral("delayUntilSec"), action->_delayUntilSec);
            readNumber(object, QStringLiteral("conditioanYaw"), action->_conditioanYaw);
            readInteger(object, QStringLiteral("jumpRepeat"), action->_jumpRepeat);
            readInteger(object, QStringLiteral("servoIndex"), action->_servoIndex);
            readInteger(object, QStringLiteral("servoPWM"), action->_servoPWM);
            readNumber(object, QStringLiteral("landAlt"), action->_landAlt);
            readNumber(object, QStringLiteral("landYaw"), action->_landYaw);
            readNumber(object, QStringLiteral("gimbalPicth"), action->_gimbalPitch);
            readNumber(object, QStringLiteral("gimbalYaw"), action->_gimbalYaw);
            // A missing key reads as false, which matches actionObject writing the key only when
            // it is true.
            action->_camTriAtOnce = object.value(QStringLiteral("camTriAtOnce")).toBool();
            item->addAction(action);
        }
    }
    // The count has to be taken before the next line: array is a reference to _recordWaypoints, so
    // once that member is emptied the count would be 0.
    _recordNext = array.count();
    _recordWaypoints = QJsonArray();
    // Reached only at the end of the array. The early return above leaves the bulk load open on
    // purpose of the next slice, which continues it.
    _endBulkLoad();
    return true;
}

// Checks a record without changing the mission and returns the first problem as text for the user,
// or an empty string if there is none. The order is takeoff point, setting ranges, setting frames,
// then the waypoints in file order, each with its actions. A missing key is no problem in the
// range checks, since the reader does without it.
QString MorvikWaypointMission::recordProblem(const QJsonObject& record)
{
    // Each value as the reader takes it (a value of another JSON type reads
    // as 0), within what a route can hold and the wire can carry.
    struct Range {
        // Both bounds belong to the range, so a latitude of exactly 90 passes.
        const char* key;
        double      low;
        double      high;
    };
    static const Range kPoint[] = {
        { "lat", -90, 90 }, { "lon", -180, 180 }, { "alt", -kWaypointAltitudeLimit, kWaypointAltitudeLimit },
    };
    // The heading is not in this table because the reader gives values beyond 360 a meaning of
    // their own; the 1000 written for no fixed heading has to pass.
    static const Range kWaypoint[] = {
        { "flightAlt", -kWaypointAltitudeLimit, kWaypointAltitudeLimit },
        { "flightSpeed", 0, kWaypointSpeedLimit }, { "climbSpeed", 0, kWaypointSpeedLimit },
        { "descentSpeed", 0, kWaypointSpeedLimit }, { "delayTime", 0, kWaypointValueLimit },
    };
    static const Range kGeneral[] = {
        { "flightAlt", -kWaypointAltitudeLimit, kWaypointAltitudeLimit },
        { "returnAlt", -kWaypointAltitudeLimit, kWaypointAltitudeLimit },
        { "flightSpeed", 0, kWaypointSpeedLimit }, { "climbSpeed", 0, kWaypointSpeedLimit },
        { "descentSpeed", 0, kWaypointSpeedLimit }, { "entrySpeed", 0, kWaypointSpeedLimit },
        { "delayTime", 0, kWaypointValueLimit }, { "turnRadius", 0, kWaypointValueLimit },
        { "customReturnCoordLat", -90, 90 }, { "customReturnCoordLon", -180, 180 },
        { "customReturnCoordAlt", -kWaypointAltitudeLimit, kWaypointAltitudeLimit },
    };
    static const Range kAction[] = {
        { "camTriDis", -kWaypointValueLimit, kWaypointValueLimit },
        { "delayUntilSec", -kWaypointValueLimit, kWaypointValueLimit },
        { "conditioanYaw", -kWaypointValueLimit, kWaypointValueLimit },
        { "landAlt", -kWaypointAltitudeLimit, kWaypointAltitudeLimit },
        { "landYaw", -kWaypointValueLimit, kWaypointValueLimit },
        { "gimbalPicth", -kWaypointValueLimit, kWaypointValueLimit },
        { "gimbalYaw", -kWaypointValueLimit, kWaypointValueLimit },
    };
    // Runs one range table over one object and stops at the first value outside its range. An
    // empty result means that each value found was in range.
    auto check = [](const QJsonObject& object, const Range* ranges, int count) {
        for (int i = 0; i < count; i++) {
            const QString key = QString::fromLatin1(ranges[i].key);
            double value = 0;
            // Written as a negated "inside" test so that NaN, for which both comparisons are
            // false, counts as outside. A "lat" of 91 gives "lat 91 is outside -90 to 90".
            // QString::number uses six significant digits, so the limit of 1000000 appears as
            // 1e+06.
            if (readNumber(object, key, value) && !(value >= ranges[i].low && value <= ranges[i].high)) {
                return tr("%1 %2 is outside %3 to %4")
                    .arg(key, QString::number(value), QString::number(ranges[i].low), QString::number(ranges[i].high));
            }
        }
        return QString();
    };
    // The reference parameter keeps the array type, so the size is that of the whole table: 3 for
    // the point table. A pointer passed here would give a wrong count.
    auto count = [](const auto& array) { return int(sizeof(array) / sizeof(array[0])); };

    // The frame keys, which say what every altitude of the route means. The
    // station writes "useItemFrame" (true) and "returnAltFrame" together, for
    // a route that keeps the vehicle's frames, and a waypoint's "frame" when
    // it is not above home; files of routes made in the window, and older
    // files, have none of them and fly above home (or terrain, as their
    // terrain following says). One of the pair without the other, or a value
    // the station does not write, is refused: read as it would be, it would
    // fly another altitude silently.
    auto frameProblem = [](const QJsonObject& general) {
        const QString useKey = QStringLiteral("useItemFrame");
        const QString returnKey = QStringLiteral("returnAltFrame");
        // The type is tested first because toBool below turns a value such as 1 or "true" into
        // false, which would hide it.
        if (general.contains(useKey) && !general.value(useKey).isBool()) {
            return tr("%1 %2 is not true or false").arg(useKey, valueText(general.value(useKey)));
        }
        if (general.contains(returnKey) && !general.contains(useKey)) {
            return tr("%1 is missing (the file holds %2)").arg(useKey, returnKey);
        }
        // A switch that is absent or false does not ask for a return frame; only true does.
        if (general.value(useKey).toBool() && !general.contains(returnKey)) {
            return tr("%1 is missing (the file holds %2)").arg(returnKey, useKey);
        }
        // Applies to a return frame that is present whatever the switch says, so a bad number is
        // refused even with the switch off. The texts go into one arg call, which replaces the
        // markers in a single pass; a percent sign in the file's value is then not taken for a
        // marker.
        if (general.contains(returnKey) && !recordFrameValue(general.value(returnKey))) {
            return tr("%1 %2 is not one of the frames %3").arg(returnKey, valueText(general.value(returnKey)), framesText());
        }
        return QString();
    };

    QString problem;
    // The assignment inside the condition keeps the message for the return below. It runs only if
    // the key exists, and afterwards the text is empty again or the method has returned.
    if (record.contains(QStringLiteral("takeoff"))
        && !(problem = check(toObject(record.value(QStringLiteral("takeoff"))), kPoint, count(kPoint))).isEmpty()) {
        return tr("Takeoff point: %1").arg(problem);
    }
    if (record.contains(QStringLiteral("generalSetting"))
        && !(problem = check(toObject(record.value(QStringLiteral("generalSetting"))), kGeneral, count(kGeneral))).isEmpty()) {
        return tr("Mission setting: %1").arg(problem);
    }
    // A second pass over the same settings, after the ranges, so a value out of range is reported
    // before a frame problem.
    if (record.contains(QStringLiteral("generalSetting"))
        && !(problem = frameProblem(toObject(record.value(QStringLiteral("generalSetting"))))).isEmpty()) {
        return tr("Mission setting: %1").arg(problem);
    }
    // A value that is not an array gives an empty one, just as the reader then loads no waypoints.
    const QJsonArray array = record.value(QStringLiteral("waypointItems")).toArray();
    for (int i = 0; i < array.count(); i++) {
        // Passed over as in the reader, but the index still moves on, so the number in a message
        // is the position in the file.
        if (!array.at(i).isObject()) {
            continue;
        }
        const QJsonObject element = array.at(i).toObject();
        problem = check(element, kPoint, count(kPoint));
        // Each further test runs only while no problem is known, so a later one cannot overwrite
        // the first message.
        if (problem.isEmpty()) {
            problem = check(element, kWaypoint, count(kWaypoint));
        }
        const QString frameKey = QStringLiteral("frame");
        if (problem.isEmpty() && element.contains(frameKey) && !recordFrameValue(element.value(frameKey))) {
            problem = tr("%1 %2 is not one of the frames %3").arg(frameKey, valueText(element.value(frameKey)), framesText());
        }
        if (problem.isEmpty()) {
            for (const QJsonValue& entry : element.value(QStringLiteral("actionListV2")).toArray()) {
                problem = check(toObject(entry), kAction, count(kAction));
                if (!problem.isEmpty()) {
                    // Leaves the loop over the actions with the message kept; the test after it
                    // then returns it with the waypoint's number.
                    break;
                }
            }
        }
        if (!problem.isEmpty()) {
            // Counted from 1 in the file's order, as the list shows waypoints.
            return tr("Waypoint %1: %2").arg(i + 1).arg(problem);
        }
    }
    return QString();
}
