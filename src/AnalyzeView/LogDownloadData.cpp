/*
 * Tracks which bins of one log have arrived, as one bit for each bin plus a count of those still
 * missing. Marking and unmarking touch the count only when the bit really changes, so a packet
 * that comes twice can't make complete() true too early. The two searches read the same bits to
 * find where gaps begin and end.
 */
#include "LogDownloadData.h"
#include "LogDownloadController.h"

LogDownloadData::LogDownloadData(VntLogEntry* logEntry, uint32_t id, uint32_t logSize)
    : logId(id)
    , size(logSize)
    , entry(logEntry)
{
    // Rounds up, in 64 bits so that a size near the 32-bit limit can't wrap. With 90-byte bins,
    // 181 bytes give 270 / 90 = 3 bins, and an empty log gives 0 and is complete at once.
    const uint64_t count = (uint64_t(logSize) + LogDownloadController::binBytes - 1) / LogDownloadController::binBytes;
    bins    = QBitArray(static_cast<int>(count), false);
    missing = static_cast<uint32_t>(count);
}

bool LogDownloadData::markBin(uint32_t bin)
{
    if (bins.testBit(static_cast<int>(bin))) {
        return false;
    }
    bins.setBit(static_cast<int>(bin));
    missing--;
    return true;
}

void LogDownloadData::unmarkBin(uint32_t bin)
{
    if (bins.testBit(static_cast<int>(bin))) {
        bins.clearBit(static_cast<int>(bin));
        missing++;
    }
}

// Both searches skip whole bytes of the table first: a log of a few GB has
// tens of millions of bins, and a pass looks at each of them once.
uint32_t LogDownloadData::nextMissing(uint32_t from) const
{
    const uint32_t count = binCount();
    const auto* bytes = reinterpret_cast<const uint8_t*>(bins.bits());
    uint32_t bin = from;
    while (bin < count) {
        // Bin b is bit b % 8 of byte b / 8, so a byte can be skipped only from its first bin and
        // when all its 8 bins exist. With 20 bins, 16 to 19 are tested singly.
        if (bin % 8 == 0 && bin + 8 <= count && bytes[bin / 8] == 0xFF) {
            bin += 8;
        } else if (!hasBin(bin)) {
            return bin;
        } else {
            bin++;
        }
    }
    return count;
}

uint32_t LogDownloadData::nextReceived(uint32_t from) const
{
    const uint32_t count = binCount();
    const auto* bytes = reinterpret_cast<const uint8_t*>(bins.bits());
    uint32_t bin = from;
    while (bin < count) {
        if (bin % 8 == 0 && bin + 8 <= count && bytes[bin / 8] == 0x00) {
            bin += 8;
        } else if (hasBin(bin)) {
            return bin;
        } else {
            bin++;
        }
    }
    return count;
}
