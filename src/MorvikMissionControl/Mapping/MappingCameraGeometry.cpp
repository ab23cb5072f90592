// The camera geometry of a mapping-area mission: the ground footprint of one
// photo, the pixel resolution, the distance between shots and between
// transects, and in fixed-distance triggering a speed the camera can keep up
// with.

#include "MorvikMappingAreaMission.h"

#include "CameraMetaData.h"
#include "MorvikMessages.h"

#include <cmath>

namespace {

const QString kManualModel = QStringLiteral("Manual");

bool isManual(const CameraMetaData* camera)
{
    return camera->model() == kManualModel;
}

} // namespace

void MorvikMappingAreaMission::_applyFootprint(double width, double height)
{
    double front = 0;
    double side = 0;
    if (_cameraOrientation == LandscapeOrientation) {
        front = height;
        side = width;
    } else if (_cameraOrientation == PortraitOrientation) {
        front = width;
        side = height;
    } else {
        return;
    }
    // A full overlap would give no distance at all: it is flown as 99.9 %.
    if (_frontOverlap >= 100) {
        _frontOverlap = kHighestOverlap;
    }
    _triggerDistance = (1 - _frontOverlap / 100) * front;
    emit triggerDistanceChanged();
    if (_sideOverlap >= 100) {
        _sideOverlap = kHighestOverlap;
    }
    _pathDistance = side - _sideOverlap / 100 * side;
    emit pathDistanceChanged();
}

void MorvikMappingAreaMission::mappingSettingChangedSlot()
{
    const CameraMetaData* row = camera();
    if (!row) {
        return;
    }
    if (!isManual(row)) {
        const double width = _flightAlt * row->sensorWidth() / row->focalLength();
        const double height = _flightAlt * row->sensorHeight() / row->focalLength();
        _pixelRes = width * 100 / row->imageWidth();
        emit pixelResChanged();
        _applyFootprint(width, height);

        if (_cameraTriggerMode == FixedDistanceTrig) {
            // Down from the top speed until the camera can take every shot;
            // never below the lowest speed (a speed of 0 would be uploaded
            // as a DO_CHANGE_SPEED of 0 and empty the flight time).
            double speed = kTopSearchSpeed;
            double interval = _triggerDistance / speed;
            while (row->minTriggerInterval() > interval && speed - kSearchSpeedStep >= kLowestSearchSpeed) {
                speed -= kSearchSpeedStep;
                interval = _triggerDistance / speed;
            }
            _triggerIterval = interval;
            _flightSpeed = speed;
            emit flightSpeedChanged();
            emit triggerItervalChanged();
        }
    }
    rebuildSinglePolygon();
}

void MorvikMappingAreaMission::updateCameraFootprint()
{
    const CameraMetaData* row = camera();
    if (!row) {
        return;
    }
    const double width = _flightAlt * row->sensorWidth() / row->focalLength();
    const double height = _flightAlt * row->sensorHeight() / row->focalLength();
    _pixelRes = width * 100 / row->imageWidth();
    emit pixelResChanged();
    if (!isManual(row)) {
        _applyFootprint(width, height);
    }
    rebuildSinglePolygon();
}

void MorvikMappingAreaMission::setPixelRes(double pixelRes)
{
    const CameraMetaData* row = camera();
    if (qFuzzyCompare(pixelRes, _pixelRes) || !row) {
        return;
    }
    // The altitude at which one pixel covers pixelRes centimetres; the
    // take-off point keeps its altitude.
    _flightAlt = pixelRes * row->imageWidth() * 10 * row->focalLength() / row->sensorWidth() / 1000;
    emit flightAltChanged();
    _pixelRes = pixelRes;
    emit pixelResChanged();
    mappingSettingChangedSlot();
    _setNotSaved();
}

void MorvikMappingAreaMission::setTriggerIterval(double interval)
{
    if (_cameraTriggerMode != FixedDistanceTrig || qFuzzyCompare(interval, _triggerIterval)) {
        return;
    }
    const CameraMetaData* row = camera();
    if (!row) {
        return;
    }
    if (interval > row->minTriggerInterval() && interval > 0.001) {
        _flightSpeed = _triggerDistance / interval;
        _triggerIterval = interval;
    }
    // Also for a refused value, so that a view reads the kept one back.
    emit flightSpeedChanged();
    emit triggerItervalChanged();
    _setNotSaved();
}

void MorvikMappingAreaMission::setFlightSpeed(double speed)
{
    if (qFuzzyCompare(speed, _flightSpeed) || speed == 0) {
        return;
    }
    const CameraMetaData* row = camera();
    if (!row) {
        return;
    }
    if (isManual(row)) {
        _flightSpeed = speed;
        emit flightSpeedChanged();
        _setNotSaved();
        _triggerIterval = _triggerDistance / _flightSpeed;
        emit triggerItervalChanged();
        rebuildSinglePolygon();
        return;
    }
    if (_cameraTriggerMode != FixedDistanceTrig) {
        _flightSpeed = speed;
        emit flightSpeedChanged();
        _setNotSaved();
        return;
    }
    const double interval = _triggerDistance / speed;
    qCDebug(MorvikMissionLog) << "setFlightSpeed: " << _triggerDistance << speed << interval << row->minTriggerInterval();
    if (interval >= row->minTriggerInterval()) {
        _flightSpeed = speed;
        emit flightSpeedChanged();
        _triggerIterval = interval;
        emit triggerItervalChanged();
        _setNotSaved();
        rebuildSinglePolygon();
        return;
    }
    // Too fast for the camera: the highest speed it keeps up with, a little lower.
    _triggerIterval = row->minTriggerInterval() + kIntervalMargin;
    _flightSpeed = _triggerDistance / _triggerIterval;
    emit flightSpeedChanged();
    emit triggerItervalChanged();
    _setNotSaved();
    rebuildSinglePolygon();
    MorvikMessages::showDialog(
        tr("The max speed is %1 m/s").arg(QString::number(_triggerDistance / row->minTriggerInterval(), 'f', 1)),
        tr("Error"));
}

void MorvikMappingAreaMission::setTriggerDistance(double distance)
{
    // Shots are placed every triggerDistance metres along a transect.
    if (!(distance > 0)) {
        qCDebug(MorvikMissionLog) << "setTriggerDistance: refused" << distance;
        return;
    }
    _triggerDistance = distance;
    emit triggerDistanceChanged();
    if (_flightSpeed != 0) {
        _triggerIterval = _triggerDistance / _flightSpeed;
        emit triggerItervalChanged();
    }
    _setNotSaved();
    rebuildSinglePolygon();
}
