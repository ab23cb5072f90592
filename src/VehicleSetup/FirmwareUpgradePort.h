#pragma once

#include "VntSerialPortInfo.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>

// One serial port as the firmware upgrade sees it: what the board search shows
// and classifies, and the name the bootloader opens. A plain value, so that it
// crosses from the upgrade worker's thread to the GUI thread in a signal.
struct FirmwareUpgradePort
{
    QString portName;
    QString systemLocation;
    QString description;
    QString manufacturer;
    bool    hasVendorIdentifier  = false;
    quint16 vendorIdentifier     = 0;
    bool    hasProductIdentifier = false;
    quint16 productIdentifier    = 0;

    bool isNull() const { return portName.isEmpty(); }

    // The board behind the port by the station's board table; false when unknown.
    bool classify(VntSerialPortInfo::BoardType_t& boardType, QString& boardName) const
    {
        return VntSerialPortInfo::classify(hasVendorIdentifier, vendorIdentifier, hasProductIdentifier, productIdentifier,
                                           description, manufacturer, boardType, boardName);
    }

    // Only Pixhawk-class boards, SiK radios and PX4Flow boards take firmware here.
    static bool isFlashable(VntSerialPortInfo::BoardType_t boardType)
    {
        return boardType == VntSerialPortInfo::BoardTypePixhawk || boardType == VntSerialPortInfo::BoardTypeSiKRadio
               || boardType == VntSerialPortInfo::BoardTypePX4Flow;
    }

    static FirmwareUpgradePort fromPortInfo(const VntSerialPortInfo& info)
    {
        FirmwareUpgradePort port;
        port.portName             = info.portName();
        port.systemLocation       = info.systemLocation();
        port.description          = info.description();
        port.manufacturer         = info.manufacturer();
        port.hasVendorIdentifier  = info.hasVendorIdentifier();
        port.vendorIdentifier     = info.vendorIdentifier();
        port.hasProductIdentifier = info.hasProductIdentifier();
        port.productIdentifier    = info.productIdentifier();
        return port;
    }

    // The ports of the system, in the platform's order.
    static QList<FirmwareUpgradePort> systemPorts()
    {
        QList<FirmwareUpgradePort> ports;
        const QList<VntSerialPortInfo> infos = VntSerialPortInfo::availablePorts();
        for (const VntSerialPortInfo& info : infos) {
            ports.append(fromPortInfo(info));
        }
        return ports;
    }
};

Q_DECLARE_METATYPE(FirmwareUpgradePort)

// Lists the ports a board search looks at. Called on the upgrade worker's
// thread: a lister must be safe to call from there.
using FirmwareUpgradePortLister = std::function<QList<FirmwareUpgradePort>()>;
