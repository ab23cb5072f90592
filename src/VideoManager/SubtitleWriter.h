#pragma once

#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTime>
#include <QTimer>

#include <functional>

class Fact;

// Writes the active vehicle's telemetry beside a recording as an Advanced
// SubStation Alpha subtitle file: one block of seven lines per captured
// second (three columns of names and values, and the date).
//
// GUI thread only.
class SubtitleWriter : public QObject
{
    Q_OBJECT

public:
    static constexpr int captureIntervalMsecs = 1000;

    explicit SubtitleWriter(QObject* parent = nullptr);
    ~SubtitleWriter() override;

    // Opens fileName (replacing it), writes the header (script resolution
    // 1920 x 1080, style "Default") and captures facts once per second, the
    // first capture covering 0:00:00.0 to 0:00:01.0. False when the file
    // cannot be opened; nothing is captured then.
    bool startCapturingTelemetry(const QString& fileName, const QList<Fact*>& facts);
    // Ends the capturing and closes the file; nothing when not capturing.
    void stopCapturingTelemetry();
    bool capturing() const { return _file.isOpen(); }

    // The facts shown for a vehicle: relative altitude, ground speed, climb
    // rate, heading, distance to home and the first battery's voltage.
    static QList<Fact*> telemetryFacts(QObject* vehicle);

    // Whether an active vehicle exists; the vehicle registry's unless a test sets its own.
    void setActiveVehicleCheck(std::function<bool()> check) { _hasActiveVehicle = std::move(check); }
    // Where the next capture starts.
    void setLastEndTime(const QTime& time) { _lastEndTime = time; }
    QTime lastEndTime() const { return _lastEndTime; }

    // A subtitle time: hours without a leading zero and tenths of a second ("0:00:01.0").
    static QString timeText(const QTime& time);

private slots:
    void _captureTelemetry();

private:
    QTimer                 _timer;
    QList<QPointer<Fact>>  _facts;
    QTime                  _lastEndTime;
    QFile                  _file;
    std::function<bool()>  _hasActiveVehicle;
};
