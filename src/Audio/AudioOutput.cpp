#include "AudioOutput.h"
#include "AppSettings.h"
#include "Fact.h"
#include "FactGroup.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "TextToSpeechEngine.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QMutexLocker>
#include <QRegularExpression>

VNT_LOGGING_CATEGORY(AudioOutputLog, "AudioOutputLog")

namespace {

AudioOutput::EngineFactory& engineFactory()
{
    static AudioOutput::EngineFactory factory;
    return factory;
}

struct SpokenForm {
    const char* key;
    const char* spoken;
};

// Matched case-insensitively anywhere in the text, also inside words.
const SpokenForm spokenForms[] = {
    { "ERR ",           "error " },
    { "ERR:",           "error." },
    { "POSCTL",         "Position Control" },
    { "ALTCTL",         "Altitude Control" },
    { "AUTO_RTL",       "auto Return To Launch" },
    { "RTL",            "Return To Launch" },
    { "ACCEL ",         "accelerometer " },
    { "RC_MAP_MODE_SW", "RC mode switch" },
    { "REJ.",           "Rejected" },
    { "WP",             "way point" },
    { "CMD",            "command" },
    { "COMPID",         "component eye dee" },
    { " params ",       " parameters " },
    { " id ",           " eye dee " },
    { " ADSB ",         " Hey Dee Ess Bee " },
    { " EKF ",          " Eee Kay Eff " },
    { "PREARM",         "pre arm" },
    { "PITOT",          "pee toe" },
};

// Replaces capture group `group` of the first match of `pattern` by
// `replacement` until nothing matches any more. The search goes on after the
// inserted text: a replacement never starts a match of its own in the English
// forms, but a translation may (" meters" translated as " m"), and searching
// it again would never end.
void replaceCaptureRepeatedly(QString& text, const QRegularExpression& pattern, int group, const QString& replacement)
{
    int offset = 0;
    for (;;) {
        const QRegularExpressionMatch match = pattern.match(text, offset);
        if (!match.hasMatch()) {
            return;
        }
        const int start = match.capturedStart(group);
        text.replace(start, match.capturedLength(group), replacement);
        offset = start + replacement.length();
    }
}

QString durationText(qint64 msecs)
{
    if (msecs >= 60000) {
        const qint64 minutes = msecs / 60000;
        const qint64 seconds = (msecs % 60000) / 1000;
        if (seconds == 0) {
            return QStringLiteral("%1 minute%2").arg(minutes).arg(minutes < 2 ? QString() : QStringLiteral("s"));
        }
        return QStringLiteral("%1 minute%2 and %3 second%4")
                .arg(minutes).arg(minutes < 2 ? QString() : QStringLiteral("s"))
                .arg(seconds).arg(seconds < 2 ? QString() : QStringLiteral("s"));
    }
    const qint64 seconds = msecs / 1000;
    return QStringLiteral("%1 second%2").arg(seconds).arg(seconds < 2 ? QString() : QStringLiteral("s"));
}

} // namespace

