/*
 * Searches the serial ports for a board and erases, programs and verifies it on a thread of its
 * own, so that slow bootloader calls do not freeze the GUI. The controller turns its calls into
 * signals that Qt queues to the worker, and the worker's reports are queued back the same way. The
 * image pointer is the exception: the worker reads it straight from the controller. A flash needs
 * the bootloader that an earlier search left open in _bootloader, and _releaseBoard ends that
 * state.
 */
#include "PX4FirmwareUpgradeThread.h"
#include "Bootloader.h"
#include "FirmwareImage.h"
#include "VntLoggingCategory.h"

#include <QThread>
#include <QTimer>

// The worker gets no QObject parent, since an object with a parent cannot be moved to another
// thread. The controller is kept as a plain pointer, used to fetch the image.
PX4FirmwareUpgradeThreadWorker::PX4FirmwareUpgradeThreadWorker(PX4FirmwareUpgradeThreadController* controller,
                                                               FirmwareUpgradePortLister portLister)
    : _controller(controller)
    , _portLister(portLister ? std::move(portLister) : FirmwareUpgradePortLister(&FirmwareUpgradePort::systemPorts))
{
}

void PX4FirmwareUpgradeThreadWorker::_init()
{
    // Made here, on the worker's thread, so that it fires there.
    _findBoardTimer = new QTimer(this);
    // Each pass starts the timer again when it is done, so a slow port scan delays the next pass
    // and passes cannot pile up.
    _findBoardTimer->setSingleShot(true);
    _findBoardTimer->setInterval(findBoardRetryMs);
    connect(_findBoardTimer, &QTimer::timeout, this, &PX4FirmwareUpgradeThreadWorker::_findBoardOnce);
}

// Also restarts a search that is already running: there is one timer, and starting it again resets
// it, so no second loop arises.
void PX4FirmwareUpgradeThreadWorker::_startFindBoardLoop()
{
    _foundBoard            = false;
    _findBoardFirstAttempt = true;
    _findBoardOnce();
}

// One pass of the search, which signals changes rather than states. With a board present at the
// start it emits foundBoard(true) and opens nothing, stays silent until the board is unplugged,
// emits boardGone, and on the next appearance emits foundBoard(false) and opens the bootloader.
// With no board at the start it emits noBoardFound once and then waits for one to appear.
void PX4FirmwareUpgradeThreadWorker::_findBoardOnce()
{
    qCDebug(FirmwareUpgradeVerboseLog) << "_findBoardOnce";

    FirmwareUpgradePort            portInfo;
    VntSerialPortInfo::BoardType_t boardType = VntSerialPortInfo::BoardTypeUnknown;
    QString                        boardName;

    if (_findBoardFromPorts(portInfo, boardType, boardName)) {
        if (!_foundBoard) {
            _foundBoard         = true;
            _foundBoardPortInfo = portInfo;
            emit foundBoard(_findBoardFirstAttempt, portInfo, boardType, boardName);
            if (!_findBoardFirstAttempt) {
                // Plugged in during the search: its bootloader is running now.
                if (_bootloader) {
                    // A bootloader left from an earlier search would otherwise keep its port open,
                    // and its pointer would be lost below.
                    _releaseBoard();
                }
                _bootloader = new Bootloader(boardType == VntSerialPortInfo::BoardTypeSiKRadio, this);
                connect(_bootloader, &Bootloader::updateProgress, this, &PX4FirmwareUpgradeThreadWorker::_updateProgress);

                if (!_bootloader->open(portInfo.portName)) {
                    emit error(_bootloader->errorString());
                } else {
                    uint32_t bootloaderVersion = 0, boardId = 0, flashSize = 0;
                    if (_bootloader->getBoardInfo(bootloaderVersion, boardId, flashSize)) {
                        emit foundBoardInfo(static_cast<int>(bootloaderVersion), static_cast<int>(boardId), static_cast<int>(flashSize));
                    } else {
                        emit error(_bootloader->errorString());
                    }
                }
                // The search is over either way.
                return;
            }
        }
    } else if (_foundBoard) {
        _foundBoard = false;
        qCDebug(FirmwareUpgradeLog) << "Board gone";
        emit boardGone();
    } else if (_findBoardFirstAttempt) {
        emit noBoardFound();
    }

    // Reached only while the search continues. From here on, a newly appearing board counts as
    // just plugged in.
    _findBoardFirstAttempt = false;
    _findBoardTimer->start();
}

