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
    QString text;            // as received
    QString formattedText;   // one line of rich text; the vehicle's text escaped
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

    // The rich-text line of one text: style tag, time, sender (when several
    // components have been heard), severity label and the text with its
    // markup escaped, so that a vehicle cannot inject tags, links or images.
    static QString formatMessage(const QString& time, int componentId, bool multipleComponents,
                                 int severity, const QString& text);

    // Counts of texts since last taken (reading resets them), and the newest error.
    int     takeErrorCount();
    int     takeWarningCount();
    int     takeNormalCount();
    QString latestError() const;

    // A copy of the list, oldest first.
    QList<UASMessage> messages() const;
    int               messageCount() const;

signals:
    void textMessageReceived(int vehicleId, int componentId, int severity, const QString& text);

private:
    mutable QMutex    _messagesMutex;
    QList<UASMessage> _messages;
    bool              _showErrorsInToolbar = false;
    int               _firstComponentId    = -1;
    bool              _multipleComponents  = false;
    int               _errorCount          = 0;
    int               _warningCount        = 0;
    int               _normalCount         = 0;
    QString           _latestError;
};
