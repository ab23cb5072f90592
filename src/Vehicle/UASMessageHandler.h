#pragma once

#include "VntTool.h"

#include <QList>
#include <QMutex>
#include <QString>

// One status text as received.
struct UASMessage
{
    int     componentId = 0;
    int     severity    = 0;
    QString text;
};

// Collects the status texts that vehicles send. The list keeps only the
// newest maxMessages texts: a peer may send texts without end.
//
// handleTextMessage() may be called from any thread; the list is guarded by
// a mutex and signals are emitted from the calling thread.
class UASMessageHandler : public VntTool
{
    Q_OBJECT

public:
    static constexpr int maxMessages = 1000;

    UASMessageHandler(VntApplication* app, VntToolbox* toolbox);

    // Turns the error banner on: from then on status texts of MAVLink severity
    // emergency to error (0 to 3) also go to the main window's critical banner.
    // The application calls it once the main window exists.
    void showErrorsInToolbar() { _showErrorsInToolbar = true; }
    bool errorsInToolbarShown() const { return _showErrorsInToolbar; }

    // One status text from a vehicle.
    void handleTextMessage(int vehicleId, int componentId, int severity, const QString& text);

    // A copy of the list, oldest first.
    QList<UASMessage> messages() const;
    int               messageCount() const;

signals:
    void textMessageReceived(int vehicleId, int componentId, int severity, const QString& text);

private:
    mutable QMutex    _messagesMutex;
    QList<UASMessage> _messages;
    bool              _showErrorsInToolbar = false;
};
