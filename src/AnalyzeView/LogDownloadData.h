#pragma once

#include <QBitArray>
#include <QFile>
#include <QPointer>
#include <QString>

#include <cstdint>

class VntLogEntry;

// The state of the one log being downloaded: the output file, which 90-byte
// bins of the whole log have arrived, and the range last asked of the
// vehicle (the vehicle serves one range at a time: a new request replaces
// the range it is sending).
class LogDownloadData
{
public:
    LogDownloadData(VntLogEntry* entry, uint32_t logId, uint32_t size);

    // Bins of the log (the last one may be short).
    uint32_t binCount() const { return static_cast<uint32_t>(bins.size()); }
    bool     complete() const { return missing == 0; }
    bool     hasBin(uint32_t bin) const { return bins.testBit(static_cast<int>(bin)); }
    // Marks bin as arrived; false when it had arrived before.
    bool     markBin(uint32_t bin);
    void     unmarkBin(uint32_t bin);
    // The first bin at or after from that has not arrived (binCount() when none).
    uint32_t nextMissing(uint32_t from) const;
    // The first bin at or after from that has arrived (binCount() when none).
    uint32_t nextReceived(uint32_t from) const;

    QBitArray             bins;
    uint32_t              missing = 0;
    QFile                 file;
    QString               fileName;
    uint32_t              logId;
    uint32_t              size;
    QPointer<VntLogEntry> entry;
    uint32_t              written     = 0;
    uint64_t              rateBytes   = 0;
    double                rateAverage = 0;
    qint64                rateStartMs = -1;   // -1: not started

    // The range asked for last, in bins: the missing run(s) [rangeStart,
    // rangeEnd), asked up to askEnd (bins past rangeEnd that are here
    // already: their arrival shows the range was sent whole even when its
    // last packets were lost).
    uint32_t rangeStart = 0;
    uint32_t rangeEnd   = 0;
    uint32_t askEnd     = 0;
    // Bins of the range before that may still be on their way when the
    // next range was asked at once: until the next range's packets begin,
    // they say nothing about it.
    uint32_t staleStart = 0;
    uint32_t staleEnd   = 0;
    // Where the search for the next range starts; back to 0 for a new pass.
    uint32_t cursor     = 0;
    // When the range was asked for, and its first and last packets so far.
    qint64   askedMs    = -1;
    qint64   firstMs    = -1;
    uint32_t firstBin   = 0;
    qint64   lastMs     = -1;
    uint32_t lastBin    = 0;
};
