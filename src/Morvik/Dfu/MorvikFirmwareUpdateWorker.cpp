/*
 * Waits for a board in its bootloader, then reads a HEX file, erases and programs the flash, and
 * reports the stages by signal. A start arms a repeating timer; each tick retries the connection,
 * and the tick that finds the board stops the timer and runs the whole update before it returns.
 * The order inside is parse, erase, pack, write, so a file that cannot be parsed leaves the flash
 * untouched. The tick count is shared by start, stop and tick, and decides when the wait ends.
 */
#include "MorvikFirmwareUpdateWorker.h"

#include "MorvikDfuProtocol.h"
#include "MorvikDfuTransport.h"
#include "MorvikHexImage.h"
#include "VntLoggingCategory.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>

VNT_LOGGING_CATEGORY(MorvikFirmwareUpdateLog, "MorvikFirmwareUpdateLog")

namespace {

// The status values of MorvikFirmwareUpdateController::FirmwareUpdateStatus.
enum : int { Idle = 0, Begin = 1, Parsing = 2, Erasing = 3, Programming = 4, Success = 5, Fail = 6 };

constexpr int kDeviceDescriptorBytes = 18;
constexpr int kParsedPercent         = 3;
constexpr int kErasedPercent         = 4;

QString hexAddress(uint32_t address)
{
    return QStringLiteral("0x") + QString::number(address, 16);
}

} // namespace

MorvikFirmwareUpdateWorker::MorvikFirmwareUpdateWorker(std::unique_ptr<MorvikDfuTransport> transport, QObject* parent)
    : QObject(parent)
    , _transport(std::move(transport))
{
}

MorvikFirmwareUpdateWorker::~MorvikFirmwareUpdateWorker()
{
    if (_transport) {
        _transport->close();
    }
}

void MorvikFirmwareUpdateWorker::_message(const QString& text, bool log)
{
    if (log) {
        qCDebug(MorvikFirmwareUpdateLog) << text;
    }
    emit updateStatusStringChanged(text);
}

void MorvikFirmwareUpdateWorker::firmwareFilePathChangedSlot(QString path)
{
    _filePath = path;
}

void MorvikFirmwareUpdateWorker::startFirmwareUpdateSlot()
{
    if (_filePath.isEmpty()) {
        emit updatePercentageChanged(0);
        _message(tr("Please select the firmware file(.hex) first!"));
        return;
    }
    // Created once and kept: a new timer and connection for each start would make several ticks
    // run side by side.
    if (!_timer) {
        _timer = new QTimer(this);
        connect(_timer, &QTimer::timeout, this, &MorvikFirmwareUpdateWorker::usbDeviceDectectTimerSlots, Qt::QueuedConnection);
    }
    _timer->setSingleShot(false);
    _timer->setInterval(detectIntervalMsecs);
    _ticks = 0;
    _timer->start();
    emit updateStatusChanged(Begin);
    emit updatePercentageChanged(0);
    _message(tr("update begin,please connect the fc with computer through usb in 10 secs"));
}

void MorvikFirmwareUpdateWorker::stopFirmwareUpdateSlot()
{
    // Idle is reported at once only when no wait is running; otherwise the tick that ends the wait
    // reports it. The count of 100 set here is past detectTicks, so that tick takes the time-out
    // branch.
    if (!_timer || !_timer->isActive()) {
        emit updateStatusChanged(Idle);
    }
    // A running wait ends at its next tick.
    _ticks = 100;
    emit updatePercentageChanged(0);
    _message(tr("Please select hex file first, click the start update button and then plug the fc usb to computer"));
}

void MorvikFirmwareUpdateWorker::usbDeviceDectectTimerSlots()
{
    ++_ticks;
    // With ticks one second apart, the tenth gives up after about ten seconds. If the board
    // answers on that very tick the update still runs, and the status can move from Idle on to
    // Parsing.
    if (_ticks >= detectTicks) {
        if (_timer) {
            _timer->stop();
        }
        emit updateStatusChanged(Idle);
        emit updatePercentageChanged(0);
        _message(tr("Please select hex file first, click the start update button and then plug the fc usb to computer"));
        qCDebug(MorvikFirmwareUpdateLog) << "stop update";
        // This tick still makes its one attempt.
    }
    // Drops the handle that a failed detection or an earlier update left open, so the attempt
    // starts from a fresh connection.
    _transport->close();
    if (!_detectBoard()) {
        return;
    }
    // Stopped before the update: a timer still running would bring another tick afterwards and
    // start the sequence again.
    if (_timer) {
        _timer->stop();
    }
    _runUpdate();
}

bool MorvikFirmwareUpdateWorker::_detectBoard()
{
    if (!_transport->open()) {
        return false;
    }
    QByteArray device;
    if (!_transport->deviceDescriptor(device) || device.size() != kDeviceDescriptorBytes) {
        return false;
    }
    // The last byte of a device descriptor is the number of configurations. Their contents are not
    // used; reading each one only proves that the board answers.
    const int configurations = uint8_t(device[kDeviceDescriptorBytes - 1]);
    for (int i = 0; i < configurations; ++i) {
        QByteArray configuration;
        if (!_transport->configurationDescriptor(i, configuration)) {
            return false;
        }
    }
    return true;
}

