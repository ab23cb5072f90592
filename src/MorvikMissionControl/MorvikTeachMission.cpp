// The flight-exam mission: its area, tolerances and settings, and the exam's
// 200 ms tick.

#include "MorvikTeachMission.h"

#include "Fact.h"
#include "MorvikMessages.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"

#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cmath>

VNT_LOGGING_CATEGORY(MorvikTeachMissionLog, "MorvikTeachMissionLog")

namespace {

// Settings defaults; two differ from the object's own (2.5 and 0.2).
constexpr double kSettingRotateHorizontalErr = 2;
constexpr double kSettingCircleSpeedMin      = 0.3;

// With a 0 on either side only an exact match is equal, so 0 and 1e-20 differ; 1 and 1 + 1e-13 are
// equal, since about 0.1 <= 1. A NaN compares as different.
bool toleranceEqual(double a, double b)
{
    // Qt's fuzzy comparison: equal when the smaller magnitude is at least
    // 10^12 times the difference.
    return std::fabs(a - b) * 1000000000000. <= qMin(std::fabs(a), std::fabs(b));
}

bool realTimeDiffers(double a, double b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

} // namespace

MorvikTeachMission::MorvikTeachMission(const QString& name, QObject* parent)
    : MorvikMission(name, TeachType, parent)
    , _timer(new QTimer(this))
    , _sampleSource([this](MorvikExamSample& sample) { return _vehicleSample(sample); })
{
    _timer->setInterval(kTickMsecs);
    connect(_timer, &QTimer::timeout, this, &MorvikTeachMission::countDownSlot);
}

bool MorvikTeachMission::timerActive() const
{
    return _timer->isActive();
}

// The circles' centres lie two radii apart, so the circles touch at the middle: centres 12 m apart
// give a radius of 6. The 0 stands for an incomplete area.
double MorvikTeachMission::radiusBig() const
{
    if (!_coord1.isValid() || !_coord2.isValid()) {
        return 0;
    }
    return _coord1.distanceTo(_coord2) / 2;
}

// ---------------------------------------------------------------------------
// The exam area

void MorvikTeachMission::updateCenter()
{
    if (!_coord1.isValid() || !_coord2.isValid()) {
        return;
    }
    _center = _coord1.atDistanceAndAzimuth(_coord1.distanceTo(_coord2) / 2, _coord1.azimuthTo(_coord2));
    emit centerCoordChanged();
}

void MorvikTeachMission::updateCoords()
{
    if (!_coord1.isValid() || !_coord2.isValid()) {
        return;
    }
    const double r = radiusBig();
    // With _coord2 due east of _coord1, a is 90 and g is 270: points 1-3 lie south, west and north
    // of _coord1, points 4-6 south, east and north of _coord2. A negative azimuth means the same
    // direction as that angle plus 360.
    const double a = _coord1.azimuthTo(_coord2);
    const double g = _coord2.azimuthTo(_coord1);
    // Points 1-3 on the first circle in the order of a clockwise flight from
    // the centre, points 4-6 on the second counter-clockwise.
    _coords = { QVariant::fromValue(_center),
                QVariant::fromValue(_coord1.atDistanceAndAzimuth(r, a - 270)),
                QVariant::fromValue(_coord1.atDistanceAndAzimuth(r, a - 180)),
                QVariant::fromValue(_coord1.atDistanceAndAzimuth(r, a - 90)),
                QVariant::fromValue(_coord2.atDistanceAndAzimuth(r, g - 90)),
                QVariant::fromValue(_coord2.atDistanceAndAzimuth(r, g - 180)),
                QVariant::fromValue(_coord2.atDistanceAndAzimuth(r, g - 270)) };
    emit coordsChanged();
}

void MorvikTeachMission::setCoord1(const QGeoCoordinate& coordinate)
{
    _coord1 = coordinate;
    emit coord1Changed();
    emit radiusBigChanged();
    // updateCoords takes _center as its first point, so updateCenter has to run before it.
    updateCenter();
    updateCoords();
    _setNotSaved();
}

void MorvikTeachMission::setCoord2(const QGeoCoordinate& coordinate)
{
    _coord2 = coordinate;
    emit coord2Changed();
    emit radiusBigChanged();
    updateCenter();
    updateCoords();
    _setNotSaved();
}

void MorvikTeachMission::setCenter(const QGeoCoordinate& coordinate)
{
    // Both values come from the old _center, so it is replaced only after the circle centres have
    // moved by them. The pair keeps its spacing, hence no radiusBigChanged.
    const double distance = _center.distanceTo(coordinate);
    const double azimuth = _center.azimuthTo(coordinate);
    _coord1 = _coord1.atDistanceAndAzimuth(distance, azimuth);
    _coord2 = _coord2.atDistanceAndAzimuth(distance, azimuth);
    emit coord1Changed();
    emit coord2Changed();
    _center = coordinate;
    emit centerCoordChanged();
    updateCoords();
    _setNotSaved();
}

void MorvikTeachMission::setRadiusBig(double radius)
{
    if (!_coord1.isValid() || !_coord2.isValid()) {
        return;
    }
    const QGeoCoordinate middle = _coord1.atDistanceAndAzimuth(_coord1.distanceTo(_coord2) / 2, _coord1.azimuthTo(_coord2));
    _coord1 = middle.atDistanceAndAzimuth(radius, _coord2.azimuthTo(_coord1));
    emit coord1Changed();
    // _coord1 has moved by now, but only along the line through both centres, so its azimuth to
    // the old _coord2 still points the right way. A radius of 5 m puts the centres 10 m apart.
    _coord2 = middle.atDistanceAndAzimuth(radius, _coord1.azimuthTo(_coord2));
    emit coord2Changed();
    updateCoords();
    emit radiusBigChanged();
}

// ---------------------------------------------------------------------------
// Tolerances, counts and live values

bool MorvikTeachMission::_writeTolerance(double& member, double value)
{
    // The result tells the setters below whether anything was stored: writing the present value
    // again neither signals nor marks the mission unsaved.
    if (toleranceEqual(member, value)) {
        return false;
    }
    member = value;
    return true;
}

#define VNT_TEACH_TOLERANCE_SETTER(setter, member, signal) \
    void MorvikTeachMission::setter(double value)          \
    {                                                      \
        if (_writeTolerance(member, value)) {              \
            emit signal();                                 \
            _setNotSaved();                                \
        }                                                  \
    }

VNT_TEACH_TOLERANCE_SETTER(setRotateHorizontalErr, _rotateHorizontalErr, rotateHorizontalErrChanged)
VNT_TEACH_TOLERANCE_SETTER(setRotateVerticalErr, _rotateVerticalErr, rotateVerticalErrChanged)
VNT_TEACH_TOLERANCE_SETTER(setRotateRateMin, _rotateRateMin, rotateRateMinChanged)
VNT_TEACH_TOLERANCE_SETTER(setRotateRateMax, _rotateRateMax, rotateRateMaxChanged)
VNT_TEACH_TOLERANCE_SETTER(setCircleHorizontalErr, _circleHorizontalErr, circleHorizontalErrChanged)
VNT_TEACH_TOLERANCE_SETTER(setCircleVerticalErr, _circleVerticalErr, circleVerticalErrChanged)
VNT_TEACH_TOLERANCE_SETTER(setCircleHeadingErr, _circleHeadingErr, circleHeadingErrChanged)
VNT_TEACH_TOLERANCE_SETTER(setCircleSpeedMin, _circleSpeedMin, circleSpeedMinChanged)
VNT_TEACH_TOLERANCE_SETTER(setCircleSpeedMax, _circleSpeedMax, circleSpeedMaxChanged)
VNT_TEACH_TOLERANCE_SETTER(setParallelismErr, _parallelismErr, parallelismErrChanged)

#undef VNT_TEACH_TOLERANCE_SETTER

void MorvikTeachMission::setPositionRealTimeErr(double value)
{
    // A live value, unlike the tolerances, so it does not mark the mission unsaved. The exam's
    // ticks write the member directly and emit the signal themselves.
    if (realTimeDiffers(_positionRealTimeErr, value)) {
        _positionRealTimeErr = value;
        emit positionRealTimeErrChanged();
    }
}

void MorvikTeachMission::setAltitudeRealTimeErr(double value)
{
    if (realTimeDiffers(_altitudeRealTimeErr, value)) {
        _altitudeRealTimeErr = value;
        emit altitudeRealTimeErrChanged();
    }
}

void MorvikTeachMission::setHeadingRealTimeErr(double value)
{
    if (realTimeDiffers(_headingRealTimeErr, value)) {
        _headingRealTimeErr = value;
        emit headingRealTimeErrChanged();
    }
}

void MorvikTeachMission::setExamMessge(const QString& message)
{
    if (message != _examMessge) {
        _examMessge = message;
        emit examMessgeChanged();
    }
}

void MorvikTeachMission::setRetryCount(int count)
{
    if (count != _retryCount) {
        _retryCount = count;
        emit retryCountChanged();
    }
}

void MorvikTeachMission::setBiasConfirmCount(int count)
{
    if (count != _biasConfirmCount) {
        _biasConfirmCount = count;
        emit biasConfirmCountChanged();
    }
}

void MorvikTeachMission::setExamCountDown(int count)
{
    // The count is in timer ticks, not seconds. The exam lowers the member directly, and
    // countDownSlot then sends the signal.
    if (count != _examCountDown) {
        _examCountDown = count;
        emit countDownChanged();
    }
}

// ---------------------------------------------------------------------------
// Settings and file

void MorvikTeachMission::readConfiguration()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kSettingsGroup));
    // The members are set directly, so no changed signal goes out and the mission is not marked
    // unsaved. A default applies only where the key is missing; a stored text that is no number
    // reads as 0. The keys must match those in saveConfiguration.
    _rotateHorizontalErr = settings.value(QStringLiteral("rotateHorizontalErr"), kSettingRotateHorizontalErr).toDouble();
    _rotateVerticalErr   = settings.value(QStringLiteral("rotateVerticalErr"), 1.0).toDouble();
    _rotateRateMin       = settings.value(QStringLiteral("rotateRateMin"), 8.0).toDouble();
    _rotateRateMax       = settings.value(QStringLiteral("rotateRateMax"), 45.0).toDouble();
    _circleHorizontalErr = settings.value(QStringLiteral("circleHorizontalErr"), 2.0).toDouble();
    _circleVerticalErr   = settings.value(QStringLiteral("circleVerticalErr"), 1.0).toDouble();
    _circleHeadingErr    = settings.value(QStringLiteral("circleHeadingErr"), 30.0).toDouble();
    _circleSpeedMin      = settings.value(QStringLiteral("circleSpeedMin"), kSettingCircleSpeedMin).toDouble();
    _circleSpeedMax      = settings.value(QStringLiteral("circleSpeedMax"), 3.0).toDouble();
    _parallelismErr      = settings.value(QStringLiteral("parallelismErr"), 30.0).toDouble();
    _biasConfirmCount    = settings.value(QStringLiteral("biasConfirmCount"), 5).toInt();
    _retryCount          = settings.value(QStringLiteral("retryCount"), 3).toInt();
    settings.endGroup();
}

