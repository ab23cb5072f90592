#pragma once

#include "CameraTriggerRecord.h"

#include <QAtomicInt>
#include <QFileInfoList>
#include <QList>
#include <QMutex>
#include <QThread>

// Tags a folder of survey pictures from a flight log's camera triggers on a
// thread of its own (run()): tagged copies go to the save folder, or to
// "TAGGED" inside the picture folder; the pictures themselves are only read.
//
// Threads: the paths are set on the GUI thread and read under _pathsMutex (the
// run takes its own copies when it starts); the cancel flag is atomic; results
// leave only through progressChanged and error, which the controller receives
// queued. The image, trigger and index lists belong to the run's thread.
class GeoTagWorker : public QThread
{
    Q_OBJECT

public:
    explicit GeoTagWorker(QObject* parent = nullptr);

    void setLogFile(const QString& path);
    void setImageDirectory(const QString& path);
    void setSaveDirectory(const QString& path);
    QString logFile() const;
    QString imageDirectory() const;
    QString saveDirectory() const;

    // May be called from any thread; the run ends at its next check.
    void cancelTagging() { _cancel.storeRelaxed(1); }
    // Called before start(): a cancel that comes before the thread is
    // scheduled still stops that run.
    void resetCancel() { _cancel.storeRelaxed(0); }

signals:
    void error(QString errorMsg);
    void progressChanged(double progress);

protected:
    void run() override;

private:
    bool _run(const QString& logFile, const QString& imageDirectory, const QString& saveDirectory);
    bool _cancelled();
    void _triggerFiltering();

    QAtomicInt      _cancel;
    mutable QMutex  _pathsMutex;
    QString         _logFile;
    QString         _imageDirectory;
    QString         _saveDirectory;

    QFileInfoList               _imageList;
    QList<CameraTriggerRecord>  _triggerList;
    QList<int>                  _imageIndices;
    QList<int>                  _triggerIndices;
};
