/*
 * Finds a usable speech engine and adapts it to SpeechEngine. The names from candidateEngines() go
 * to createFirstReady(), which builds each engine in turn and wraps the first that is not in
 * error. From then on texts pass straight down to that engine, and its state changes come back up
 * as plain numbers.
 */
#include "TextToSpeechEngine.h"
#include "VntLoggingCategory.h"

#include <QTextToSpeech>

VNT_LOGGING_CATEGORY(TextToSpeechEngineLog, "TextToSpeechEngineLog")

QStringList TextToSpeechEngine::candidateEngines()
{
    QStringList names{ QString() };
    const QStringList installed = QTextToSpeech::availableEngines();
    for (const QString& name : installed) {
        if (!names.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

TextToSpeechEngine* TextToSpeechEngine::createFirstReady(const QStringList& engineNames, QObject* parent)
{
    for (const QString& name : engineNames) {
        // An empty name must take the constructor without arguments, which leaves the choice of
        // engine to Qt.
        QTextToSpeech* speech = name.isEmpty() ? new QTextToSpeech() : new QTextToSpeech(name);
        if (speech->state() != QTextToSpeech::BackendError) {
            qCDebug(TextToSpeechEngineLog) << "Speech engine in use:" << (name.isEmpty() ? QStringLiteral("default") : name);
            return new TextToSpeechEngine(speech, name, parent);
        }
        qCDebug(TextToSpeechEngineLog) << "Speech engine not usable:" << (name.isEmpty() ? QStringLiteral("default") : name);
        // A rejected engine has no parent yet, so nothing else would free it.
        delete speech;
    }
    qCWarning(TextToSpeechEngineLog) << "No speech engine is ready among" << engineNames << "- spoken output is off";
    return nullptr;
}

TextToSpeechEngine::TextToSpeechEngine(QTextToSpeech* speech, const QString& engineName, QObject* parent)
    : SpeechEngine(parent)
    , _speech(speech)
    , _engineName(engineName)
{
    _speech->setParent(this);
    connect(_speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        // The number passes through unchanged, so SpeechEngine::State has to keep Qt's numbering.
        emit stateChanged(static_cast<int>(state));
    });
}

int TextToSpeechEngine::state() const
{
    return static_cast<int>(_speech->state());
}

void TextToSpeechEngine::say(const QString& text)
{
    _speech->say(text);
}
