/*
 * Keeps the console log in a string list model and mirrors it to a file. A message enters through
 * log(), travels as the emitLog signal to threadsafeLog(), becomes a row there and, once file
 * logging has started, is also written to the file. The file host is asked again at each message
 * until it wants a file, so lines logged before that are in the model but not in the file.
 */
#include "AppLogModel.h"

#include <QDir>
#include <QTextStream>
#include <QThreadPool>

AppLogModel* AppLogModel::instance()
{
    // Never deleted: messages may be logged until the very end of the process.
    static AppLogModel* const s_instance = new AppLogModel();
    return s_instance;
}

AppLogModel::AppLogModel()
{
    // The default connection type decides at each emit: a message from another thread is queued to
    // the model's thread, while one from the model's own thread is handled before log() returns.
    connect(this, &AppLogModel::emitLog, this, &AppLogModel::threadsafeLog);
}

void AppLogModel::log(const QString& message)
{
    emit instance()->emitLog(message);
}

void AppLogModel::setFileHost(AppLogFileHost* host)
{
    instance()->_fileHost = host;
}

void AppLogModel::setMaxLogFileBytes(qint64 bytes)
{
    instance()->_maxLogFileBytes = bytes;
}

void AppLogModel::threadsafeLog(const QString& message)
{
    // At 5000 rows this removes 5000 - 5000 + 1 = 1 row, so the insert below ends at 5000 again.
    if (rowCount() >= maxLines) {
        removeRows(0, rowCount() - maxLines + 1);
    }
    const int row = rowCount();
    insertRows(row, 1);
    setData(index(row, 0), message, Qt::DisplayRole);

    if (_fileHost && !_fileLoggingStarted && _fileHost->consoleLogFileWanted()) {
        // Marked before the host is asked for the folder: anything logged while
        // the file is being set up must not come back here.
        _fileLoggingStarted = true;
        _startFileLogging();
    }

    if (_logFile.isOpen()) {
        _writeToFile(message);
    }
}

void AppLogModel::_writeToFile(const QString& message)
{
    const QByteArray line = message.toUtf8() + '\n';
    // The size check lets a line longer than the limit into an empty file, where rotating would
    // gain nothing.
    if (_logFile.size() > 0 && _logFile.size() + line.size() > _maxLogFileBytes) {
        _rotateFile();
        if (!_logFile.isOpen()) {
            return;
        }
    }
    _logFile.write(line);
    _logFile.flush();
}

void AppLogModel::_rotateFile()
{
    // Logging here would come straight back to this file: failures are silent,
    // and the size stays bounded whatever happens (a failed rename truncates).
    const QString fileName = _logFile.fileName();
    const QString rotatedName = fileName + QLatin1String(rotatedLogFileSuffix);
    _logFile.close();
    // QFile::rename() does not overwrite an existing file, so the older one has to go first.
    QFile::remove(rotatedName);
    QFile::rename(fileName, rotatedName);
    _logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

void AppLogModel::_startFileLogging()
{
    const QString folder = _fileHost->consoleLogFolder();
    const QString fileName = folder.isEmpty()
        ? QString::fromLatin1(consoleLogFileName)
        : QDir(folder).absoluteFilePath(QString::fromLatin1(consoleLogFileName));

    _logFile.setFileName(fileName);
    if (!_logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        _fileHost->consoleLogFileOpenFailed(fileName, _logFile.errorString());
    }
}

void AppLogModel::writeMessages(const QString& destFile)
{
    // The text is joined on the calling thread, so the worker does not touch the rows.
    const QString text = stringList().join(QLatin1Char('\n')) + QLatin1Char('\n');

    QThreadPool::globalInstance()->start([this, destFile, text]() {
        emit writeStarted();
        bool success = false;
        QFile file(destFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            QTextStream out(&file);
            out << text;
            out.flush();
            success = out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
        } else {
            qWarning() << "AppLogModel::writeMessages write failed:" << file.errorString();
        }
        emit writeFinished(success);
    });
}
