/*
 * Turns an obstacle report into direction texts, warning levels and ring states, and switches
 * collision prevention through the autopilot's parameter. The short update fetches the warning
 * distances and passes them to the full one, which stores the report, reduces the sector cells to
 * the nearest reading per direction, and then sets the rings sector by sector. Sector cells and
 * warning distances are compared in centimetres, while the texts are in metres. Listeners are told
 * only after all of this state has been written.
 */
#include "VehicleObjectAvoidance.h"
#include "Fact.h"
#include "FlyViewSettings.h"
#include "ParameterManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include "mavlink_msg_obstacle_distance.h"

#include <QQmlEngine>

#include <cmath>

namespace {

const QString noReadingText = QStringLiteral("65535m");
const QString collisionPreventionParameter = QStringLiteral("CP_DIST");

// The values index nearest, texts and the two text lists in update, so their order must match the
// order of the texts array there.
enum Direction { Front, Right, Rear, Left };

constexpr Direction sectorDirections[VehicleObjectAvoidance::sectorCount] = {
    Front, Front, Front, Right, Right, Right, Rear, Rear,
    Rear, Rear, Rear, Left, Left, Left, Front, Front,
};

// Warning level of a reading c against a warning distance x: rises as the
// obstacle comes nearer.
int level(double c, double x)
{
    // With x = 200, a reading of 100 gives 2, 130 gives 1 and 150 gives 0.
    if (c <= 0.5 * x) {
        return 2;
    }
    return c <= 0.7 * x ? 1 : 0;
}

double settingCentimetres(Fact* fact)
{
    // The setting is in metres. A missing one counts as 0, which leaves its band empty for
    // readings above 0.
    return fact ? fact->rawValue().toDouble() * 100.0 : 0.0;
}

} // namespace

VehicleObjectAvoidance::VehicleObjectAvoidance(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _distanceTop(noReadingText)
    , _distanceRight(noReadingText)
    , _distanceLeft(noReadingText)
    , _distanceBottom(noReadingText)
    , _distanceBottomHeight(noReadingText)
{
    // Without a vehicle there is no parent, and the QML engine could otherwise take the object as
    // its own and collect it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // The lists get their full length here because update and _updateRings assign by index and
    // never append to them.
    for (int i = 0; i < ringCount; i++) {
        _objDistanceVisible.append(false);
        _objDistanceColor.append(0);
    }
    for (int i = 0; i < directionCount; i++) {
        _objDistanceTextVisible.append(false);
        _objDistanceTextColor.append(0);
    }
}

QString VehicleObjectAvoidance::metresText(double metres)
{
    // The choice is made before rounding, so 9.96 gives "10.0" while 12.4 gives "12".
    return QString::number(metres, 'f', metres < 10 ? 1 : 0);
}

void VehicleObjectAvoidance::setDistanceBottomHeight(const QString& text)
{
    if (text != _distanceBottomHeight) {
        _distanceBottomHeight = text;
        emit objectAvoidanceChanged();
    }
}

bool VehicleObjectAvoidance::enabled() const
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameters || !parameters->parameterExists(-1, collisionPreventionParameter)) {
        return false;
    }
    // Zero counts as on; stop() switches off by writing -1.
    return parameters->getParameter(-1, collisionPreventionParameter)->rawValue().toInt() >= 0;
}

void VehicleObjectAvoidance::_setCollisionPrevention(int value)
{
    // The parameter lives on the vehicle's default component.
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameters || !parameters->parameterExists(-1, collisionPreventionParameter)) {
        return;
    }
    parameters->getParameter(-1, collisionPreventionParameter)->setRawValue(value);
    // enabled() reads the parameter afresh and has no field of its own, so this signal is what
    // makes bindings ask again.
    emit objectAvoidanceChanged();
}

void VehicleObjectAvoidance::start(int minDistance)
{
    _setCollisionPrevention(minDistance);
}

void VehicleObjectAvoidance::stop()
{
    _setCollisionPrevention(-1);
}

QPointF VehicleObjectAvoidance::grid(int i) const
{
    return i >= 0 && i < _gridPoints.count() ? _gridPoints[i] : QPointF(0, 0);
}

double VehicleObjectAvoidance::distance(int i) const
{
    return i >= 0 && i < _gridDistances.count() ? _gridDistances[i] : 0.0;
}

void VehicleObjectAvoidance::update(const mavlink_obstacle_distance_t& report)
{
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    FlyViewSettings* settings = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->flyViewSettings() : nullptr;
    // Without settings the report is dropped whole, and the previous one stays on show.
    if (!settings) {
        return;
    }
    update(report,
           settingCentimetres(settings->firstWarningAvoidanceDistance()),
           settingCentimetres(settings->secondWarningAvoidanceDistance()),
           settingCentimetres(settings->thirdWarningAvoidanceDistance()));
}

