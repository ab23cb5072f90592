#pragma once

#include <QObject>

#include <cstdint>

// What the log download tool and the setup pages know of a vehicle's legacy
// companion object: its system id, its age, the receiver-pairing command and
// the log list and log data the vehicle sends.
class UASInterface : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    // The vehicle's MAVLink system id.
    virtual int uasId() const = 0;
    // Milliseconds since the object was made.
    virtual qint64 uptime() const = 0;
    // Asks the vehicle to pair a radio-control receiver.
    virtual void pairRX(int rxType, int rxSubType) = 0;

signals:
    // One LOG_ENTRY of the vehicle's log list.
    void logEntry(UASInterface* uas, uint32_t time_utc, uint32_t size, uint16_t id, uint16_t num_logs, uint16_t last_log_num);
    // One LOG_DATA: count (at most 90) bytes at data, which is valid only
    // while the signal is delivered (connect directly, on the GUI thread).
    void logData(UASInterface* uas, uint32_t ofs, uint16_t id, uint8_t count, const uint8_t* data);
};
