#pragma once

#include "VntTool.h"

// The station's spoken output: every part of the system hands the texts it
// wants spoken to say().
class AudioOutput : public VntTool
{
    Q_OBJECT

public:
    AudioOutput(VntApplication* app, VntToolbox* toolbox);

public slots:
    // TODO: speech engine, queueing and the periodic status announcement. Until
    // then the text only goes to the console log.
    void say(const QString& text);
};
