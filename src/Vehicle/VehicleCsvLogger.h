#pragma once

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class Fact;
class FactGroup;

// Writes a vehicle's telemetry into a CSV file once a second: every fact of
// the vehicle's own group, then the facts of each child group in ascending
// order of group name ("group.fact"). The columns are fixed when the file is
// started; groups added later (a new battery) do not change them.
//
// The file "<yyyy-MM-dd hh-mm-ss> vehicle<id>.csv" is started on the first
// tick on which logging is switched on and the vehicle is armed (or logging
// while disarmed is on), always in the telemetry folder. Without a telemetry
// folder nothing is written: one warning, then nothing more until the save
// folder is changed. Once open, the file is written every second for the
// logger's whole life and closed with it.
// GUI thread only.
class VehicleCsvLogger : public QObject
{
    Q_OBJECT

public:
    static constexpr int tickMsecs = 1000;

    struct Settings {
        std::function<bool()>    enabled;        // saveCsvTelemetry
        std::function<bool()>    shouldStart;    // armed, or telemetrySaveNotArmed
        std::function<QString()> folder;         // the telemetry folder; empty: none
    };

    VehicleCsvLogger(FactGroup* root, int vehicleId, Settings settings, QObject* parent = nullptr);
    ~VehicleCsvLogger() override;

    // Starts the once-a-second tick.
    void start() { _timer.start(); }
    // Replaces the clock of the file name and line stamps (tests).
    void setClock(std::function<QDateTime()> now) { _now = std::move(now); }

    // One tick: starts the file when due, then writes one line when open.
    void appendLine();
    // The save folder changed: a missing telemetry folder is looked for again.
    void savePathChanged() { _folderMissingReported = false; }

    bool    isOpen() const   { return _file != nullptr; }
    QString fileName() const { return _file ? _file->fileName() : QString(); }

    static QString fileNameFor(const QDateTime& localTime, int vehicleId);

private:
    struct Column {
        QString         name;
        QPointer<Fact>  fact;
    };

    void _initialize();
    void _collectColumns();

    FactGroup*                 _root;
    int                        _vehicleId;
    Settings                   _settings;
    std::function<QDateTime()> _now;
    std::unique_ptr<QFile>     _file;
    QList<Column>              _columns;
    bool                       _folderMissingReported = false;
    QTimer                     _timer;
};
