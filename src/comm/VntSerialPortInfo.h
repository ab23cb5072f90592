#pragma once

#include "VntSerialPortEntry.h"

#include <QList>
#include <QMetaType>
#include <QSerialPortInfo>
#include <QString>

// The platform's serial-port information plus board classification: which
// known board (flight controller, telemetry radio, optical-flow sensor, RTK
// GPS receiver) sits behind a port, judged by its USB vendor and product ids
// and, failing those, by its description or manufacturer text, from the board
// table resource ":/json/USBBoardInfo.json".
//
// A value type. The board table is loaded once per process, on whichever
// thread classifies first (the auto-connect pass on the main thread, the
// firmware upgrader on its worker); no thread ever sees it half-built, and it
// is read-only afterwards.
class VntSerialPortInfo : public QSerialPortInfo
{
public:
    enum BoardType_t {
        BoardTypePixhawk,
        BoardTypeSiKRadio,
        BoardTypePX4Flow,
        BoardTypeOpenPilot,
        BoardTypeRTKGPS,
        BoardTypeUnknown,
    };

    VntSerialPortInfo() = default;
    explicit VntSerialPortInfo(const QSerialPortInfo& info) : QSerialPortInfo(info) {}

    // The system's serial ports without system ports (modem and Bluetooth
    // placeholders) and without the second port of a device that shows two.
    static QList<VntSerialPortInfo> availablePorts();

    // Classifies the port; false (type unknown) when it is not recognised.
    bool getBoardInfo(BoardType_t& boardType, QString& name) const;

    // The classification on plain values (usable without a real port).
    static bool classify(bool hasVendorIdentifier, quint16 vendorIdentifier,
                         bool hasProductIdentifier, quint16 productIdentifier,
                         const QString& description, const QString& manufacturer,
                         BoardType_t& boardType, QString& name);

    // Shown (translated) name of a board type, and the type of a board-class text
    // of the table ("Pixhawk", "PX4 Flow", "RTK GPS", "SiK Radio", "OpenPilot").
    static QString     boardTypeName(BoardType_t boardType);
    static BoardType_t boardClassStringToType(const QString& boardClass);

    // What the listing looks at of one port, so the filter can be checked on its own.
    using PortIdentity = VntSerialPortEntry;
    static VntSerialPortEntry entry(const QSerialPortInfo& info);
    // Indices of the ports the listing keeps, in order.
    static QList<int> portsToKeep(const QList<PortIdentity>& ports);

private:
    struct BoardTable;
    // Loads the table on first use; afterwards returns it unchanged.
    static const BoardTable& _loadJsonData();
};

Q_DECLARE_METATYPE(VntSerialPortInfo)
