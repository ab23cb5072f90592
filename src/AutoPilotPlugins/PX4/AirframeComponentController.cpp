/*
 * Turns the airframe catalogue into objects for QML, finds the entry the vehicle's parameters
 * name, and writes a new choice back. _showCatalog() rebuilds the list and calls _matchAirframe(),
 * at construction and again when the catalogue changes. changeAutostart() writes both parameters
 * and starts _confirmTimer; echoes then arrive in _waitParamWriteSignal(), and the timer's slot
 * gives the verdict and ends the wait. The running timer is itself the pending state, so echoes
 * outside its window are ignored.
 */
#include "AirframeComponentController.h"

#include "Fact.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "PX4AirframeLoader.h"
#include "SetupFeedback.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"
#include "QmlObjectListModel.h"

#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

VNT_LOGGING_CATEGORY(AirframeComponentControllerLog, "AirframeComponentControllerLog")

namespace {

bool typesRegistered = false;

const QString kUavType = QStringLiteral("AC_UAVType");
const QString kYawGain = QStringLiteral("AC_Yaw_b");

// Anything missing on the way to the vehicle list gives 0, which changeAutostart() does not
// refuse.
int connectedVehicleCount()
{
    VntApplication* app = vntApp();
    MultiVehicleManager* manager = (app && app->toolbox()) ? app->toolbox()->multiVehicleManager() : nullptr;
    return manager && manager->vehicles() ? manager->vehicles()->count() : 0;
}

} // namespace

AirframeType::AirframeType(const AirframeGroupEntry& entry, QObject* parent)
    : QObject(parent)
    , _name(entry.name)
    , _imageResource(entry.imageResource)
    , _subImageResource(entry.subImageResource)
{
    for (const AirframeEntry& airframe : entry.airframes) {
        // Each airframe is a child of its type, so _showCatalog() need only delete the types.
        _airframes.append(QVariant::fromValue(new Airframe(airframe.name, airframe.id, this)));
    }
}

Airframe::Airframe(const QString& text, int autostartId, QObject* parent)
    : QObject(parent)
    , _text(text)
    , _autostartId(autostartId)
{
}

AirframeComponentController::AirframeComponentController(QObject* parent)
    : FactPanelController(parent)
{
    if (!typesRegistered) {
        typesRegistered = true;
        // The QML pages spell the names this way.
        qmlRegisterUncreatableType<AirframeType>("Vantora.Controllers", 1, 0, "AiframeType", QStringLiteral("Can only reference AirframeType"));
        qmlRegisterUncreatableType<Airframe>("Vantora.Controllers", 1, 0, "Aiframe", QStringLiteral("Can only reference Airframe"));
    }

    // A single-shot timer is already inactive when it fires, so changePending() is false inside
    // the timeout slot.
    _confirmTimer.setSingleShot(true);
    _confirmTimer.setInterval(confirmMsecs);
    connect(&_confirmTimer, &QTimer::timeout, this, &AirframeComponentController::_rebootAfterStackUnwind);

    // Without both parameters the type list stays empty and catalogue changes are not followed.
    if (!_allParametersExists({ kUavType, kYawGain })) {
        return;
    }
    connect(AirframeCatalogNotifier::instance(), &AirframeCatalogNotifier::catalogChanged, this, &AirframeComponentController::_showCatalog);
    _showCatalog();
}

void AirframeComponentController::_showCatalog()
{
    for (const QVariant& type : qAsConst(_airframeTypes)) {
        // The page may still hold the old list until it reads the new one.
        type.value<AirframeType*>()->deleteLater();
    }
    _airframeTypes.clear();
    for (const AirframeGroupEntry& entry : AirframeCatalog::instance().entries()) {
        _airframeTypes.append(QVariant::fromValue(new AirframeType(entry, this)));
    }
    emit airframeTypesChanged();

    // An airframe not in a catalogue still being read is not a custom one yet.
    if (!_matchAirframe() && _autostartId != 0 && !AirframeCatalog::reading()) {
        // The tests rely on _matchAirframe() running first, since it refreshes _autostartId. Id 0
        // means no airframe is set and opens nothing, while a known id without the current variant
        // does open the panel.
        setShowCustomConfigPanel(true);
    }
    emit currentVehicleNameChanged();
}

