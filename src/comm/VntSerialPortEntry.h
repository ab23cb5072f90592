#pragma once

#include <QString>

// What the station looks at of one serial port, as plain values (so the
// listing filter and the auto-connect pass can be fed without real ports).
struct VntSerialPortEntry
{
    QString systemLocation;
    QString portName;
    QString description;
    QString manufacturer;
    QString serialNumber;
    bool    hasVendorIdentifier  = false;
    quint16 vendorIdentifier     = 0;
    bool    hasProductIdentifier = false;
    quint16 productIdentifier    = 0;
};