AudioOutput::AudioOutput(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _statusTimer(this)
{
    const EngineFactory& factory = engineFactory();
    _engine = factory ? factory(this)
                      : TextToSpeechEngine::createFirstReady(TextToSpeechEngine::candidateEngines(), this);
    if (_engine) {
        connect(_engine, &SpeechEngine::stateChanged, this, &AudioOutput::_stateChanged);
    } else {
        qCWarning(AudioOutputLog) << "No speech engine: texts are logged instead of spoken";
    }

    _statusTimer.setInterval(firstAnnouncementMsecs);
    connect(&_statusTimer, &QTimer::timeout, this, &AudioOutput::autoSay);
    _statusTimer.start();
}

void AudioOutput::setEngineFactory(EngineFactory factory)
{
    engineFactory() = std::move(factory);
}

void AudioOutput::say(const QString& text)
{
    if (_muted()) {
        return;
    }
    const QString spoken = fixTextForSpeech(text);
    if (!_engine) {
        qCDebug(AudioOutputLog) << "Not spoken (no speech engine):" << spoken;
        return;
    }
    const int state = _engine->state();
    if (state == SpeechEngine::BackendError) {
        // The output failed (no sound device, say): synthesising more texts
        // would only cost a core. Said once; texts are dropped from then on.
        if (!_outputFailedLogged) {
            _outputFailedLogged = true;
            qCWarning(AudioOutputLog) << "Speech output failed: texts are no longer spoken";
        }
        _pendingTexts.clear();
        return;
    }
    // An engine reports its state change after say() returns: until it does,
    // it is busy with the last text. One that never reports is trusted again
    // after a while, so speech cannot stop for good.
    if (_engineBusy && _busySince.elapsed() > engineSilentMsecs) {
        _engineBusy = false;
    }
    if (!_engineBusy && state != SpeechEngine::Speaking && _pendingTexts.isEmpty()) {
        _speak(spoken);
    } else if (!_pendingTexts.contains(spoken)) {
        // Whatever the engine is doing, the queue stays bounded (newest kept).
        _enqueue(spoken);
    }
}

void AudioOutput::_stateChanged(int state)
{
    _lastEngineState = state;
    if (state == SpeechEngine::Speaking) {
        return;
    }
    _engineBusy = false;
    if (state == SpeechEngine::BackendError) {
        _pendingTexts.clear();
        return;
    }
    if (state == SpeechEngine::Ready && !_pendingTexts.isEmpty()) {
        _speak(_pendingTexts.takeFirst());
    }
}

void AudioOutput::_speak(const QString& text)
{
    _engineBusy = true;
    _busySince.start();
    QMutexLocker locker(&_speechMutex);
    _engine->say(text);
}

void AudioOutput::_enqueue(const QString& text)
{
    if (_pendingTexts.count() >= maxPendingTexts) {
        _pendingTexts.removeFirst();
    }
    _pendingTexts.append(text);
}

void AudioOutput::autoSay()
{
    AppSettings* settings = (_toolbox && _toolbox->settingsManager()) ? _toolbox->settingsManager()->appSettings() : nullptr;
    if (!_settingsConnected && settings) {
        connect(settings->openVehicleStatusBroadcast(), &Fact::valueChanged, this, &AudioOutput::autoSayEabledChanged);
        connect(settings->vehicleStatusBroadcastInterval(), &Fact::valueChanged, this, &AudioOutput::autoSayIntervalChanged);
        _settingsConnected = true;
    }

    _statusTimer.setInterval(_broadcastIntervalMsecs());

    Vehicle* vehicle = _activeVehicle();
    if (!vehicle || !vehicle->armed() || !_broadcastEnabled()) {
        return;
    }

    // The first battery's voltage; a vehicle without batteries has none.
    QmlObjectListModel* batteries = vehicle->batteries();
    const double voltage = (batteries && batteries->count() > 0)
            ? _factValue(batteries->value<FactGroup*>(0), QStringLiteral("voltage"))
            : -1.0;
    const QString text = vehicleStatusText(_factValue(vehicle, QStringLiteral("altitudeRelative")),
                                           _factValue(vehicle, QStringLiteral("groundSpeed")),
                                           voltage);

    // The announcement is not rewritten and is spoken even when muted: the
    // operator asked for it separately.
    if (!_engine) {
        qCDebug(AudioOutputLog) << "Not spoken (no speech engine):" << text;
    } else if (_lastEngineState != SpeechEngine::Ready) {
        _enqueue(text);
    } else {
        _speak(text);
    }
}

void AudioOutput::autoSayEabledChanged()
{
    if (!_broadcastEnabled()) {
        _statusTimer.stop();
        return;
    }
    // Announce almost at once; that tick sets the configured interval again.
    _statusTimer.setInterval(announcementSoonMsecs);
    _statusTimer.start();
}

void AudioOutput::autoSayIntervalChanged()
{
    autoSayEabledChanged();
}

QString AudioOutput::vehicleStatusText(double altitudeRelative, double groundSpeed, double voltage)
{
    const QString altitude = QString::number(altitudeRelative, 'f', 1);
    const QString speed    = QString::number(groundSpeed, 'f', 1);
    if (voltage > 0) {
        return tr("Altitude: %1meters, Speed: %2meters per second,Voltage: %3")
                .arg(altitude, speed, QString::number(voltage, 'f', 1));
    }
    return tr("Altitude: %1meters, Speed: %2meters per second,No voltage detected").arg(altitude, speed);
}

QString AudioOutput::fixTextForSpeech(const QString& text)
{
    QString result = text;

    bool autoRtlFound = false;
    for (const SpokenForm& form : spokenForms) {
        const QString key = QLatin1String(form.key);
        if (key == QLatin1String("RTL") && autoRtlFound) {
            continue;
        }
        if (result.contains(key, Qt::CaseInsensitive)) {
            if (key == QLatin1String("AUTO_RTL")) {
                autoRtlFound = true;
            }
            result.replace(key, QLatin1String(form.spoken), Qt::CaseInsensitive);
        }
    }

    static const QRegularExpression negativeNumber(QStringLiteral("(-)[0-9]*\\.?[0-9]"));
    static const QRegularExpression decimalPoint(QStringLiteral("([0-9]+)(\\.)([0-9]+)"));
    static const QRegularExpression metres(QStringLiteral("[0-9]*\\.?[0-9]\\s?(m)([^A-Za-z]|$)"));
    replaceCaptureRepeatedly(result, negativeNumber, 1, tr(" negative "));
    replaceCaptureRepeatedly(result, decimalPoint, 2, tr(" point "));
    replaceCaptureRepeatedly(result, metres, 1, tr(" meters"));

    // The figure is looked for in the text as given: the steps above never
    // touch "<digits>ms".
    QString matchedText;
    qint64  msecs = 0;
    if (findMillisecondText(text, matchedText, msecs) && msecs > 1000) {
        result.replace(matchedText, durationText(msecs), Qt::CaseSensitive);
    }
    return result;
}

bool AudioOutput::findMillisecondText(const QString& text, QString& matchedText, qint64& number)
{
    static const QRegularExpression milliseconds(QStringLiteral("([0-9]+ms)"));
    QRegularExpressionMatchIterator matches = milliseconds.globalMatch(text);
    if (!matches.hasNext()) {
        return false;
    }
    matchedText = matches.next().captured(1);
    bool ok = false;
    number = matchedText.chopped(2).toLongLong(&ok, 10);
    if (!ok) {
        // Too many digits for any duration: read as nothing to convert.
        number = 0;
    }
    return true;
}

bool AudioOutput::_muted() const
{
    AppSettings* settings = (_toolbox && _toolbox->settingsManager()) ? _toolbox->settingsManager()->appSettings() : nullptr;
    return settings && settings->audioMuted()->rawValue().toBool();
}

bool AudioOutput::_broadcastEnabled() const
{
    AppSettings* settings = (_toolbox && _toolbox->settingsManager()) ? _toolbox->settingsManager()->appSettings() : nullptr;
    return settings && settings->openVehicleStatusBroadcast()->rawValue().toBool();
}

int AudioOutput::_broadcastIntervalMsecs() const
{
    AppSettings* settings = (_toolbox && _toolbox->settingsManager()) ? _toolbox->settingsManager()->appSettings() : nullptr;
    const qint64 seconds = settings ? settings->vehicleStatusBroadcastInterval()->rawValue().toLongLong() : 20;
    // A zero interval would announce without pause; a day is plenty as the longest.
    return static_cast<int>(qBound<qint64>(1, seconds, 24 * 3600) * 1000);
}

Vehicle* AudioOutput::_activeVehicle() const
{
    MultiVehicleManager* manager = _toolbox ? _toolbox->multiVehicleManager() : nullptr;
    return manager ? manager->activeVehicle() : nullptr;
}

double AudioOutput::_factValue(FactGroup* group, const QString& name)
{
    Fact* fact = (group && group->factExists(name)) ? group->getFact(name) : nullptr;
    return fact ? fact->rawValue().toDouble() : 0.0;
}
