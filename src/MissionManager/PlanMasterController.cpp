#include "PlanMasterController.h"

#include "VntLoggingCategory.h"

#include <QFileInfo>

VNT_LOGGING_CATEGORY(PlanMasterControllerLog, "PlanMasterControllerLog")

bool PlanMasterController::sendPlanToVehicle(Vehicle* vehicle, const QString& filename)
{
    if (!vehicle) {
        qCWarning(PlanMasterControllerLog) << "sendPlanToVehicle: no vehicle";
        return false;
    }
    if (!QFileInfo(filename).isReadable()) {
        qCWarning(PlanMasterControllerLog) << "sendPlanToVehicle: unable to read plan file" << filename;
        return false;
    }
    // Plan files are read by the plan editor's sections, which this station
    // does not carry yet: say so instead of reporting a transfer.
    qCWarning(PlanMasterControllerLog) << "sendPlanToVehicle: plan transfer is not available, nothing sent for" << filename;
    return false;
}
