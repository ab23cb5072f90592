#pragma once

#include "FirmwareUpgradePort.h"

#include <QMutex>
#include <QMutexLocker>

// The serial ports a board search sees, set by the test: boards are plugged
// in and out by changing the list. The search calls the lister on the
// upgrade thread, hence the lock.
class FakePorts
{
public:
    void set(const QList<FirmwareUpgradePort>& ports)
    {
        QMutexLocker lock(&_mutex);
        _ports = ports;
    }

    FirmwareUpgradePortLister lister()
    {
        return [this]() {
            QMutexLocker lock(&_mutex);
            return _ports;
        };
    }

    static FirmwareUpgradePort port(const QString& name, quint16 vid, quint16 pid, const QString& description = QString())
    {
        FirmwareUpgradePort port;
        port.portName             = name;
        port.systemLocation       = name;
        port.description          = description;
        port.hasVendorIdentifier  = true;
        port.vendorIdentifier     = vid;
        port.hasProductIdentifier = true;
        port.productIdentifier    = pid;
        return port;
    }

    // USB ids of the board table.
    static FirmwareUpgradePort pixhawk(const QString& name, const QString& description = QStringLiteral("PX4 FMU v5.x"))
    {
        return port(name, 9900, 50, description);
    }
    static FirmwareUpgradePort sikRadio(const QString& name) { return port(name, 1027, 24597, QStringLiteral("FT231X USB UART")); }
    static FirmwareUpgradePort rtkGps(const QString& name)   { return port(name, 5446, 425, QStringLiteral("u-blox GNSS receiver")); }
    static FirmwareUpgradePort openPilot(const QString& name) { return port(name, 8352, 16733, QStringLiteral("CC3D")); }

private:
    QMutex                     _mutex;
    QList<FirmwareUpgradePort> _ports;
};
