#pragma once

#include <QFile>
#include <QStringListModel>

// What the console log needs from the application to write its log file.
// The application installs itself while it exists.
class AppLogFileHost
{
public:
    virtual ~AppLogFileHost() = default;

    // True when the console should be written to a file and the folders can be asked for.
    virtual bool consoleLogFileWanted() const = 0;
    // Folder of the console log file; empty means the current working directory.
    virtual QString consoleLogFolder() const = 0;
    // Tells the user the file could not be opened.
    virtual void consoleLogFileOpenFailed(const QString& fileName, const QString& error) = 0;
};

// The newest lines the console message handler formats (at most maxLines),
// oldest first, for the QML console page ("debugMessageModel"); with file
// logging on also appended to "VntConsole.log". The file is kept below a size
// limit by one rotation: when it is full it becomes "VntConsole.log.1"
// (replacing the older one) and a new file starts. A peer that floods the
// console therefore costs bounded memory and disk.
//
// log() may be called from any thread: the line reaches the model through a
// queued signal, so the rows and the file are touched on the model's (main)
// thread only. writeMessages() writes on a thread-pool worker and emits its
// two signals from there.
class AppLogModel : public QStringListModel
{
    Q_OBJECT

public:
    // The model, created on the first call; call it first on the main thread.
    static AppLogModel* instance();

    static constexpr const char* consoleLogFileName = "VntConsole.log";
    static constexpr const char* rotatedLogFileSuffix = ".1";
    static constexpr int    maxLines = 5000;
    static constexpr qint64 defaultMaxLogFileBytes = 16 * 1024 * 1024;

    // The size at which the console log file rotates (tests use a small one).
    static void setMaxLogFileBytes(qint64 bytes);

    // Thread-safe.
    static void log(const QString& message);

    static void setFileHost(AppLogFileHost* host);

    // Saves every line to destFile (from the console page's save action).
    Q_INVOKABLE void writeMessages(const QString& destFile);

    // The console log file's path, empty until file logging started.
    QString logFileName() const { return _logFile.fileName(); }

signals:
    void emitLog(const QString& message);
    void writeStarted();
    void writeFinished(bool success);

private slots:
    void threadsafeLog(const QString& message);

private:
    AppLogModel();

    void _startFileLogging();
    void _writeToFile(const QString& message);
    void _rotateFile();

    QFile           _logFile;
    qint64          _maxLogFileBytes = defaultMaxLogFileBytes;
    AppLogFileHost* _fileHost = nullptr;
    bool            _fileLoggingStarted = false;   // the file is set up at most once per run
};
