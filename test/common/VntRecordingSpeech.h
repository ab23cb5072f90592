#pragma once

#include "AudioOutput.h"
#include "SpeechEngine.h"

#include <QStringList>

// A speech engine that records what the station asks it to say and is ready
// again at once. Install it before the application is built:
//     VntRecordingSpeech::install();
namespace VntRecordingSpeech
{
    // Every text spoken since the program started (tests may clear it).
    inline QStringList& texts()
    {
        static QStringList spoken;
        return spoken;
    }

    class Engine : public SpeechEngine
    {
    public:
        using SpeechEngine::SpeechEngine;
        int  state() const override { return Ready; }
        void say(const QString& text) override
        {
            texts().append(text);
            emit stateChanged(Speaking);
            emit stateChanged(Ready);
        }
    };

    inline void install()
    {
        AudioOutput::setEngineFactory([](QObject* parent) { return new Engine(parent); });
    }
} // namespace VntRecordingSpeech