void MorvikTeachMission::saveConfiguration()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kSettingsGroup));
    settings.setValue(QStringLiteral("rotateHorizontalErr"), _rotateHorizontalErr);
    settings.setValue(QStringLiteral("rotateVerticalErr"), _rotateVerticalErr);
    settings.setValue(QStringLiteral("rotateRateMin"), _rotateRateMin);
    settings.setValue(QStringLiteral("rotateRateMax"), _rotateRateMax);
    settings.setValue(QStringLiteral("circleHorizontalErr"), _circleHorizontalErr);
    settings.setValue(QStringLiteral("circleVerticalErr"), _circleVerticalErr);
    settings.setValue(QStringLiteral("circleHeadingErr"), _circleHeadingErr);
    settings.setValue(QStringLiteral("circleSpeedMin"), _circleSpeedMin);
    settings.setValue(QStringLiteral("circleSpeedMax"), _circleSpeedMax);
    settings.setValue(QStringLiteral("parallelismErr"), _parallelismErr);
    settings.setValue(QStringLiteral("biasConfirmCount"), _biasConfirmCount);
    settings.setValue(QStringLiteral("retryCount"), _retryCount);
    settings.endGroup();
}

void MorvikTeachMission::createMissionFile()
{
    _createUniqueMissionFile();
    _missionMode = 0;
    readConfiguration();
}

