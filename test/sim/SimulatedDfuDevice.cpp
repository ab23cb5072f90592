/*
 * Plays a flash bootloader for a host that drives it through control transfers. controlOut only
 * queues a download; the next status request in controlIn runs it through _execute, which moves
 * the address pointer, erases a sector or programs a block. A host therefore sends one download,
 * asks for status until it reads DownloadIdle, then sends the next, while errors are reported in
 * the state and status bytes. The setters arm faults, and one mutex covers all the state, so a
 * test thread can change and read it while a worker runs transfers.
 */
#include "SimulatedDfuDevice.h"

#include <QMutexLocker>

namespace {

constexpr uint8_t kDownload  = 1;
constexpr uint8_t kGetStatus = 3;
// wTransferSize of the DFU functional descriptor below.
constexpr int     kTransferSize = 2048;
// bStatus codes of DFU 1.1.
constexpr uint8_t kErrTarget  = 0x01;
constexpr uint8_t kErrWrite   = 0x03;
constexpr uint8_t kErrAddress = 0x08;
constexpr uint8_t kErrStalled = 0x0F;

} // namespace

// The flash starts as zeros, so a block with data fails with kErrWrite until its sector has been
// erased.
SimulatedDfuDevice::SimulatedDfuDevice()
    : _flash(flashBytes, char(0x00))   // a used board: every byte must be erased before it takes new data
{
}

void SimulatedDfuDevice::setPresent(bool present)            { QMutexLocker lock(&_mutex); _present = present; }
void SimulatedDfuDevice::setOpenFails(bool fails)            { QMutexLocker lock(&_mutex); _openFails = fails; }
void SimulatedDfuDevice::setDeviceDescriptorLength(int n)    { QMutexLocker lock(&_mutex); _descriptorLength = n; }
void SimulatedDfuDevice::setSilent(bool silent)              { QMutexLocker lock(&_mutex); _silent = silent; }
// The threshold is compared with the length of the request log, so clearRequests() restarts the
// count. With 3, the third logged transfer is the first to fail. Reaching it latches _silent,
// which setSilentFrom(0) does not undo; setSilent(false) does.
void SimulatedDfuDevice::setSilentFrom(int request)  { QMutexLocker lock(&_mutex); _silentFrom = request; }
void SimulatedDfuDevice::setPollTimeout(int msecs)           { QMutexLocker lock(&_mutex); _pollMsecs = msecs; }

// Both values change under one lock, so the worker can't pair a new count with an old failing
// index. A failingIndex of -1 matches no valid index and so disables the fault.
void SimulatedDfuDevice::setConfigurations(int count, int failingIndex)
{
    QMutexLocker lock(&_mutex);
    _configurations       = count;
    _failingConfiguration = failingIndex;
}

void SimulatedDfuDevice::setStateAfterDownload(int download, uint8_t state)
{
    QMutexLocker lock(&_mutex);
    _faultDownload = download;
    _faultState    = state;
}

QByteArray SimulatedDfuDevice::flash() const          { QMutexLocker lock(&_mutex); return _flash; }
QList<SimulatedDfuDevice::Request> SimulatedDfuDevice::requests() const { QMutexLocker lock(&_mutex); return _requests; }
void SimulatedDfuDevice::clearRequests()               { QMutexLocker lock(&_mutex); _requests.clear(); }
int  SimulatedDfuDevice::openCount() const             { QMutexLocker lock(&_mutex); return _opens; }
QList<int> SimulatedDfuDevice::erasedSectors() const   { QMutexLocker lock(&_mutex); return _erased; }
bool SimulatedDfuDevice::isOpen() const                { QMutexLocker lock(&_mutex); return _open; }

// Failed attempts are counted too. Opening leaves _state, _pointer and the flash as they were, so
// a reopened device carries on where it stood.
bool SimulatedDfuDevice::open()
{
    QMutexLocker lock(&_mutex);
    ++_opens;
    _open = _present && !_openFails;
    return _open;
}

void SimulatedDfuDevice::close()
{
    QMutexLocker lock(&_mutex);
    _open = false;
}

bool SimulatedDfuDevice::deviceDescriptor(QByteArray& descriptor)
{
    QMutexLocker lock(&_mutex);
    if (!_open || _silent) {
        return false;
    }
    // ST's DFU bootloader: USB 2.0, class in the interface, 0483:DF11.
    QByteArray full = QByteArray::fromHex("120100020000004083041adf00020102030" "1");
    // The last of the 18 bytes is the number of configurations, kept in step with the limit that
    // configurationDescriptor() checks. The cut to _descriptorLength comes after it, so a
    // shortened descriptor loses this byte first.
    full[17] = char(_configurations);
    descriptor = full.left(_descriptorLength);
    return true;
}

bool SimulatedDfuDevice::configurationDescriptor(int index, QByteArray& descriptor)
{
    QMutexLocker lock(&_mutex);
    if (!_open || _silent || index >= _configurations || index == _failingConfiguration) {
        return false;
    }
    // One interface in DFU mode (class 0xFE, subclass 1, protocol 2).
    descriptor = QByteArray::fromHex("09021b00010100c0320904000000fe0102040921" "0b" "ff000008" "1a01");
    return true;
}