// Takes the first flashable port in the lister's order: of an unknown device, a Pixhawk and a SiK
// radio, in that order, it returns the Pixhawk. The type and name are valid only when it returns
// true, because classifying a rejected port may have written to them.
bool PX4FirmwareUpgradeThreadWorker::_findBoardFromPorts(FirmwareUpgradePort& portInfo,
                                                         VntSerialPortInfo::BoardType_t& type, QString& boardName)
{
    const QList<FirmwareUpgradePort> ports = _portLister();
    for (const FirmwareUpgradePort& info : ports) {
        const bool classified = info.classify(type, boardName);

        qCDebug(FirmwareUpgradeVerboseLog) << "Serial Port --------------";
        qCDebug(FirmwareUpgradeVerboseLog) << "\tboard type" << type;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tboard name" << boardName;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tmanufacturer:" << info.manufacturer;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tport name:" << info.portName;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tdescription:" << info.description;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tsystem location:" << info.systemLocation;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tvendor ID:" << info.vendorIdentifier;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tproduct ID:" << info.productIdentifier;

        if (classified && FirmwareUpgradePort::isFlashable(type)) {
            portInfo = info;
            return true;
        }
    }
    return false;
}

// Needs a non-null _bootloader. The reboot must go out while the port is still open, and clearing
// the pointer is what tells _cancel and _flash that no board is held.
void PX4FirmwareUpgradeThreadWorker::_releaseBoard()
{
    _bootloader->reboot();
    _bootloader->closePort();
    _bootloader->deleteLater();
    _bootloader = nullptr;
}

// Queued like the other requests, so it runs after the slot in progress returns; it does not
// interrupt an erase or programming step. Without an open board it does nothing.
void PX4FirmwareUpgradeThreadWorker::_cancel()
{
    qCDebug(FirmwareUpgradeLog) << "_cancel";
    if (_bootloader) {
        _releaseBoard();
    }
}

// Reports its own failure but leaves the board open, so the caller must release it and must not
// emit a second error.
bool PX4FirmwareUpgradeThreadWorker::_erase()
{
    emit eraseStarted();
    emit status(tr("Erasing previous program..."));

    if (_bootloader->eraseChip()) {
        qCDebug(FirmwareUpgradeLog) << "Erase complete";
        emit status(tr("Erase complete"));
        emit eraseComplete();
        return true;
    }
    qCDebug(FirmwareUpgradeLog) << "Erase failed:" << _bootloader->errorString();
    emit error(_bootloader->errorString());
    return false;
}

void PX4FirmwareUpgradeThreadWorker::_flash()
{
    qCDebug(FirmwareUpgradeLog) << "PX4FirmwareUpgradeThreadWorker::_flash";

    // Read from the worker's thread without a lock. This works because startFlash stores the
    // pointer before it queues the request; the image must then stay alive and unchanged until
    // flashComplete or error arrives.
    const FirmwareImage* image = _controller->currentImage();
    if (!_bootloader || !image) {
        // A flash request with no open board (released by a cancel, or gone).
        emit error(tr("No board open to flash"));
        return;
    }

    if (!_bootloader->prepareRadioFlash()) {
        emit error(_bootloader->errorString());
        return;
    }

    if (!_erase()) {
        _releaseBoard();
        return;
    }

    emit status(tr("Programming new version..."));
    // The old program is already erased here, so a failure from this point leaves the board
    // without a complete, verified one.
    if (!_bootloader->programImage(image)) {
        qCDebug(FirmwareUpgradeLog) << "Program failed:" << _bootloader->errorString();
        // The error text has to be read before _releaseBoard, which sets _bootloader to null.
        emit error(_bootloader->errorString());
        _releaseBoard();
        return;
    }
    emit status(QStringLiteral("Program complete"));

    emit status(tr("Verifying program..."));
    if (!_bootloader->verifyImage(image)) {
        qCDebug(FirmwareUpgradeLog) << "Verify failed:" << _bootloader->errorString();
        emit error(_bootloader->errorString());
        _releaseBoard();
        return;
    }
    emit status(tr("Verify complete"));

    emit status(tr("Rebooting board"));
    _releaseBoard();
    // Sent after the release, so the port is already closed when the receiver reacts.
    emit flashComplete();
}