// ---------------------------------------------------------------------------
// The exam

void MorvikTeachMission::setMissionMode(int mode)
{
    if (mode == _missionMode) {
        return;
    }
    const int before = _missionMode;
    _missionMode = mode;
    emit missionModeChanged();
    if (mode >= 1) {
        // Only a step up from below 1 starts an exam. A change between modes of 1 and above leaves
        // timer, step and message alone.
        if (before < 1) {
            _examMessge = tr("Please fly the drone to the test center");
            emit examMessgeChanged();
            _step = 0;
            if (_sampleSource) {
                MorvikExamSample ignored;
                _sampleSource(ignored);   // attaches to the active vehicle's telemetry
            }
            _timer->start();
        }
    } else {
        _examMessge = tr("Test finish");
        emit examMessgeChanged();
        _timer->stop();
        // The next start relies on this 0: _subjectOne loads a full count only when it finds 0 and
        // would otherwise go on with the rest of this one.
        setExamCountDown(0);
    }
}

void MorvikTeachMission::finishExam()
{
    // Ends a failed and a passed exam alike. The last announcement stays on show, whereas
    // setMissionMode(0) would replace it with its own text. _step is left as it is, since
    // setMissionMode resets it at the next start.
    _timer->stop();
    _examCountDown = 0;
    _missionMode = 0;
    _deviations = 0;
    _started = false;
    // The configured confirmation count is kept: clearing it would fail every
    // later deviation at once and overwrite what the operator saved.
    _altitudeRealTimeErr = 0;
    _positionRealTimeErr = 0;
    emit altitudeRealTimeErrChanged();
    emit positionRealTimeErrChanged();
    emit missionModeChanged();
}