bool AirframeComponentController::_matchAirframe()
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    // Returning here leaves the previous selection and names as they were.
    if (!parameters || !parameters->parameterExists(-1, kUavType) || !parameters->parameterExists(-1, kYawGain)) {
        return false;
    }
    // Replaces the page's choice with the vehicle's value, even one not yet written.
    setAutostartId(parameters->getParameter(-1, kUavType)->rawValue().toInt());
    // Not a number counts as reversed, like a negative gain.
    const float yawGain = parameters->getParameter(-1, kYawGain)->rawValue().toFloat();
    _currentVehicleIndex = yawGain >= 0 ? 0 : 1;

    // Names of an earlier airframe must not outlive a change to one the
    // catalogue lacks.
    _currentAirframeType.clear();
    _currentVehicleName.clear();

    for (const AirframeGroupEntry& entry : AirframeCatalog::instance().entries()) {
        // The variant is the position within the group, not a count of matching ids. With id 7 at
        // positions 0 and 1 and a gain of -0.2, position 0 supplies only the type and position 1
        // the name.
        for (int j = 0; j < entry.airframes.count(); ++j) {
            const AirframeEntry& airframe = entry.airframes.at(j);
            if (airframe.id != _autostartId) {
                continue;
            }
            // The type is known even when it lacks the asked variant.
            _currentAirframeType = entry.name;
            if (j == _currentVehicleIndex) {
                _currentVehicleName = airframe.name;
                return true;
            }
        }
    }
    return false;
}

void AirframeComponentController::changeAutostart()
{
    if (connectedVehicleCount() >= 2) {
        SetupFeedback::showMessage(tr("You cannot change airframe configuration while connected to multiple vehicles."));
        return;
    }
    if (changePending()) {
        // One change at a time: a second one would take the first one's echoes
        // for its own and be judged by the first one's timer.
        qCDebug(AirframeComponentControllerLog) << "Change ignored: the previous one is not confirmed yet";
        return;
    }

    // Both facts are fetched before either write, so a missing one leaves the airframe untouched.
    Fact* uavType = getParameterFact(-1, kUavType);
    Fact* yawGain = getParameterFact(-1, kYawGain);
    if (!uavType || !yawGain) {
        return;
    }

    // The variant is the sign of the yaw gain.
    float gain = yawGain->rawValue().toFloat();
    // Only the sign changes: variant 1 turns 0.3 into -0.3, variant 0 turns it back, and a gain
    // that already fits is written as it is.
    if (_currentVehicleIndex == 0 && gain < 0) {
        gain = -gain;
    } else if (_currentVehicleIndex == 1 && gain > 0) {
        gain = -gain;
    } else if (_currentVehicleIndex == 1 && gain == 0) {
        // A gain of 0 has no sign to flip: writing it would leave the normal
        // direction and still be confirmed.
        SetupFeedback::showMessage(tr("The reversed motor direction cannot be set while the yaw gain (AC_Yaw_b) is 0."));
        return;
    }

    _uavTypeFact      = uavType;
    _yawGainFact      = yawGain;
    _uavTypeConfirmed = false;
    _yawGainConfirmed = false;
    _announced        = false;
    // Connected before the writes; the unique connection keeps one echo from being delivered
    // twice.
    connect(yawGain, &Fact::vehicleUpdated, this, &AirframeComponentController::_waitParamWriteSignal, Qt::UniqueConnection);
    connect(uavType, &Fact::vehicleUpdated, this, &AirframeComponentController::_waitParamWriteSignal, Qt::UniqueConnection);

    yawGain->forceSetRawValue(gain);
    // Read back from the fact, so the echo is compared with the value as the fact holds it.
    _writtenYawGain = yawGain->rawValue();
    uavType->forceSetRawValue(_autostartId);
    _writtenUavType = uavType->rawValue();
    qCDebug(AirframeComponentControllerLog) << "Writing airframe" << _writtenUavType << "yaw gain" << _writtenYawGain;

    // Started last: signals sent during the writes above find no pending change and are ignored,
    // so only later ones can confirm.
    _confirmTimer.start();
}