bool SimulatedDfuDevice::controlOut(uint8_t request, uint16_t value, const QByteArray& data, int timeoutMsecs)
{
    QMutexLocker lock(&_mutex);
    // Logging comes before the checks, so refused and unanswered transfers are in the log and
    // count towards _silentFrom.
    _requests.append({ false, request, value, data.size(), data, timeoutMsecs });
    if (_silentFrom > 0 && _requests.size() >= _silentFrom) {
        _silent = true;
    }
    if (!_open || _silent || request != kDownload) {
        return false;
    }
    if (_state != DfuIdle && _state != DownloadIdle) {
        // A download out of turn stalls the pipe.
        _state  = DfuError;
        _status = kErrStalled;
        return false;
    }
    // Nothing is validated or written yet. _downloads counts accepted downloads only, which is the
    // number setStateAfterDownload() refers to.
    _pending      = true;
    _pendingBlock = value;
    _pendingData  = data;
    _state        = DownloadSync;
    ++_downloads;
    return true;
}

// Runs the queued download. The caller must already hold _mutex, which is not recursive, so
// locking here would deadlock. It leaves _state at DownloadBusy on success, or at DfuError with
// _status set.
void SimulatedDfuDevice::_execute()
{
    _pending = false;
    if (_pendingBlock == 0) {
        if (_pendingData.size() != 5) {
            _state  = DfuError;
            _status = kErrTarget;
            return;
        }
        // Block 0 carries a command byte and a little-endian address: 21 00 00 02 08 sets the
        // pointer to 0x08020000.
        const uint8_t  command = uint8_t(_pendingData[0]);
        const uint32_t address = uint32_t(uint8_t(_pendingData[1])) | (uint32_t(uint8_t(_pendingData[2])) << 8)
                               | (uint32_t(uint8_t(_pendingData[3])) << 16) | (uint32_t(uint8_t(_pendingData[4])) << 24);
        if (address < flashStart || address >= flashStart + uint32_t(flashBytes)) {
            _state  = DfuError;
            _status = kErrAddress;
            return;
        }
        if (command == 0x21) {
            _pointer = address;
        } else if (command == 0x41) {
            // An address anywhere in the sector selects all of it: 0x0803FFFF gives 0x3FFFF /
            // 0x20000 = 1, so bytes 131072 to 262143 are erased. The pointer does not move.
            const int sector = int(address - flashStart) / sectorBytes;
            _flash.replace(sector * sectorBytes, sectorBytes, QByteArray(sectorBytes, char(0xFF)));
            _erased.append(sector);
        } else {
            _state  = DfuError;
            _status = kErrTarget;
            return;
        }
    } else {
        // DfuSe: block n lands at the pointer plus (n - 2) transfer sizes.
        const qint64 offset = qint64(_pointer - flashStart) + qint64(_pendingBlock - 2) * kTransferSize;
        if (_pendingBlock < 2 || _pendingData.size() > kTransferSize || offset < 0
            || offset + _pendingData.size() > flashBytes) {
            _state  = DfuError;
            _status = kErrAddress;
            return;
        }
        // The whole range is checked before a byte is written, so a refused block leaves the flash
        // unchanged.
        for (int i = 0; i < _pendingData.size(); ++i) {
            if (uint8_t(_flash[int(offset) + i]) != 0xFF) {
                _state  = DfuError;
                _status = kErrWrite;   // programming over unerased flash
                return;
            }
        }
        _flash.replace(int(offset), _pendingData.size(), _pendingData);
    }
    _state = DownloadBusy;
}

bool SimulatedDfuDevice::controlIn(uint8_t request, uint16_t value, int length, QByteArray& data, int timeoutMsecs)
{
    QMutexLocker lock(&_mutex);
    _requests.append({ true, request, value, length, QByteArray(), timeoutMsecs });
    if (_silentFrom > 0 && _requests.size() >= _silentFrom) {
        _silent = true;
    }
    if (!_open || _silent || request != kGetStatus || length < 6) {
        return false;
    }
    uint8_t reported = 0;
    // The first status after a download runs it and normally reports DownloadBusy; the second
    // reports DownloadIdle. A download sent between the two is out of turn and stalls.
    if (_state == DownloadSync && _pending) {
        _execute();
        reported = _state;
        // The fault replaces the state after _execute() has run, so the flash may already have
        // changed, and _status keeps what _execute() left.
        if (_faultDownload > 0 && _downloads == _faultDownload) {
            reported = _faultState;
            _state   = _faultState;
        }
    } else if (_state == DownloadBusy) {
        _state   = DownloadIdle;
        reported = _state;
    } else {
        reported = _state;
    }
    data = QByteArray(6, '\0');
    // Status, a 24-bit little-endian poll time, state, and a last byte left at zero. 300 ms goes
    // out as 2C 01 00. The time is only reported; an earlier poll is still answered.
    data[0] = char(_status);
    data[1] = char(_pollMsecs & 0xFF);
    data[2] = char((_pollMsecs >> 8) & 0xFF);
    data[3] = char((_pollMsecs >> 16) & 0xFF);
    data[4] = char(reported);
    return true;
}