void MorvikTeachMission::_announce(const QString& text, bool dialog)
{
    // The waiting step calls this on each tick, mostly with the same text. Speech and dialog are
    // therefore tied to a change of text; otherwise the prompt would be spoken five times a
    // second.
    if (text != _examMessge) {
        MorvikMessages::say(text);
        if (dialog) {
            MorvikMessages::showDialog(text, QString());
        }
    }
    _examMessge = text;
    emit examMessgeChanged();
}

bool MorvikTeachMission::_vehicleSample(MorvikExamSample& sample)
{
    VntApplication* app = vntApp();
    // Looked up on each call, so after a change of the active vehicle the next tick judges the new
    // one. On false the sample is untouched.
    MultiVehicleManager* vehicles = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
    Vehicle* vehicle = vehicles ? vehicles->activeVehicle() : nullptr;
    if (!vehicle) {
        return false;
    }
    sample.position         = vehicle->coordinate();
    sample.altitudeRelative = vehicle->altitudeRelative()->rawValue().toDouble();
    // The turning direction is judged clockwise positive; the vehicle inverts
    // the rate it reads from ATTITUDE, so a clockwise turn would count as
    // counter-clockwise and end 60 degrees early.
    const double yawRate    = vehicle->yawRate()->rawValue().toDouble();
    sample.yawRate          = vehicle->attitudeQuaternionSeen() ? yawRate : -yawRate;
    sample.heading          = vehicle->heading()->rawValue().toDouble();
    sample.groundSpeed      = vehicle->groundSpeed()->rawValue().toDouble();
    sample.vx               = vehicle->velocityNorth();
    sample.vy               = vehicle->velocityEast();
    return true;
}

void MorvikTeachMission::countDownSlot()
{
    MorvikExamSample sample;
    // Without a vehicle, a valid position or both circle centres the tick is dropped before
    // anything is counted, so the exam pauses and its time does not run.
    if (!_sampleSource || !_sampleSource(sample) || !sample.position.isValid() || !_coord1.isValid() || !_coord2.isValid()) {
        return;
    }
    if (sample.heading < 0) {
        sample.heading += 360;
    }
    Tick tick = Tick::Signal;
    if (_missionMode == 1) {
        tick = _subjectOne(sample);
    } else if (_missionMode == 2) {
        tick = _subjectTwo(sample);
    }
    if (tick == Tick::Signal) {
        emit countDownChanged();
    }
}