bool AirframeComponentController::_echoMatches(const QVariant& written, const QVariant& echoed, bool isFloat)
{
    if (!isFloat) {
        return echoed.toLongLong() == written.toLongLong();
    }
    // The tolerance is absolute up to magnitude 1 and relative above it: 0.00001 for a gain of
    // 0.3, 0.002 for 200. A value that is not a number matches nothing.
    const double a = written.toDouble();
    const double b = echoed.toDouble();
    // The gain travels as a single-precision float.
    return std::abs(a - b) <= 1e-5 * std::max({ 1.0, std::abs(a), std::abs(b) });
}

void AirframeComponentController::_waitParamWriteSignal(QVariant value)
{
    if (!changePending()) {
        return;
    }
    // Only an echo of the written value confirms a write: a vehicle that
    // clamps or refuses answers with another one.
    if (sender() == _uavTypeFact) {
        // Assigned rather than accumulated, so a later echo with another value withdraws the
        // confirmation.
        _uavTypeConfirmed = _echoMatches(_writtenUavType, value, false);
    } else if (sender() == _yawGainFact) {
        _yawGainConfirmed = _echoMatches(_writtenYawGain, value, true);
    }
    // The echoes may come in either order and may repeat; _announced keeps success from being
    // spoken twice.
    if (_uavTypeConfirmed && _yawGainConfirmed && !_announced) {
        _announced = true;
        SetupFeedback::say(tr("airframe modify success"));
        emit currentVehicleNameChanged();
    }
}

// Judges the change by the flags as they stand when the window closes, so success already
// announced can still end as a failure. Nothing here restarts the vehicle.
void AirframeComponentController::_rebootAfterStackUnwind()
{
    if (_uavTypeConfirmed && _yawGainConfirmed) {
        // Called mainly to refresh the type and name. False is no failure here: a confirmed id may
        // be absent from the catalogue.
        if (_matchAirframe()) {
            qCDebug(AirframeComponentControllerLog) << "Airframe modified success";
        }
    } else {
        const QString failed = tr("airframe modify failed");
        SetupFeedback::showMessage(failed);
        SetupFeedback::say(failed);
    }
    // Must follow the verdict, because it clears the flags tested above.
    _stopWaiting();
    emit currentVehicleNameChanged();
}

void AirframeComponentController::_stopWaiting()
{
    _uavTypeConfirmed = false;
    _yawGainConfirmed = false;
    _announced        = false;
    for (Fact* fact : { _uavTypeFact.data(), _yawGainFact.data() }) {
        // A fact destroyed during the wait has become null in its QPointer.
        if (fact) {
            disconnect(fact, &Fact::vehicleUpdated, this, &AirframeComponentController::_waitParamWriteSignal);
        }
    }
}

void AirframeComponentController::setInitConfig(int initConfig)
{
    // Any nonzero value is stored as true, so 5 reads back as 1.
    _initConfig = initConfig != 0;
    emit initConfigChanged();
}

void AirframeComponentController::setShowCustomConfigPanel(bool show)
{
    if (_showCustomConfigPanel != show) {
        _showCustomConfigPanel = show;
        emit showCustomConfigPanelChanged(show);
    }
}

void AirframeComponentController::setCurrentVehicleName(const QString& name)
{
    // Changes the shown name alone; the id and the variant stay as they are.
    if (_currentVehicleName != name) {
        _currentVehicleName = name;
        emit currentVehicleNameChanged();
    }
}

void AirframeComponentController::setAutostartId(int autostartId)
{
    if (_autostartId != autostartId) {
        _autostartId = autostartId;
        emit autostartIdChanged(autostartId);
    }
}

void AirframeComponentController::setWheelBase(int wheelBase)
{
    // Held in this object only; no parameter is written.
    _wheelBase = wheelBase;
    emit wheelBaseChanged();
}
