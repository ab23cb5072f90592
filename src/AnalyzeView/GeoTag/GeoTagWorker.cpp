#include "GeoTagWorker.h"

#include "ExifParser.h"
#include "PX4LogTriggerParser.h"
#include "ULogParser.h"
#include "VntLoggingCategory.h"
#include "VntWholeFile.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <limits>

namespace {

// An EXIF block is one JPEG segment of at most 64 KiB, after the start of
// image and an optional JFIF segment.
constexpr qint64 kExifHeadBytes = 128 * 1024;
// A log that cannot be mapped (a pipe) is read whole, up to this size.
constexpr qint64 kMaxReadLogBytes = 512 * 1024 * 1024;

} // namespace

GeoTagWorker::GeoTagWorker(QObject* parent)
    : QThread(parent)
{
}

void GeoTagWorker::setLogFile(const QString& path)        { QMutexLocker lock(&_pathsMutex); _logFile = path; }
void GeoTagWorker::setImageDirectory(const QString& path) { QMutexLocker lock(&_pathsMutex); _imageDirectory = path; }
void GeoTagWorker::setSaveDirectory(const QString& path)  { QMutexLocker lock(&_pathsMutex); _saveDirectory = path; }
QString GeoTagWorker::logFile() const        { QMutexLocker lock(&_pathsMutex); return _logFile; }
QString GeoTagWorker::imageDirectory() const { QMutexLocker lock(&_pathsMutex); return _imageDirectory; }
QString GeoTagWorker::saveDirectory() const  { QMutexLocker lock(&_pathsMutex); return _saveDirectory; }

void GeoTagWorker::run()
{
    QString logFile, imageDirectory, saveDirectory;
    {
        QMutexLocker lock(&_pathsMutex);
        logFile        = _logFile;
        imageDirectory = _imageDirectory;
        saveDirectory  = _saveDirectory;
    }
    _run(logFile, imageDirectory, saveDirectory);
}

bool GeoTagWorker::_cancelled()
{
    if (_cancel.loadRelaxed()) {
        qCDebug(GeotaggingLog) << "Tagging cancelled";
        emit error(tr("Tagging cancelled"));
        return true;
    }
    return false;
}

