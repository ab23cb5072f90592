/*
 * Builds four facts from shared metadata and fills three of them from the parameter being tuned.
 * setTuningFact() copies the values already known, then asks the vehicle for a fresh one, and the
 * answer arrives through _parameterUpdated(), which sets the ready flag.
 */
#include "RCToParamDialogController.h"

#include "Fact.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

VNT_LOGGING_CATEGORY(RCToParamDialogControllerLog, "RCToParamDialogControllerLog")

QMap<QString, FactMetaData*> RCToParamDialogController::_metaDataMap;
int RCToParamDialogController::_metaDataLoads = 0;

RCToParamDialogController::RCToParamDialogController(QObject* parent)
    : QObject(parent)
{
    // The map is static, so the first controller loads it and later ones reuse it. If loading
    // yields nothing, the next controller tries again.
    if (_metaDataMap.isEmpty()) {
        Q_INIT_RESOURCE(RCToParamDialog);
        // No parent: the metadata lives for the rest of the program.
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/RCToParamDialog.FactMetaData.json"), nullptr);
        ++_metaDataLoads;
    }
    _scaleFact  = _makeFact(QStringLiteral("Scale"));
    _centerFact = _makeFact(QStringLiteral("CenterValue"));
    _minFact    = _makeFact(QStringLiteral("MinValue"));
    _maxFact    = _makeFact(QStringLiteral("MaxValue"));
    // Scale is not seeded from the parameter, so it starts from its own default.
    _scaleFact->setRawValue(_scaleFact->rawDefaultValue());
}

Fact* RCToParamDialogController::_makeFact(const QString& name)
{
    auto* fact = new Fact(0, name, FactMetaData::valueTypeDouble, this);
    // A name missing from the map gives null, and the fact is then used without metadata.
    if (FactMetaData* metaData = _metaDataMap.value(name)) {
        fact->setMetaData(metaData, false /* setDefaultFromMetaData */);
    }
    return fact;
}

void RCToParamDialogController::setTuningFact(Fact* fact)
{
    _tuningFact = fact;
    emit tuningFactChanged(fact);
    if (!fact) {
        return;
    }

    _centerFact->setRawValue(fact->rawValue().toDouble());
    const FactMetaData* metaData = fact->metaData();
    if (!metaData) {
        qCWarning(RCToParamDialogControllerLog) << "Meta data pointer missing" << fact->name();
    }
    // Without metadata both limits fall back to 0.
    _minFact->setRawValue(metaData ? metaData->rawMin().toDouble() : 0.0);
    _maxFact->setRawValue(metaData ? metaData->rawMax().toDouble() : 0.0);

    // Connected before the refresh is requested, so the vehicle's answer cannot be missed.
    connect(fact, &Fact::vehicleUpdated, this, &RCToParamDialogController::_parameterUpdated);

    Vehicle* vehicle = vntApp()->toolbox()->multiVehicleManager()->activeVehicle();
    if (vehicle) {
        vehicle->parameterManager()->refreshParameter(-1, fact->name());
    } else {
        qCDebug(RCToParamDialogControllerLog) << "No active vehicle to read" << fact->name() << "from";
    }
}

void RCToParamDialogController::setReady(bool ready)
{
    if (_ready != ready) {
        _ready = ready;
        emit readyChanged(_ready);
    }
}

void RCToParamDialogController::_parameterUpdated()
{
    // Unlike setReady(), this signals on every update, even when the flag was already true.
    _ready = true;
    emit readyChanged(true);
}
