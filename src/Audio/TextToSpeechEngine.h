#pragma once

#include "SpeechEngine.h"

#include <QStringList>

class QTextToSpeech;

// The framework's text-to-speech engine behind the SpeechEngine interface.
// A machine may have engines that load but cannot speak (a speech daemon
// that is not running): only an engine that reports a state other than
// BackendError right after loading is used.
class TextToSpeechEngine : public SpeechEngine
{
    Q_OBJECT

public:
    // The engines worth trying, in order: the platform's default (empty name),
    // then every installed engine.
    static QStringList candidateEngines();

    // The first of engineNames that loads and is not in error, as a child of
    // parent; null (with a warning) when none is.
    static TextToSpeechEngine* createFirstReady(const QStringList& engineNames, QObject* parent);

    // Name of the engine in use; empty for the platform's default.
    QString engineName() const { return _engineName; }

    int  state() const override;
    void say(const QString& text) override;

private:
    TextToSpeechEngine(QTextToSpeech* speech, const QString& engineName, QObject* parent);

    QTextToSpeech* _speech = nullptr;
    QString        _engineName;
};