bool GeoTagWorker::_run(const QString& logFile, const QString& imageDirectory, const QString& saveDirectory)
{
    emit progressChanged(1);

    _imageList = QDir(imageDirectory).entryInfoList({ QStringLiteral("*.jpg"), QStringLiteral("*.JPG") },
                                                     QDir::Files | QDir::Readable | QDir::Writable | QDir::NoSymLinks);
    std::sort(_imageList.begin(), _imageList.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return QString::compare(a.fileName(), b.fileName(), Qt::CaseSensitive) < 0;
    });
    if (_imageList.isEmpty()) {
        emit error(tr("The image directory doesn't contain images, make sure your images are of the JPG format"));
        return false;
    }

    // First pass: every picture must be readable; its capture time is only logged.
    emit progressChanged(20);
    const int imageCount = _imageList.count();
    for (int i = 0; i < imageCount; ++i) {
        QFile file(_imageList.at(i).absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            emit error(tr("Geotagging failed. Couldn't open an image."));
            return false;
        }
        // The capture time sits in the EXIF block at the head of the file:
        // read the head only, and the whole picture only when it is not there.
        double time = ExifParser::readTime(file.read(kExifHeadBytes));
        if (time < 0 && file.size() > kExifHeadBytes && file.seek(0)) {
            time = ExifParser::readTime(file.readAll());
        }
        if (time < 0) {
            qCWarning(GeotaggingLog) << "No capture time in" << _imageList.at(i).fileName();
        }
        emit progressChanged(20.0 + 20.0 * i / imageCount);
        if (_cancelled()) {
            return false;
        }
    }

    // Triggers from the log: ULog by its (case-sensitive) suffix, else a PX4 log.
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly)) {
        emit error(tr("Geotagging failed. Couldn't open log file."));
        return false;
    }
    _triggerList.clear();
    bool parsed = false;
    QString parseError;
    // Mapped, not read: a log of several gigabytes is walked in place and
    // costs no copy of itself. A pipe cannot be mapped: it is read, within
    // a bound.
    const qint64 logSize = log.isSequential() ? -1 : log.size();
    const uchar* mapped = logSize > 0 ? log.map(0, logSize) : nullptr;
    QByteArray readBytes;
    if (!mapped && logSize != 0) {
        readBytes = log.read(kMaxReadLogBytes + 1);
    }
    const char*  data = mapped ? reinterpret_cast<const char*>(mapped) : readBytes.constData();
    const qint64 size = mapped ? logSize : readBytes.size();
    QString failure;
    if (!mapped && readBytes.size() > kMaxReadLogBytes) {
        failure = tr("Geotagging failed. The log file could not be mapped (%1) and is larger than the %2 MB that can be read.")
                      .arg(log.errorString()).arg(kMaxReadLogBytes / (1024 * 1024));
    } else if (logFile.endsWith(QLatin1String(".ulg"))) {
        ULogParser parser;
        parsed = parser.extractTriggers(data, size, _triggerList, parseError);
    } else if (size > std::numeric_limits<int>::max()) {
        failure = tr("Geotagging failed. The log file is %1 MB: a PX4 log is read up to 2048 MB.").arg(size / (1024 * 1024));
    } else {
        parsed = PX4LogTriggerParser::parseTriggers(QByteArray::fromRawData(data, static_cast<int>(size)), _triggerList);
    }
    if (mapped) {
        log.unmap(const_cast<uchar*>(mapped));
    }
    log.close();
    if (!failure.isEmpty()) {
        if (!_cancelled()) {
            emit error(failure);
        }
        return false;
    }
    if (!parsed) {
        if (_cancelled()) {
            return false;
        }
        qCDebug(GeotaggingLog) << "Log parsing failed";
        emit error(tr("%1 - tagging cancelled").arg(parseError.isEmpty() ? tr("Log parsing failed") : parseError));
        return false;
    }
    emit progressChanged(60);
    qCDebug(GeotaggingLog) << "Found " << _triggerList.count() << " trigger logs.";
    if (_cancelled()) {
        return false;
    }

    _triggerFiltering();
    emit progressChanged(80);
    if (_cancelled()) {
        return false;
    }

    const int pairs = std::min({ imageCount, static_cast<int>(_imageIndices.count()), static_cast<int>(_triggerIndices.count()) });
    if (pairs == 0) {
        emit progressChanged(100);
        return true;
    }
    for (int i = 0; i < pairs; ++i) {
        const int k = _imageIndices.at(i);
        if (k < 0 || k >= imageCount) {
            emit error(tr("Geotagging failed. Requesting image #%1, but only %2 images present.").arg(k).arg(imageCount));
            return false;
        }
        QFile image(_imageList.at(k).absoluteFilePath());
        if (!image.open(QIODevice::ReadOnly)) {
            emit error(tr("Geotagging failed. Couldn't open an image."));
            return false;
        }
        QByteArray bytes = image.readAll();
        image.close();
        if (!ExifParser::writeGpsTags(bytes, _triggerList.at(_triggerIndices.at(i)))) {
            emit error(tr("Geotagging failed. Couldn't write to image."));
            return false;
        }
        const QString fileName = _imageList.at(k).fileName();
        const QString output = saveDirectory.isEmpty()
                                   ? imageDirectory + QStringLiteral("/TAGGED/") + fileName
                                   : saveDirectory + QLatin1Char('/') + fileName;
        // Whole or not at all: a photo tagged in its own folder replaces the
        // original only once every byte of the tagged copy is written.
        QString reason;
        if (!VntWholeFile::write(output, bytes, &reason)) {
            emit error(tr("Geotagging failed. Couldn't write to an image.") + QLatin1Char(' ') + reason);
            return false;
        }
        emit progressChanged(80.0 + 20.0 * i / pairs);
        if (_cancelled()) {
            return false;
        }
    }
    if (_cancelled()) {
        return false;
    }
    emit progressChanged(100);
    return true;
}

void GeoTagWorker::_triggerFiltering()
{
    _imageIndices.clear();
    _triggerIndices.clear();
    if (_triggerList.count() < _imageList.count()) {
        qCDebug(GeotaggingLog) << "Detected missing feedback packets.";
    }
    if (_imageList.count() < _triggerList.count()) {
        qCDebug(GeotaggingLog) << "Detected missing image frames.";
    }
    // Pairing by sequence number alone: trigger i tags the picture whose place
    // in the name-sorted list is its sequence number.
    for (int i = 0; i < _triggerList.count() && i < _imageList.count(); ++i) {
        _imageIndices.append(static_cast<int>(_triggerList.at(i).imageSequence));
        _triggerIndices.append(i);
    }
}