void MorvikFirmwareUpdateWorker::_runUpdate()
{
    if (_filePath.isEmpty()) {
        return;
    }
    QFile file(_filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString text = tr("Error loading hex file (%1). %2").arg(_filePath, file.errorString() + QLatin1Char(' ') + _filePath);
        emit appMessageRequested(text, QString());
        _message(text);
        return;
    }
    _message(tr("********* begin firmware update sequence: %1 *********").arg(_filePath));
    _message(tr("Firmware is parsing..."));
    emit updateStatusChanged(Parsing);

    // An image larger than any flash it could go to is refused: at most one
    // byte more than the limit is read, whatever the file is.
    MorvikHexImage::ParseResult parsed;
    const QByteArray text = file.read(MorvikHexImage::maxFileBytes + 1);
    // An oversized file leaves parsed at its defaults, so ok stays false and it fails below like a
    // bad file, without a checksum message.
    if (text.size() <= MorvikHexImage::maxFileBytes) {
        parsed = MorvikHexImage::parse(text);
        if (!parsed.ok && parsed.checksumAddress >= 0) {
            _message(tr("Checksum failed at: %1").arg(hexAddress(uint32_t(parsed.checksumAddress))));
        }
    }
    file.close();
    emit updatePercentageChanged(kParsedPercent);
    if (!parsed.ok) {
        _message(tr("Firmware parse fail, firmware update fail !!!"));
        emit updateStatusChanged(Fail);
        emit updatePercentageChanged(0);
        return;
    }

    const QVector<MorvikHexImage::Record>& records = parsed.records;
    const QString first = records.isEmpty() ? QStringLiteral("-") : hexAddress(records.first().address);
    const QString last  = records.isEmpty() ? QStringLiteral("-") : hexAddress(records.last().address);
    qCDebug(MorvikFirmwareUpdateLog) << QDateTime::currentDateTime().toString(Qt::ISODate);
    _message(tr("Firmware file parse success, begin erasing from %1 to %2").arg(first, last));
    emit updateStatusChanged(Erasing);

    MorvikDfuProtocol protocol(_transport.get());
    bool erased[MorvikHexImage::sectorCount] = {};
    bool eraseFailed = false;
    for (const MorvikHexImage::Record& record : records) {
        const int sector = MorvikHexImage::sectorOf(record.address);
        if (sector < 0) {
            _message(tr("Sector is out of range: %1,firmware update fail !!!").arg(hexAddress(record.address)));
            eraseFailed = true;
            break;
        }
        // Many records share a sector: 0x08020000 and 0x08020010 both give sector 1, so the second
        // needs no erase.
        if (erased[sector]) {
            continue;
        }
        if (!protocol.erase(record.address)) {
            // Idle is only passing here: eraseFailed makes the block after the loop send Fail and
            // the notice, so Fail is the last status.
            emit updatePercentageChanged(0);
            emit updateStatusChanged(Idle);
            _message(tr("Erase sector timeout, firmware update fail !!!"));
            eraseFailed = true;
            break;
        }
        erased[sector] = true;
        _message(tr("Erase sector %1 success.").arg(sector));
    }
    emit updatePercentageChanged(kErasedPercent);
    if (eraseFailed) {
        const QString text = tr("Erasing error, firmware update fail !!!");
        _message(text);
        emit updateStatusChanged(Fail);
        emit updatePercentageChanged(0);
        emit indicatorMessageRequested(text, failureNoticeMsecs);
        return;
    }

    _message(tr("Erase success, begin programing from %1 to %2").arg(first, last));
    const QVector<MorvikHexImage::Block> blocks = MorvikHexImage::pack(records);
    emit updateStatusChanged(Programming);

    qint64 written = 0;
    int    percent = kErasedPercent;
    for (int i = 0; i < blocks.size(); ++i) {
        const MorvikHexImage::Block& block = blocks[i];
        // A block emptied by pack() has nothing to send but still counts as a step of the
        // percentage.
        if (!block.data.isEmpty()) {
            if (!protocol.writeBlock(block.address, block.data)) {
                emit updatePercentageChanged(0);
                emit updateStatusChanged(Idle);
                const QString text = tr("Programing fail at %1 with %2 bytes, firmware update fail !!!")
                                         .arg(hexAddress(block.address))
                                         .arg(block.data.size());
                _message(text);
                emit appMessageRequested(text, tr("Error"));
                break;
            }
            written += block.data.size();
        }
        // The shown value holds at 4 until the blocks pass it: of 200 blocks the first gives 0 and
        // shows 4, the tenth gives 5. A block that fails breaks out before this line, so percent
        // stays below 100 and the check after the loop reports the failure.
        percent = int(qint64(i + 1) * 100 / blocks.size());
        emit updatePercentageChanged(percent <= kErasedPercent ? kErasedPercent : percent);
        _message(tr("Programing: %1 %").arg(percent), false);
    }

    // Each record counts as 16 bytes, whatever its own length. Padding to 32-byte flash words
    // counts as written, so three full records in a row from a word's start need 48 and give 64. A
    // file without records yields no blocks and ends here as a failure.
    if (written < qint64(MorvikHexImage::recordSplitBytes) * records.size() || percent < 100 || blocks.isEmpty()) {
        _programmingFailed();
        return;
    }
    emit updateStatusChanged(Success);
    _message(tr("Firmware update success"));
}

void MorvikFirmwareUpdateWorker::_programmingFailed()
{
    emit updateStatusChanged(Fail);
    qCDebug(MorvikFirmwareUpdateLog) << QDateTime::currentDateTime().toString(Qt::ISODate);
    const QString text = tr("Programing error, Firmware update fail !!!");
    _message(text);
    emit updatePercentageChanged(0);
    emit indicatorMessageRequested(text, failureNoticeMsecs);
}
