#pragma once

#include <QObject>

// What the spoken output needs of a text-to-speech engine: speak a text and
// report its state. The station speaks through TextToSpeechEngine; the
// interface lets the spoken output run against another engine (tests).
class SpeechEngine : public QObject
{
    Q_OBJECT

public:
    // The states of the framework's speech engine, with its numbering.
    enum State {
        Ready        = 0,
        Speaking     = 1,
        Paused       = 2,
        BackendError = 3,
    };

    using QObject::QObject;

    virtual int  state() const = 0;
    virtual void say(const QString& text) = 0;

signals:
    void stateChanged(int state);
};
