#pragma once

#include <QBitArray>
#include <QFile>
#include <QPointer>
#include <QString>

#include <cstdint>

class VntLogEntry;

// The state of the one log being downloaded: the output file and which
// 90-byte bins of the current 46080-byte chunk have arrived.
class LogDownloadData
{
public:
    LogDownloadData(VntLogEntry* entry, uint32_t logId, uint32_t size);

    // Bins of chunk (0 past the end of the log).
    uint32_t binsOfChunk(uint32_t chunk) const;
    // Chunks of the log (at least one, so an empty log ends too).
    uint32_t chunkCount() const;
    bool     chunkComplete() const { return chunkTable.count(true) == chunkTable.size(); }
    bool     logComplete() const   { return chunkComplete() && currentChunk + 1 == chunkCount(); }
    // Moves to the next chunk with nothing of it received.
    void     startNextChunk();

    QBitArray             chunkTable;
    uint32_t              currentChunk = 0;
    QFile                 file;
    QString               fileName;
    uint32_t              logId;
    uint32_t              size;
    QPointer<VntLogEntry> entry;
    uint32_t              written     = 0;
    uint64_t              rateBytes   = 0;
    double                rateAverage = 0;
    qint64                rateStartMs = -1;   // -1: not started
};
