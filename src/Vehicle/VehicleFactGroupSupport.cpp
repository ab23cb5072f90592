#include "VehicleFactGroupSupport.h"
#include "VehicleResources.h"

QString vehicleFactMetaDataFile(const char* fileName)
{
    initVehicleResources();
    return QStringLiteral(":/json/Vehicle/") + QLatin1String(fileName);
}
