#pragma once

#include "VntTool.h"

// Collects the status texts that vehicles send.
class UASMessageHandler : public VntTool
{
    Q_OBJECT

public:
    UASMessageHandler(VntApplication* app, VntToolbox* toolbox);

    // Turns the error banner on: from then on status texts of MAVLink severity
    // emergency to error (0 to 3) also go to the main window's critical banner.
    // The application calls it once the main window exists.
    void showErrorsInToolbar() { _showErrorsInToolbar = true; }
    bool errorsInToolbarShown() const { return _showErrorsInToolbar; }

    // One status text from a vehicle.
    void handleTextMessage(int vehicleId, int componentId, int severity, const QString& text);

signals:
    void textMessageReceived(int vehicleId, int componentId, int severity, const QString& text);

private:
    bool _showErrorsInToolbar = false;
};