MorvikTeachMission::Tick MorvikTeachMission::_subjectOne(const MorvikExamSample& sample)
{
    const double h = sample.altitudeRelative;
    const double heading = sample.heading;

    if (_step == 0) {
        // The full count is loaded while the vehicle is still on its way, but it does not run in
        // this step.
        if (_examCountDown == 0) {
            _examCountDown = kRotationTicks;
        }
        updateCenter();
        if (_center.distanceTo(sample.position) >= _rotateHorizontalErr) {
            _announce(tr("Please fly the drone to the test center, 1.5 meter high"), false);
        } else if (h < kReferenceHeight) {
            _announce(tr("Please fly the drone to 1.5 meter high"), false);
        } else {
            _step = 1;
            _announce(tr("Rotate the drone for 360 degree in 60 seconds"), false);
            _deviations = 0;
            _started = false;
            _halfTurn = false;
        }
        return Tick::Signal;
    }

    // The rotation.
    if (_examCountDown <= 0) {
        _announce(tr("Timeout, flight exam fail !!!"), false);
        finishExam();
        return Tick::Signal;
    }
    // The count runs only once the turn has begun, so the wait before it costs no time. It is
    // tested before it is lowered: the time-out comes on the tick after the one that reached 0.
    if (_started) {
        _examCountDown--;
    }
    // Degrees clockwise from the start heading, folded into 0 to 180. Start 350 and heading 20
    // give -330, then 30; start 0 and heading 200 give 20. Rate deviations count only where this
    // exceeds kRotationWindow.
    double turned = heading - _startHeading;
    if (turned < 0) {
        turned += 360;
    }
    if (turned > 180) {
        turned -= 180;
    }
    const double rate = std::fabs(sample.yawRate);

    bool judge = _started;
    // Before the start, a rate outside the limits only means that the turn has not begun.
    // Afterwards a good tick does not clear _deviations: with a confirmation count of 5 the fifth
    // bad tick fails the exam, however far apart they lie.
    if (rate > _rotateRateMax || rate < _rotateRateMin) {
        if (_started && turned > kRotationWindow) {
            _deviations++;
            if (_deviations >= _biasConfirmCount) {
                _announce(rate > _rotateRateMax ? tr("Exam fail !!! Yawrate is too fast") : tr("Exam fail !!! Yawrate is too slow"),
                          true);
                finishExam();
                return Tick::Quiet;
            }
        }
    } else if (!_started) {
        // The first tick with a rate inside the limits fixes the reference: its heading is where
        // the turn must end, and the sign of its rate is the turning direction. Judging starts
        // with the next tick.
        _started = true;
        _startYawRate = sample.yawRate;
        _startHeading = heading;
        MorvikMessages::say(tr("Count down begin"));
        return Tick::Quiet;
    }

    if (judge) {
        // Height has no confirmation count: a single tick outside the band ends the exam. The
        // limits themselves are still allowed.
        if (h > kReferenceHeight + _rotateVerticalErr || h < kReferenceHeight - _rotateVerticalErr) {
            _announce(tr("Exam fail!!! Vehicle height is out of limit."), true);
            finishExam();
            return Tick::Quiet;
        }
        _altitudeRealTimeErr = std::fabs(h - kReferenceHeight);
        _positionRealTimeErr = sample.position.distanceTo(_center);
        emit altitudeRealTimeErrChanged();
        emit positionRealTimeErrChanged();
        if (std::fabs(heading - _startHeading) > 180) {
            _halfTurn = true;
        }
    }

    // Completion: back within the window past the start heading, in the
    // turning direction, after a half turn.
    if (kRotationTicks - _examCountDown <= kRotationSettleTicks) {
        return Tick::Signal;
    }
    const double s = _startHeading;
    bool inWindow = false;
    // e is the far edge of the window. If the window were 20 degrees, a clockwise start at 350
    // would give e = 370 - 360 = 10; as e is then below s, the test becomes above 350 or below 10.
    // The other direction mirrors this.
    if (_startYawRate > 0) {
        double e = s + kRotationWindow;
        if (e >= 360) {
            e -= 360;
        }
        inWindow = e > s ? (heading > s && heading < e) : (heading > s || heading < e);
    } else if (_startYawRate < 0) {
        double e = s - kRotationWindow;
        if (e < 0) {
            e += 360;
        }
        inWindow = s > e ? (heading > e && heading < s) : (heading < s || heading > e);
    }
    if (inWindow && _halfTurn) {
        // The second subject takes over on the running timer. Its state is reset before the
        // signals go out, so listeners to missionModeChanged find it ready.
        _missionMode = 2;
        _examCountDown = kCircleTicks;
        _step = 0;
        _deviations = 0;
        _started = false;
        _altitudeRealTimeErr = 0;
        _headingRealTimeErr = 0;
        _positionRealTimeErr = 0;
        _away = false;
        _centrePasses = 0;
        _checkpoints.fill(false);
        emit altitudeRealTimeErrChanged();
        emit headingRealTimeErrChanged();
        emit positionRealTimeErrChanged();
        _announce(tr("Subject2 begin, strart circle"), false);
        emit missionModeChanged();
    }
    return Tick::Signal;
}

