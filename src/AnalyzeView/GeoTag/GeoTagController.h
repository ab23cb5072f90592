#pragma once

#include "GeoTagWorker.h"

#include <QObject>

// The geotagging page's controller: holds the user's log file, picture folder
// and save folder, starts and cancels the worker, and reports its progress and
// errors. Lives on the GUI thread; the worker's signals reach it queued.
// While a run is in progress the paths and startTagging are refused, since
// the run reads them and a new start would remove its output folder.
class GeoTagController : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString logFile        READ logFile        WRITE setLogFile        NOTIFY logFileChanged)
    Q_PROPERTY(QString imageDirectory READ imageDirectory WRITE setImageDirectory NOTIFY imageDirectoryChanged)
    Q_PROPERTY(QString saveDirectory  READ saveDirectory  WRITE setSaveDirectory  NOTIFY saveDirectoryChanged)
    Q_PROPERTY(QString errorMessage   READ errorMessage   NOTIFY errorMessageChanged)
    Q_PROPERTY(double  progress       READ progress       NOTIFY progressChanged)
    Q_PROPERTY(bool    inProgress     READ inProgress     NOTIFY inProgressChanged)

public:
    explicit GeoTagController(QObject* parent = nullptr);
    ~GeoTagController() override;

    Q_INVOKABLE void startTagging();
    Q_INVOKABLE void cancelTagging();

    // The three paths are written as file URL texts ("file:///...") and read
    // back as local paths.
    QString logFile() const        { return _worker.logFile(); }
    QString imageDirectory() const { return _worker.imageDirectory(); }
    QString saveDirectory() const  { return _worker.saveDirectory(); }
    QString errorMessage() const   { return _errorMessage; }
    double  progress() const       { return _progress; }
    bool    inProgress() const     { return _worker.isRunning(); }

    void setLogFile(QString file);
    void setImageDirectory(QString dir);
    void setSaveDirectory(QString dir);

signals:
    void logFileChanged(QString logFile);
    void imageDirectoryChanged(QString imageDirectory);
    void saveDirectoryChanged(QString saveDirectory);
    void progressChanged(double progress);
    void inProgressChanged();
    void errorMessageChanged(QString errorMessage);

private slots:
    void _workerProgressChanged(double progress);
    void _workerError(QString errorMsg);
    void _setErrorMessage(QString error);

private:
    bool _refuseWhileRunning(const char* what);

    QString      _errorMessage;
    double       _progress = 0;
    GeoTagWorker _worker;
};
