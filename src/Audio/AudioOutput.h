#pragma once

#include "VntTool.h"

#include <QElapsedTimer>
#include <QRecursiveMutex>
#include <QStringList>
#include <QTimer>

#include <functional>

class FactGroup;
class SpeechEngine;
class Vehicle;

// The station's spoken output: every part of the system hands the texts it
// wants spoken to say(). Texts are rewritten so that flight-controller jargon
// sounds right, and queued while the engine is talking. On its own timer the
// tool announces the armed active vehicle's altitude, speed and voltage.
//
// Without a ready speech engine (a machine without speech support) speaking
// is a logged no-op. GUI thread only.
class AudioOutput : public VntTool
{
    Q_OBJECT

public:
    AudioOutput(VntApplication* app, VntToolbox* toolbox);

    // Makes the engine of a tool under construction; may answer null (no
    // engine ready). The parent is the tool, never null.
    using EngineFactory = std::function<SpeechEngine*(QObject* parent)>;
    // Replaces how tools constructed from now on get their engine (tests);
    // an empty factory restores the station's own choice.
    static void setEngineFactory(EngineFactory factory);

    // Longest the queue of waiting texts gets; the oldest gives way.
    static constexpr int maxPendingTexts = 21;
    // An engine silent this long after a text is taken to be free again.
    static constexpr int engineSilentMsecs = 30000;
    static constexpr int firstAnnouncementMsecs = 10000;
    static constexpr int announcementSoonMsecs = 100;

    // The text as it should be spoken.
    static QString fixTextForSpeech(const QString& text);
    // True when the text holds a millisecond figure such as "2500ms": then
    // matchedText is that figure and number its value.
    static bool findMillisecondText(const QString& text, QString& matchedText, qint64& number);
    // The periodic announcement; a voltage of 0 or below means none is known.
    static QString vehicleStatusText(double altitudeRelative, double groundSpeed, double voltage);

    // The engine in use, null when none is ready.
    SpeechEngine* engine() const { return _engine; }
    // Texts waiting for the engine, oldest first.
    QStringList pendingTexts() const { return _pendingTexts; }

public slots:
    void say(const QString& text);

private slots:
    void _stateChanged(int state);
    void autoSay();
    void autoSayEabledChanged();
    void autoSayIntervalChanged();

private:
    void _speak(const QString& text);
    void _enqueue(const QString& text);
    bool _muted() const;
    bool _broadcastEnabled() const;
    int  _broadcastIntervalMsecs() const;
    Vehicle* _activeVehicle() const;
    static double _factValue(FactGroup* group, const QString& name);

    SpeechEngine*   _engine = nullptr;
    QStringList     _pendingTexts;
    QTimer          _statusTimer;
    // Recursive: an engine may report ready from inside say(), which hands it
    // the next waiting text at once.
    QRecursiveMutex _speechMutex;
    int             _lastEngineState   = 0;     // as last reported by the engine
    bool            _outputFailedLogged = false;
    bool            _engineBusy = false;            // a text was handed over, no state since
    QElapsedTimer   _busySince;
    bool            _settingsConnected = false; // set by the first announcement tick
};