MorvikTeachMission::Tick MorvikTeachMission::_subjectTwo(const MorvikExamSample& sample)
{
    const double h = sample.altitudeRelative;
    const double heading = sample.heading;
    const double u = sample.position.distanceTo(_coord1);
    const double v = sample.position.distanceTo(_coord2);
    const double toCentre = sample.position.distanceTo(_center);
    const double radius = radiusBig();

    if (_examCountDown <= 0) {
        _announce(tr("Timeout, flight exam fail !!!"), false);
        finishExam();
        return Tick::Signal;
    }
    if (_started) {
        _examCountDown--;
    }

    // Until the start condition holds, nothing is judged and the count stands still. vx points
    // north and vy east, so atan2(vy, vx) is the course clockwise from north: due west (vx 0, vy
    // -1) gives -90, then 270.
    if (!_started) {
        double course = std::atan2(sample.vy, sample.vx) / M_PI * 180;
        if (course < 0) {
            course += 360;
        }
        if (toCentre > _rotateHorizontalErr && (u < radius || v < radius) && std::fabs(course - heading) < kStartCourseLimit
            && (sample.vx > kStartVelocity || sample.vy > kStartVelocity)) {
            _started = true;
            return Tick::Quiet;
        }
        return Tick::Signal;
    }

    // Speed, distance and heading share _deviations, and a good tick does not clear it; one tick
    // can add up to three. With a confirmation count of 5, four slow ticks and a later one off the
    // circle end the exam with the circle's message.
    const double speed = std::fabs(sample.groundSpeed);
    if (speed > _circleSpeedMax) {
        _deviations++;
        if (_deviations >= _biasConfirmCount) {
            qCDebug(MorvikTeachMissionLog) << "Test fail! Vehicle speed is too fast: " << speed << _circleSpeedMax;
            _announce(tr("Test fail! Vehicle speed is too fast"), true);
            finishExam();
            return Tick::Signal;
        }
    } else if (speed < _circleSpeedMin) {
        _deviations++;
        if (_deviations >= _biasConfirmCount) {
            qCDebug(MorvikTeachMissionLog) << "Test fail! Vehicle speed is too slow: " << speed << _circleSpeedMin;
            _announce(tr("Test fail! Vehicle speed is too slow"), true);
            finishExam();
            return Tick::Signal;
        }
    }

    // Only the circle with the nearer centre is judged. With a radius of 6 m and a tolerance of 2
    // m, 4 to 8 m from that centre is accepted.
    const double nearer = qMin(u, v);
    if (nearer > radius + _circleHorizontalErr || nearer < radius - _circleHorizontalErr) {
        _deviations++;
        if (_deviations >= _biasConfirmCount) {
            _announce(tr("Vehicle is out of the circle, exam fail !!!"), true);
            finishExam();
            return Tick::Quiet;
        }
        qCDebug(MorvikTeachMissionLog) << "Vehicle is out of the circle: " << nearer << radius << _circleHorizontalErr;
    }

    if (h > kReferenceHeight + _circleVerticalErr || h < kReferenceHeight - _circleVerticalErr) {
        qCDebug(MorvikTeachMissionLog) << "Height is out of limit, exam fail: " << h << _circleVerticalErr;
        _announce(tr("Height is out of limit, exam fail !!!"), true);
        finishExam();
        return Tick::Quiet;
    }

    const QGeoCoordinate& circleCentre = v > u ? _coord1 : _coord2;
    // Where the circles meet, the vehicle changes from one to the other and its distances to both
    // centres are nearly equal; the heading is not judged there.
    if (std::fabs(u - v) > kHeadingJudgeGap) {
        // The two directions of the circle's tangent; the one nearer the nose counts.
        double tangent = circleCentre.azimuthTo(sample.position) + 90;
        if (tangent > 360) {
            tangent -= 360;
        }
        double opposite = tangent - 180;
        if (opposite < 0) {
            opposite += 360;
        }
        double j = std::fabs(heading - tangent);
        if (j > 180) {
            j = 360 - j;
        }
        double k = std::fabs(heading - opposite);
        if (k > 180) {
            k = 360 - k;
        }
        const double wanted = k > j ? tangent : opposite;
        _headingRealTimeErr = std::fabs(heading - wanted);
        emit headingRealTimeErrChanged();
        // A margin of 0 would make lo and hi equal, which the test below takes for a band across
        // north that holds every heading. The member itself is raised, so a later
        // saveConfiguration stores the 1.
        if (_circleHeadingErr <= 0) {
            _circleHeadingErr = 1;
        }
        const double margin = _circleHeadingErr;
        double lo = wanted - margin;
        if (lo < 0) {
            lo += 360;
        }
        double hi = wanted + margin;
        if (hi > 360) {
            hi -= 360;
        }
        // With wanted 0 and margin 30, lo is -30 + 360 = 330 and hi is 30, so only headings
        // between 30 and 330 are outside. With wanted 180 the band is a plain 150 to 210.
        const bool crossesNorth = hi <= lo;
        const bool outside = crossesNorth ? (heading > hi && heading < lo) : (heading < lo || heading > hi);
        if (outside) {
            _deviations++;
            qCDebug(MorvikTeachMissionLog) << (crossesNorth ? "Vehicle angle is out of limit 222222: "
                                                            : "Vehicle angle is out of limit 11111: ")
                                           << _deviations << heading << wanted << tangent << opposite << lo << hi << j << k;
            // A fixed limit, not _biasConfirmCount, but compared with the shared counter: earlier
            // speed and distance deviations count towards it.
            if (_deviations >= kHeadingFailCount) {
                _announce(tr("Vehicle angle is out of limit, exam fail !!!"), true);
                finishExam();
                return Tick::Signal;
            }
        }
    }

    _altitudeRealTimeErr = std::fabs(h - kReferenceHeight);
    _positionRealTimeErr = std::fabs(sample.position.distanceTo(circleCentre) - radius);
    emit altitudeRealTimeErrChanged();
    emit positionRealTimeErrChanged();

    // A point once reached stays reached, and the order of reaching them is not checked. Index i
    // is the same point in both lists.
    for (int i = 0; i < int(_checkpoints.size()) && i < _coords.count(); i++) {
        if (_coords.at(i).value<QGeoCoordinate>().distanceTo(sample.position) < _circleHorizontalErr) {
            _checkpoints[size_t(i)] = true;
        }
    }

    if (toCentre < _rotateHorizontalErr) {
        // A pass counts only on coming back after a tick outside the centre zone, so hovering in
        // it adds nothing. The subject begins with _away false: the return from the first circle
        // is pass 1, from the second pass 2. If a point is still unreached then, the exam goes on
        // and a later pass tests again.
        if (_away) {
            _away = false;
            _centrePasses++;
            const bool allReached = std::all_of(_checkpoints.begin(), _checkpoints.end(), [](bool reached) { return reached; });
            if (_centrePasses > 1 && allReached) {
                _announce(tr("Exam success, congratulation."), true);
                finishExam();
            }
        }
    } else {
        _away = true;
    }
    return Tick::Signal;
}
