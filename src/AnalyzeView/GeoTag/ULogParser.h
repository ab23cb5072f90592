#pragma once

#include "CameraTriggerRecord.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QString>

// Reads the "camera_capture" samples of a ULog file held whole in memory or
// mapped (a log may be larger than a QByteArray can hold).
// One parser serves one log (its field layout is learnt from the log); it
// never reads outside the log nor outside the message it is reading.
class ULogParser
{
    Q_DECLARE_TR_FUNCTIONS(ULogParser)

public:
    // Appends one record per "camera_capture" sample, in log order. True when
    // the list is not empty afterwards; false with errorMessage set otherwise.
    bool extractTriggers(const QByteArray& log, QList<CameraTriggerRecord>& records, QString& errorMessage);
    bool extractTriggers(const char* log, qint64 size, QList<CameraTriggerRecord>& records, QString& errorMessage);

    // Learns the payload offset of each field from a format's field list
    // ("uint64_t timestamp;float[4] q;..."); "_padding" fields take no room.
    void parseCaptureFormat(const QString& fields);

    // Bytes of a basic ULog type; 0 (with a warning) for any other name.
    static int sizeOfType(const QString& typeName);

    const QMap<QString, int>& fieldOffsets() const { return _fieldOffsets; }

private:
    void _appendRecord(const char* payload, int payloadSize, QList<CameraTriggerRecord>& records) const;

    QMap<QString, int> _fieldOffsets;
    int                _captureMessageId = 0;
};
