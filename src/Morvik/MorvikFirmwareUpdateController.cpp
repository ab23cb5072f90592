/*
 * Connects QML with a worker that runs the update on a second thread. Commands leave as signals
 * and reports come back as signals, all over queued connections, so the members here are touched
 * only on this object's thread and need no lock. What QML reads is a copy that the report slots
 * keep up to date. The thread starts only after the worker has been moved and connected, and the
 * destructor ends it before the worker pointer is released.
 */
#include "MorvikFirmwareUpdateController.h"

#include "MorvikFirmwareUpdateWorker.h"
#include "MorvikLibusbDfuTransport.h"
#include "VntApplication.h"

#include <QQmlEngine>
#include <QThread>
#include <QtQml/qqml.h>

// The accepted ids are read here, on the constructing thread, because acceptedIds belongs to the
// GUI thread and not to the worker's.
MorvikFirmwareUpdateController::MorvikFirmwareUpdateController(QObject* parent)
    : MorvikFirmwareUpdateController(std::make_unique<MorvikLibusbDfuTransport>(MorvikLibusbDfuTransport::acceptedIds()), parent)
{
}

MorvikFirmwareUpdateController::MorvikFirmwareUpdateController(std::unique_ptr<MorvikDfuTransport> transport, QObject* parent)
    : QObject(parent)
{
    // Lets QML use the FirmwareUpdateStatus names without being able to create a controller.
    qmlRegisterUncreatableType<MorvikFirmwareUpdateController>("Vantora.MorvikFirmwareUpdateController", 1, 0,
                                                               "MorvikFirmwareUpdateController", QStringLiteral("Reference only"));
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);

    // Created without a parent, because moveToThread refuses an object that has one.
    _worker = new MorvikFirmwareUpdateWorker(std::move(transport));
    _thread = new QThread(this);
    _thread->setObjectName(QStringLiteral("MorvikFirmwareUpdate"));
    _worker->moveToThread(_thread);

    // Direct: finished is emitted on the worker thread, whose last act is to
    // run the deferred deletes; a queued call would never run there.
    connect(_thread, &QThread::finished, _worker, &QObject::deleteLater, Qt::DirectConnection);
    connect(_worker, &MorvikFirmwareUpdateWorker::updateStatusStringChanged, this,
            &MorvikFirmwareUpdateController::updateStatusStringSlot, Qt::QueuedConnection);
    connect(_worker, &MorvikFirmwareUpdateWorker::updatePercentageChanged, this,
            &MorvikFirmwareUpdateController::updatePercentageSlot, Qt::QueuedConnection);
    connect(_worker, &MorvikFirmwareUpdateWorker::updateStatusChanged, this,
            &MorvikFirmwareUpdateController::updateStatusSlot, Qt::QueuedConnection);
    // This signal has two jobs: it notifies QML of the filePath property and carries the path to
    // the worker.
    connect(this, &MorvikFirmwareUpdateController::firmwareFilePathChanged, _worker,
            &MorvikFirmwareUpdateWorker::firmwareFilePathChangedSlot, Qt::QueuedConnection);
    connect(this, &MorvikFirmwareUpdateController::startFirmwareUpdate, _worker,
            &MorvikFirmwareUpdateWorker::startFirmwareUpdateSlot, Qt::QueuedConnection);
    connect(this, &MorvikFirmwareUpdateController::stopFirmwareUpdate, _worker,
            &MorvikFirmwareUpdateWorker::stopFirmwareUpdateSlot, Qt::QueuedConnection);
    // The application's dialogs and notices belong to the GUI thread.
    connect(_worker, &MorvikFirmwareUpdateWorker::appMessageRequested, this,
            &MorvikFirmwareUpdateController::_showAppMessage, Qt::QueuedConnection);
    connect(_worker, &MorvikFirmwareUpdateWorker::indicatorMessageRequested, this,
            &MorvikFirmwareUpdateController::_showIndicatorMessage, Qt::QueuedConnection);

    _thread->start();
    // Stored without a signal, as nobody can be connected to this object yet.
    _updateMsg = tr("Please select hex file first, click the start update button and then plug the fc usb to computer");
}

MorvikFirmwareUpdateController::~MorvikFirmwareUpdateController()
{
    // The order matters. The interruption request is a flag that running code can poll, quit ends
    // the event loop once the current slot has returned, and wait blocks until the thread is done.
    // _thread is a child of this object, and destroying a QThread that still runs aborts the
    // program.
    _thread->requestInterruption();
    _thread->quit();
    // Once the deferred delete has run, the QPointer is null and the delete below does nothing.
    _thread->wait();
    // Deleted on its thread as that ended; only a thread that never ran leaves it.
    delete _worker.data();
}

MorvikFirmwareUpdateWorker* MorvikFirmwareUpdateController::worker() const
{
    return _worker.data();
}

void MorvikFirmwareUpdateController::setUpdateStatus(int status)
{
    // Changes only the copy kept here; the worker is not told.
    if (_updateStatus != status) {
        _updateStatus = status;
        emit updateStatusChanged();
    }
}

void MorvikFirmwareUpdateController::setUpdatePercentage(int percentage)
{
    if (_updatePercentage != percentage) {
        _updatePercentage = percentage;
        emit updatePercentagChanged();
    }
}

void MorvikFirmwareUpdateController::setUpdateMsg(const QString& msg)
{
    if (_updateMsg != msg) {
        _updateMsg = msg;
        emit updateMsgChanged();
    }
}

void MorvikFirmwareUpdateController::setFilePath(const QString& path)
{
    // An unchanged path is not sent to the worker again; loadFirmwareFile is the way to do that.
    if (_filePath != path) {
        _filePath = path;
        emit firmwareFilePathChanged(_filePath);
    }
}

void MorvikFirmwareUpdateController::loadFirmwareFile(QString filename)
{
    // No comparison here, so picking the same file again still reaches the worker.
    _filePath = filename;
    emit firmwareFilePathChanged(_filePath);
}

void MorvikFirmwareUpdateController::startUploading()
{
    emit startFirmwareUpdate();
}

void MorvikFirmwareUpdateController::stopUploading()
{
    // Returns at once. The worker gets the call when its event loop delivers it, after commands
    // queued earlier.
    emit stopFirmwareUpdate();
}

void MorvikFirmwareUpdateController::updateStatusStringSlot(QString msg)
{
    // The report slots signal on every report, even when the value repeats, unlike the setters
    // above.
    _updateMsg = msg;
    emit updateMsgChanged();
}

void MorvikFirmwareUpdateController::updatePercentageSlot(int per)
{
    _updatePercentage = per;
    emit updatePercentagChanged();
}

void MorvikFirmwareUpdateController::updateStatusSlot(int status)
{
    _updateStatus = status;
    emit updateStatusChanged();
}

void MorvikFirmwareUpdateController::_showAppMessage(const QString& text, const QString& title)
{
    if (vntApp()) {
        vntApp()->showAppMessage(text, title);
    }
}

void MorvikFirmwareUpdateController::_showIndicatorMessage(const QString& text, int msecs)
{
    if (vntApp()) {
        // The application takes the duration first, the worker's signal the text first.
        vntApp()->showIndicatorMessage(msecs, text);
    }
}
