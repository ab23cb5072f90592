#include "ParameterManager.h"
#include "Fact.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_param_request_read.h"

#include <QFileInfo>
#include <QSettings>

#include <cstring>

namespace {

constexpr int paramIdLength = 16;   // PARAM_REQUEST_READ param_id, not terminated when full

} // namespace

ParameterManager::ParameterManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _defaultParameter(new Fact(this))
{
}

QString ParameterManager::parameterCacheDir()
{
    const QSettings settings;
    return QFileInfo(settings.fileName()).dir().absoluteFilePath(QStringLiteral("ParamCache"));
}

bool ParameterManager::parameterExists(int componentId, const QString& name) const
{
    Q_UNUSED(componentId)
    Q_UNUSED(name)
    return false;
}

Fact* ParameterManager::getParameter(int componentId, const QString& name)
{
    qCWarning(ParameterManagerLog) << "Unknown parameter" << componentId << name;
    return _defaultParameter;
}

void ParameterManager::refreshParameter(int componentId, const QString& name)
{
    if (componentId == -1) {
        componentId = _vehicle->defaultComponentId();
    }

    VntApplication*        app      = vntApp();
    MAVLinkProtocol*       protocol = app && app->toolbox() ? app->toolbox()->mavlinkProtocol() : nullptr;
    VehicleLinkManager*    links    = _vehicle->vehicleLinkManager();
    const SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    if (!protocol || !link) {
        qCDebug(ParameterManagerLog) << "refreshParameter: primary link gone!";
        return;
    }

    char paramId[paramIdLength] = {};
    const QByteArray latin1 = name.toLatin1();
    std::memcpy(paramId, latin1.constData(), static_cast<size_t>(qMin(latin1.size(), paramIdLength)));

    mavlink_message_t message;
    mavlink_msg_param_request_read_pack_chan(static_cast<uint8_t>(protocol->getSystemId()),
                                             static_cast<uint8_t>(protocol->getComponentId()),
                                             link->mavlinkChannel(),
                                             &message,
                                             static_cast<uint8_t>(_vehicle->id()),
                                             static_cast<uint8_t>(componentId),
                                             paramId,
                                             -1);   // by name
    _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
}
