#pragma once

#include "VntTool.h"

#include <QAtomicInt>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QPointer>
#include <QString>

#include <functional>

class MultiVehicleManager;
class Vehicle;

// One status text as received. Handed out by value, so a receiver keeps its
// copy whatever happens to the handler's list.
struct UASMessage
{
    int     componentId = 0;
    int     severity    = 0;
    QString text;            // as received
    QString formattedText;   // one line of rich text; the vehicle's text escaped
    int     repeats     = 1;   // copies of this text gathered in this line (see UASMessageHandler)
    qint64  receivedMs  = 0;   // the handler's clock when the newest copy arrived

    // The "no message" value: the active vehicle went away or nothing was received yet.
    bool isNull() const { return formattedText.isEmpty(); }
};
Q_DECLARE_METATYPE(UASMessage)

// Collects the status texts of the active vehicle (and the station's own
// texts). The list keeps only the newest maxMessages texts: a peer may send
// texts without end. Calibration progress texts ("[cal] ") of PX4-type
// vehicles are not listed.
//
// A vehicle repeats texts while it stays in a state, often two or more in
// turn (ArduPilot says "Auto mission changed, restarted command" and then
// "Mission: 8 WP" each time its mission restarts). A copy of a text (same
// sender, severity and words) that arrives within repeatWindowMs of the
// previous copy makes no new line, whatever came in between: its line takes
// the newest time and the count, "text (×N)", and moves to the end of the
// list, which so stays in the order of the newest copies. A text that comes
// back after a quiet repeatWindowMs is a new event and starts a new line.
//
// handleTextMessage() and clearMessages() may be called from any thread; the
// list is guarded by a mutex and signals are emitted from the calling thread
// (receivers on the GUI thread get them queued).
class UASMessageHandler : public VntTool
{
    Q_OBJECT

public:
    static constexpr int maxMessages = 1000;
    // Longer texts are cut (and end in an ellipsis): a peer could otherwise
    // put megabytes into one line of the message views.
    static constexpr int maxTextLength = 1024;
    // How close copies of a text must follow each other to share a line.
    // ArduPilot repeats its state texts within seconds (mission restarts)
    // and its arming-check failures every 30 s; a minute gathers both, and
    // a text that stays away for a minute is news again.
    static constexpr qint64 repeatWindowMs = 60000;

    using Clock = std::function<qint64()>;   // monotonic milliseconds

    UASMessageHandler(VntApplication* app, VntToolbox* toolbox);

    // Follows the registry's active vehicle from now on.
    void setToolbox(VntToolbox* toolbox) override;

    // Turns the error banner on: from then on status texts of MAVLink severity
    // emergency to error (0 to 3) also go to the main window's critical banner.
    // The application calls it once the main window exists.
    void showErrorsInToolbar() { _showErrorsInToolbar = true; }

    // The clock the repeat window is measured with (a monotonic clock by
    // default; an empty clock puts it back). Tests set it before texts arrive.
    void setClock(Clock clock);
    bool errorsInToolbarShown() const { return _showErrorsInToolbar; }

    // One status text from a vehicle (vehicleId is not used) or from the station.
    // A text longer than maxTextLength is listed cut.
    void handleTextMessage(int vehicleId, int componentId, int severity, const QString& text);

    // Empties the list and the counts; the latest error and the component
    // bookkeeping stay.
    void clearMessages();

    // The rich-text line of one text: style tag, time, sender (when several
    // components have been heard), severity label and the text with its
    // markup escaped, so that a vehicle cannot inject tags, links or images;
    // a count of copies above 1 follows the text as " (×N)".
    static QString formatMessage(const QString& time, int componentId, bool multipleComponents,
                                 int severity, const QString& text, int repeats = 1);

    // Counts of texts since last taken (reading resets them), and the newest error.
    int     takeErrorCount();
    int     takeWarningCount();
    int     takeNormalCount();
    QString latestError() const;

    // A copy of the list, oldest first.
    QList<UASMessage> messages() const;
    int               messageCount() const;

signals:
    // A new text or a repeat (its repeats above 1), or a null message when
    // the list was emptied for another vehicle.
    void textMessageReceived(UASMessage message);
    void textMessageCountChanged(int count);

private slots:
    void _activeVehicleChanged(Vehicle* vehicle);

private:
    static constexpr int px4FirmwareType = 12;   // MAV_AUTOPILOT_PX4

    MultiVehicleManager* _multiVehicleManager = nullptr;
    QPointer<Vehicle>    _activeVehicle;
    // Read by handleTextMessage on any thread; written on the GUI thread.
    QAtomicInt           _activeVehicleIsPx4;

    // The line of an earlier copy of the text that the repeat window still
    // holds, or -1. Under the lock.
    int _repeatedLine(int componentId, int severity, const QString& text, qint64 nowMs) const;

    mutable QMutex    _messagesMutex;
    Clock             _clock;
    QList<UASMessage> _messages;
    bool              _showErrorsInToolbar = false;
    int               _firstComponentId    = -1;
    bool              _multipleComponents  = false;
    int               _errorCount          = 0;
    int               _warningCount        = 0;
    int               _normalCount         = 0;
    QString           _latestError;
};