//-----------------------------------------------------------------------------

PX4FirmwareUpgradeThreadController::PX4FirmwareUpgradeThreadController(QObject* parent, FirmwareUpgradePortLister portLister)
    : QObject(parent)
{
    // foundBoard carries this type between threads, and Qt can queue only argument types it knows
    // by name; without the registration the signal would not be delivered.
    qRegisterMetaType<FirmwareUpgradePort>("FirmwareUpgradePort");

    _worker       = new PX4FirmwareUpgradeThreadWorker(this, std::move(portLister));
    _workerThread = new QThread(this);
    _worker->moveToThread(_workerThread);
    // The worker has no parent to delete it, so the end of its thread does, after its last slot
    // has run.
    connect(_workerThread, &QThread::finished, _worker, &QObject::deleteLater);

    connect(this, &PX4FirmwareUpgradeThreadController::_initThreadWorker,           _worker, &PX4FirmwareUpgradeThreadWorker::_init);
    connect(this, &PX4FirmwareUpgradeThreadController::_startFindBoardLoopOnThread, _worker, &PX4FirmwareUpgradeThreadWorker::_startFindBoardLoop);
    connect(this, &PX4FirmwareUpgradeThreadController::_flashOnThread,              _worker, &PX4FirmwareUpgradeThreadWorker::_flash);
    connect(this, &PX4FirmwareUpgradeThreadController::_cancel,                     _worker, &PX4FirmwareUpgradeThreadWorker::_cancel);

    connect(_worker, &PX4FirmwareUpgradeThreadWorker::foundBoard,     this, &PX4FirmwareUpgradeThreadController::foundBoard);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::noBoardFound,   this, &PX4FirmwareUpgradeThreadController::noBoardFound);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::boardGone,      this, &PX4FirmwareUpgradeThreadController::boardGone);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::foundBoardInfo, this, &PX4FirmwareUpgradeThreadController::foundBoardInfo);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::error,          this, &PX4FirmwareUpgradeThreadController::error);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::status,         this, &PX4FirmwareUpgradeThreadController::status);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::eraseStarted,   this, &PX4FirmwareUpgradeThreadController::eraseStarted);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::eraseComplete,  this, &PX4FirmwareUpgradeThreadController::eraseComplete);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::flashComplete,  this, &PX4FirmwareUpgradeThreadController::flashComplete);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::updateProgress, this, &PX4FirmwareUpgradeThreadController::updateProgress);

    _workerThread->start(QThread::InheritPriority);
    // Queued ahead of any search request, so the timer exists before _findBoardOnce starts it.
    emit _initThreadWorker();
}

PX4FirmwareUpgradeThreadController::~PX4FirmwareUpgradeThreadController()
{
    _workerThread->quit();
    // quit() takes effect only when the running slot returns, so this may block for the rest of a
    // flash. Without the wait, a running QThread would be deleted and the worker could still use
    // the controller.
    _workerThread->wait();
    delete _workerThread;
}

void PX4FirmwareUpgradeThreadController::startFindBoardLoop()
{
    qCDebug(FirmwareUpgradeLog) << "PX4FirmwareUpgradeThreadController::findBoard";
    emit _startFindBoardLoopOnThread();
}

void PX4FirmwareUpgradeThreadController::cancel()
{
    qCDebug(FirmwareUpgradeLog) << "PX4FirmwareUpgradeThreadController::cancel";
    emit _cancel();
}

void PX4FirmwareUpgradeThreadController::startFlash(const FirmwareImage* image)
{
    // Must come before the signal, as the worker may run at once. The pointer is only borrowed, so
    // the caller still owns the image.
    _image = image;
    emit _flashOnThread();
}