void VehicleObjectAvoidance::update(const mavlink_obstacle_distance_t& report, double firstCm, double secondCm, double thirdCm)
{
    // The float increment wins when it is usable. A sender that leaves it at 0 falls back to the
    // integer one: 0 and 5 give 5.0.
    _increment = std::isfinite(report.increment_f) && report.increment_f > 0 ? static_cast<double>(report.increment_f)
                                                                             : static_cast<double>(report.increment);
    // This cell is scaled by 0.1, not by the 0.01 used for sector cells: 45 becomes "4.5m".
    _distanceBottomHeight = metresText(report.distances[downwardCell] * 0.1) + QStringLiteral("m");
    _minDistance = report.min_distance;
    _maxDistance = report.max_distance;
    _angleOffset = static_cast<double>(report.angle_offset);

    const int cellCount = static_cast<int>(sizeof(report.distances) / sizeof(report.distances[0]));
    _distances.clear();
    _distances.reserve(cellCount);
    // The whole report is kept for the distances property; the loops below use only the first
    // sectorCount cells.
    for (int i = 0; i < cellCount; i++) {
        _distances.append(report.distances[i]);
    }

    // Nearest reading per direction in metres; -1 while none.
    double nearest[directionCount] = { -1, -1, -1, -1 };
    for (int d = 0; d < directionCount; d++) {
        // A right, rear or left text keeps its old value when its direction has no reading, so
        // this flag tells whether the text is current.
        _objDistanceTextVisible[d] = false;
    }
    QString* texts[directionCount] = { &_distanceTop, &_distanceRight, &_distanceBottom, &_distanceLeft };

    for (int k = 0; k < sectorCount; k++) {
        const int d = sectorDirections[k];
        const int c = _distances[k];
        if (c == noReading) {
            // Only a front without any reading says so; an empty sector must
            // not hide an obstacle another front sector sees.
            if (d == Front && nearest[Front] < 0) {
                // Front sectors 14 and 15 come last in the loop: if 0 to 2 are empty and 14 reads
                // 300, this text is replaced by "3.0m".
                _distanceTop = noReadingText;
            }
            continue;
        }
        // Right sectors reading 420, 180 and 65535 set 4.2 first, then 1.8, and end with "1.8m".
        if (nearest[d] < 0 || nearest[d] * 100 > c) {
            nearest[d] = c * 0.01;
            *texts[d] = metresText(nearest[d]) + QStringLiteral("m");
            _objDistanceTextVisible[d] = true;
        }
    }

    for (int d = 0; d < directionCount; d++) {
        // The test for more than 0 keeps out the -1 of a direction without a reading. With firstCm
        // = 300, 1.4 m gives 1 and 1.6 m gives 0.
        _objDistanceTextColor[d] = nearest[d] > 0 && nearest[d] * 100 <= 0.5 * firstCm ? 1 : 0;
    }

    for (int k = 0; k < sectorCount; k++) {
        _updateRings(k, _distances[k], firstCm, secondCm, thirdCm);
    }

    if (_vehicle) {
        // The vehicle has a signal of the same name, and its listeners are told as well.
        emit _vehicle->objectAvoidanceChanged();
    }
    emit objectAvoidanceChanged();
}

void VehicleObjectAvoidance::_updateRings(int sector, int cell, double firstCm, double secondCm, double thirdCm)
{
    // Sector 5 owns rings 15 to 17, and the last sector ends at ring 47, which is ringCount - 1.
    const int inner = 3 * sector;
    const int middle = inner + 1;
    const int outer = inner + 2;
    const double c = cell;

    // A hidden ring keeps its level.
    if (cell == noReading) {
        _objDistanceVisible[inner] = _objDistanceVisible[middle] = _objDistanceVisible[outer] = false;
    } else if (c <= firstCm) {
        _objDistanceVisible[inner] = _objDistanceVisible[middle] = _objDistanceVisible[outer] = true;
        // The first band that fits wins. With distances 200, 400 and 600, a reading of 150 shows
        // all three rings, at levels 0, 2 and 2 from the inside out.
        _objDistanceColor[inner] = level(c, firstCm);
        _objDistanceColor[middle] = 2;
        _objDistanceColor[outer] = 2;
    } else if (c <= secondCm) {
        _objDistanceVisible[inner] = false;
        _objDistanceVisible[middle] = _objDistanceVisible[outer] = true;
        // With the same distances, 250 hides the inner ring and gives the middle one level 1, as
        // 250 is within 0.7 * 400 = 280.
        _objDistanceColor[middle] = level(c, secondCm);
        _objDistanceColor[outer] = 2;
    } else if (c > secondCm && c <= thirdCm) {
        _objDistanceVisible[inner] = _objDistanceVisible[middle] = false;
        _objDistanceVisible[outer] = true;
        _objDistanceColor[outer] = level(c, thirdCm);
    } else if (c > thirdCm) {
        _objDistanceVisible[inner] = _objDistanceVisible[middle] = false;
        // A reading beyond the last warning distance still shows the outer ring at level 0, which
        // sets it apart from no reading, where all three are hidden.
        _objDistanceVisible[outer] = true;
        _objDistanceColor[outer] = 0;
    }
    // Warning distances that do not increase can leave a reading in no band:
    // its rings stay as they were.
}
