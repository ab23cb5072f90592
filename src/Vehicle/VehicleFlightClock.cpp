/*
 * Measures flight time as the time since start plus seconds carried over from the settings. A
 * one-second timer drives update, which emits the total and stores it for the next flight. Pausing
 * stops only the timer, not the time source, so the text shows a frozen value until resume.
 */
#include "VehicleFlightClock.h"

#include "VntLoggingCategory.h"

#include <QSettings>
#include <QTime>

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

const char* VehicleFlightClock::settingsKey = "FlightTimeLast";

namespace {

constexpr qint64 msecsPerDay = 24LL * 3600 * 1000;

QString clockText(qint64 msecs)
{
    // The double modulo keeps the result within one day even for negative input: 25 hours give
    // 01:00:00 and -1000 ms give 23:59:59.
    return QTime(0, 0).addMSecs(static_cast<int>(((msecs % msecsPerDay) + msecsPerDay) % msecsPerDay))
        .toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

VehicleFlightClock::VehicleFlightClock(ResumeSetting resumeFlightTime, QObject* parent)
    : QObject(parent)
    , _resumeFlightTime(std::move(resumeFlightTime))
    , _elapsedMsecs([this]() { return _elapsed.isValid() ? _elapsed.elapsed() : 0; })
{
    _updater.setInterval(updateMsecs);
    connect(&_updater, &QTimer::timeout, this, &VehicleFlightClock::update);
}

void VehicleFlightClock::start()
{
    if (_resume()) {
        const QSettings settings;
        if (settings.contains(QLatin1String(settingsKey))) {
            _carriedSeconds = settings.value(QLatin1String(settingsKey)).toDouble();
            qCDebug(VehicleLog) << "FlightTimeLast: " << _carriedSeconds;
        }
    } else {
        _carriedSeconds = 0;
    }
    _paused = false;
    _elapsed.start();
    _updater.start();
}

void VehicleFlightClock::stop()
{
    // Clearing the pause makes a later resume() do nothing, so it cannot restart the updates after
    // disarming.
    _paused = false;
    _updater.stop();
}

void VehicleFlightClock::pause()
{
    if (_paused || !_updater.isActive()) {
        return;
    }
    _paused      = true;
    _frozenMsecs = _elapsedMsecs();
    _updater.stop();
}

void VehicleFlightClock::resume()
{
    if (!_paused) {
        return;
    }
    _paused = false;
    _updater.start();
    // Updates at once instead of a second later. Paused at 10 s for 5 s, the clock goes on at 15
    // s.
    update();
}

double VehicleFlightClock::update()
{
    // With 61,900 ms elapsed and 120 s carried this gives 181. The carried part stays unchanged,
    // so stored totals are not added twice.
    const double seconds = static_cast<double>(_elapsedMsecs() / 1000) + _carriedSeconds;   // whole seconds flown
    emit updated(seconds);

    QSettings settings;
    if (_resume()) {
        settings.setValue(QLatin1String(settingsKey), seconds);
    } else if (settings.contains(QLatin1String(settingsKey)) && settings.value(QLatin1String(settingsKey)).toDouble() > 0) {
        settings.setValue(QLatin1String(settingsKey), 0.0);
    }
    return seconds;
}

QString VehicleFlightClock::text(bool armed)
{
    if (armed) {
        return clockText(static_cast<qint64>(_carriedSeconds * 1000) + (_paused ? _frozenMsecs : _elapsedMsecs()));
    }
    if (_resume()) {
        const QSettings settings;
        if (settings.contains(QLatin1String(settingsKey))) {
            // Rereads the stored time, which also replaces the carried seconds.
            _carriedSeconds = settings.value(QLatin1String(settingsKey)).toDouble();
            return clockText(static_cast<qint64>(_carriedSeconds * 1000));
        }
    }
    return QStringLiteral("00:00:00");
}
