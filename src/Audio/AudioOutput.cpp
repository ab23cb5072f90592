#include "AudioOutput.h"

AudioOutput::AudioOutput(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void AudioOutput::say(const QString& text)
{
    qDebug() << "say:" << text;
}
