/*
 * Walks an RTCM 3 frame bit by bit to pull out its message number, station and epoch and, for
 * MSM4, the strength of each satellite's signals. Both functions put a BitReader on the payload,
 * with payloadEndBit as the limit past which reads fail. The MSM4 decoding depends on order: the
 * masks give the size of the cell mask, and the cells set there tell how many bits lie before the
 * ratios.
 */
#include "NTRIPMsmDecoder.h"

namespace {

constexpr int headerBits         = 24;   // preamble, reserved bits, payload length
constexpr int msmHeaderBits      = 73;   // message number to smoothing interval
constexpr int msm4SatelliteBits  = 18;   // rough range integer and modulo
constexpr int msm4CellSkipBits   = 15 + 22 + 4 + 1;   // fine pseudorange, phase range, lock time, half cycle
constexpr int msm4CnrBits        = 6;
constexpr int maxCells           = 64;

// Reads big-endian bit fields of a byte buffer, never beyond endBit.
class BitReader
{
public:
    BitReader(const uint8_t* data, int startBit, int endBit)
        : _data(data), _position(startBit), _endBit(endBit) {}

    // On failure neither value nor the position changes, so a caller's initial 0 survives. The
    // first bit read becomes the most significant: bits 1, 0, 1 give 5.
    bool read(int count, uint64_t& value)
    {
        if (count < 0 || count > 64 || _position + count > _endBit) {
            return false;
        }
        value = 0;
        for (int i = 0; i < count; ++i, ++_position) {
            value = (value << 1) | ((_data[_position / 8] >> (7 - _position % 8)) & 1u);
        }
        return true;
    }

    bool skip(int count)
    {
        if (count < 0 || _position + count > _endBit) {
            return false;
        }
        _position += count;
        return true;
    }

private:
    const uint8_t* _data;
    int            _position;
    int            _endBit;
};

// End of the payload in bits, bounded by what the caller actually holds.
int payloadEndBit(const uint8_t* frame, int frameSize)
{
    // With an end of 0, a reader starting at bit 24 refuses every read, so a null or short frame
    // is never dereferenced.
    if (!frame || frameSize < 3) {
        return 0;
    }
    // The length has 10 bits, two of them from the second byte: 0x01 and 0x2C give 300, so the end
    // is byte 303 if the frame is that long. The CRC bytes lie after it and stay unread.
    const int payloadLength = ((frame[1] & 0x03) << 8) | frame[2];
    const int end           = qMin(3 + payloadLength, frameSize);
    return end * 8;
}

} // namespace

bool NTRIPMsmDecoder::readHeader(const uint8_t* frame, int frameSize, FrameHeader& header)
{
    BitReader reader(frame, headerBits, payloadEndBit(frame, frameSize));
    uint64_t messageNumber = 0;
    uint64_t stationId     = 0;
    if (!reader.read(12, messageNumber) || !reader.read(12, stationId)) {
        return false;
    }
    header.messageNumber = static_cast<uint16_t>(messageNumber);
    header.stationId     = static_cast<uint16_t>(stationId);

    const bool glonassRtk = messageNumber >= 1009 && messageNumber <= 1012;
    uint64_t epochTime = 0;
    header.hasEpochTime = reader.read(glonassRtk ? 27 : 30, epochTime);
    header.epochTime    = header.hasEpochTime ? static_cast<uint32_t>(epochTime) : 0;
    return true;
}

bool NTRIPMsmDecoder::decodeMsm4(const uint8_t* frame, int frameSize, MsmSignals& result)
{
    BitReader reader(frame, headerBits, payloadEndBit(frame, frameSize));
    if (!reader.skip(msmHeaderBits)) {
        return false;
    }

    MsmSignals decoded;
    uint64_t satelliteMask = 0;
    uint64_t signalMask    = 0;
    if (!reader.read(64, satelliteMask) || !reader.read(32, signalMask)) {
        return false;
    }
    for (int i = 0; i < 64; ++i) {
        if (satelliteMask & (uint64_t(1) << (63 - i))) {
            decoded.satelliteIds.append(i + 1);
        }
    }
    QList<int> signalNumbers;
    for (int i = 0; i < 32; ++i) {
        if (signalMask & (uint64_t(1) << (31 - i))) {
            signalNumbers.append(i + 1);
        }
    }

    const int satelliteCount = decoded.satelliteIds.size();
    if (satelliteCount * signalNumbers.size() > maxCells) {
        return false;   // no valid message has a cell mask this long
    }

    int cellCount = 0;
    // The cell mask holds one bit per satellite and signal, satellite by satellite: 8 satellites
    // with 2 signals take 16 bits. A satellite without a set bit stays in satelliteIds but gets no
    // entry in the other lists, which keeps those three aligned.
    for (int satellite = 0; satellite < satelliteCount; ++satellite) {
        QList<int> satelliteSignals;
        for (const int signal : qAsConst(signalNumbers)) {
            uint64_t cell = 0;
            if (!reader.read(1, cell)) {
                return false;
            }
            if (cell) {
                satelliteSignals.append(signal);
            }
        }
        if (!satelliteSignals.isEmpty()) {
            cellCount += satelliteSignals.size();
            decoded.signalIds.append(satelliteSignals);
            decoded.cellSatelliteIds.append(decoded.satelliteIds.at(satellite));
        }
    }

    // The fields are grouped by kind across all cells, so these skips reach the first ratio: 2
    // satellites and 3 cells pass 36 + 126 = 162 bits.
    if (!reader.skip(satelliteCount * msm4SatelliteBits) || !reader.skip(cellCount * msm4CellSkipBits)) {
        return false;
    }
    for (const QList<int>& satelliteSignals : qAsConst(decoded.signalIds)) {
        QList<int> ratios;
        for (int i = 0; i < satelliteSignals.size(); ++i) {
            uint64_t cnr = 0;
            if (!reader.read(msm4CnrBits, cnr)) {
                return false;
            }
            ratios.append(static_cast<int>(cnr));
        }
        decoded.cnrs.append(ratios);
    }

    result = decoded;
    return true;
}
