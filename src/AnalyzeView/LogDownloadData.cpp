#include "LogDownloadData.h"
#include "LogDownloadController.h"

LogDownloadData::LogDownloadData(VntLogEntry* logEntry, uint32_t id, uint32_t logSize)
    : logId(id)
    , size(logSize)
    , entry(logEntry)
{
    chunkTable = QBitArray(static_cast<int>(binsOfChunk(0)), false);
}

uint32_t LogDownloadData::binsOfChunk(uint32_t chunk) const
{
    const uint64_t start = uint64_t(chunk) * LogDownloadController::chunkBytes;
    if (start >= size) {
        return 0;
    }
    const uint64_t bins = (size - start + LogDownloadController::binBytes - 1) / LogDownloadController::binBytes;
    return static_cast<uint32_t>(std::min<uint64_t>(bins, LogDownloadController::chunkBins));
}

uint32_t LogDownloadData::chunkCount() const
{
    const uint32_t chunks = static_cast<uint32_t>((uint64_t(size) + LogDownloadController::chunkBytes - 1) / LogDownloadController::chunkBytes);
    return std::max<uint32_t>(chunks, 1);
}

void LogDownloadData::startNextChunk()
{
    currentChunk++;
    chunkTable = QBitArray(static_cast<int>(binsOfChunk(currentChunk)), false);
}
