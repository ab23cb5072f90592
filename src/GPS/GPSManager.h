#pragma once

#include "VntTool.h"

// Connects an RTK GPS base station and reports its state; the application
// mirrors the reports into its RTK fact group.
class GPSManager : public VntTool
{
    Q_OBJECT

public:
    GPSManager(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;

signals:
    void onConnect();
    void onDisconnect();
    // duration in s, accuracy in mm, position in degrees and metres.
    void surveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude, bool valid, bool active);
    void satelliteUpdate(int numSats);
};
