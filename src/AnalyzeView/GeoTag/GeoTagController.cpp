/*
 * Checks the user's paths, prepares the output folder and runs the worker thread that tags the
 * pictures. The paths are stored in the worker, and the controller keeps only the last error
 * message and progress. Setters and startTagging first ask _refuseWhileRunning, so a run's inputs
 * and output folder stay untouched until it ends. Results come back as queued signals, which the
 * slots turn into property changes.
 */
#include "GeoTagController.h"

#include "VntLoggingCategory.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>


// The worker emits from its own thread; queued delivery makes the slots run on the controller's
// thread, so its fields need no lock. inProgress is read from the thread itself, so started and
// finished serve as its change signals.
GeoTagController::GeoTagController(QObject* parent)
    : QObject(parent)
{
    connect(&_worker, &GeoTagWorker::progressChanged, this, &GeoTagController::_workerProgressChanged, Qt::QueuedConnection);
    connect(&_worker, &GeoTagWorker::error,           this, &GeoTagController::_workerError,           Qt::QueuedConnection);
    connect(&_worker, &QThread::started,  this, &GeoTagController::inProgressChanged, Qt::QueuedConnection);
    connect(&_worker, &QThread::finished, this, &GeoTagController::inProgressChanged, Qt::QueuedConnection);
}

// The worker is a member and a QThread must not be destroyed while running, so this blocks until
// the run has returned.
GeoTagController::~GeoTagController()
{
    _worker.cancelTagging();
    _worker.wait();
}

// True tells the caller to return at once. The refusal is only logged; the error message on the
// page stays as it was.
bool GeoTagController::_refuseWhileRunning(const char* what)
{
    if (_worker.isRunning()) {
        qCWarning(GeotaggingLog) << "Refused while tagging is in progress:" << what;
        return true;
    }
    return false;
}

void GeoTagController::setLogFile(QString filename)
{
    if (_refuseWhileRunning("log file")) {
        return;
    }
    // Text without the file scheme, such as a plain path, gives an empty result and the earlier
    // log file is kept.
    const QString path = QUrl(filename).toLocalFile();
    if (path.isEmpty()) {
        return;
    }
    _worker.setLogFile(path);
    emit logFileChanged(path);
}

void GeoTagController::setImageDirectory(QString dir)
{
    if (_refuseWhileRunning("image directory")) {
        return;
    }
    const QString path = QUrl(dir).toLocalFile();
    if (!path.isEmpty()) {
        _worker.setImageDirectory(path);
        emit imageDirectoryChanged(path);
        // Only a warning, as the path is already set. It matters just when no save folder is
        // chosen, because startTagging then replaces TAGGED.
        if (_worker.saveDirectory().isEmpty() && QDir(path + QStringLiteral("/TAGGED")).exists()) {
            _setErrorMessage(tr("Images have alreay been tagged. Existing images will be removed."));
            return;
        }
    }
    _errorMessage.clear();
    emit errorMessageChanged(_errorMessage);
}

// An empty path clears the message but keeps the earlier save folder. Pictures already in the
// folder cause a warning and do not block the start.
void GeoTagController::setSaveDirectory(QString dir)
{
    if (_refuseWhileRunning("save directory")) {
        return;
    }
    const QString path = QUrl(dir).toLocalFile();
    if (!path.isEmpty()) {
        _worker.setSaveDirectory(path);
        emit saveDirectoryChanged(path);
        const QFileInfoList images = QDir(path).entryInfoList({ QStringLiteral("*.jpg"), QStringLiteral("*.JPG") },
                                                              QDir::Files | QDir::Readable | QDir::Writable | QDir::NoSymLinks);
        if (!images.isEmpty()) {
            _setErrorMessage(tr("The save folder already contains images."));
            return;
        }
    }
    _errorMessage.clear();
    emit errorMessageChanged(_errorMessage);
}

void GeoTagController::startTagging()
{
    if (_refuseWhileRunning("start")) {
        return;
    }
    _errorMessage.clear();
    emit errorMessageChanged(_errorMessage);

    const QString imageDirectory = _worker.imageDirectory();
    if (imageDirectory.isEmpty() || !QDir(imageDirectory).exists()) {
        _setErrorMessage(tr("Cannot find the image directory."));
        return;
    }
    const QString saveDirectory = _worker.saveDirectory();
    if (saveDirectory.isEmpty()) {
        const QString tagged = imageDirectory + QStringLiteral("/TAGGED");
        const QFileInfo taggedInfo(tagged);
        // exists() follows links and is false for a dangling one, so isSymLink() is asked as well.
        if (taggedInfo.exists() || taggedInfo.isSymLink()) {
            // Removing through a link would delete the folder it points to.
            if (taggedInfo.isSymLink() || !taggedInfo.isDir() || !QDir(tagged).removeRecursively() || !QDir().mkdir(tagged)) {
                _setErrorMessage(tr("Couldn't replace the previously tagged images"));
                return;
            }
        } else {
            QDir().mkdir(tagged);  // a failure shows as the worker's write error
        }
    } else if (!QDir(saveDirectory).exists()) {
        _setErrorMessage(tr("Cannot find the save directory."));
        return;
    }
    // Must come before start: a cancel left from an earlier run would end the new one at its first
    // check.
    _worker.resetCancel();
    _worker.start(QThread::InheritPriority);
}

// Returns without waiting. The worker stops at its next check and reports the cancellation as an
// error; pictures already written stay.
void GeoTagController::cancelTagging()
{
    _worker.cancelTagging();
}

void GeoTagController::_workerProgressChanged(double progress)
{
    _progress = progress;
    emit progressChanged(progress);
}

void GeoTagController::_workerError(QString errorMsg)
{
    _setErrorMessage(errorMsg);
}

void GeoTagController::_setErrorMessage(QString error)
{
    _errorMessage = error;
    emit errorMessageChanged(error);
}
