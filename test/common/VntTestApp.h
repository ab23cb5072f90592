#pragma once

#include <QString>
#include <QStringList>

#include "VntTestWaits.h"

class QObject;
class QQmlEngine;
class VntApplication;

// Runs tests against the real station: the application object of the process
// is a VntApplication with its toolbox, built exactly as main builds it.
namespace VntTestApp
{
    // Keeps the process off the network (VntLoopbackNetwork: only loopback
    // is reached), creates the VntApplication (program name plus appArgs, the
    // station's own options), runs testObject's test functions with argc/argv (Qt Test's own
    // options), then shuts the station down as main does. Returns Qt Test's result.
    int exec(QObject* testObject, int argc, char** argv, const QStringList& appArgs = QStringList());

    // Test programs run side by side: a station listening on the default UDP
    // port would hear the simulated vehicles (and simulators) of the others.
    // Switches UDP auto-connection off unless VNT_TEST_UDP_AUTOCONNECT=1 (the
    // tests of auto-connection itself). Call right after constructing app:
    // the link manager's first pass runs from the event loop, so nothing opens.
    void keepOffDefaultUdpPort(VntApplication* app);

    // Qt Test replaces the message handler while tests run. Call captureConsole()
    // in initTestCase() so that messages reach the console model (and still Qt
    // Test's own handler), and releaseConsole() in cleanupTestCase().
    void captureConsole();
    void releaseConsole();

    // The start-up steps main runs after the constructor: common initialisation,
    // the map engine and the user interface (QML engine and main window).
    // From then on every QML TypeError or ReferenceError of the station fails
    // the test function it happens in (see watchScriptErrors).
    void startUserInterface();

    // Fails the running test function on each TypeError or ReferenceError
    // that engine reports (after the last one: the program's result). The
    // main window's engine is watched by startUserInterface; tests with an
    // engine of their own call this.
    void watchScriptErrors(QQmlEngine* engine);
    bool isScriptError(const QString& text);

    // The first root object of the QML engine (the main window), or null.
    QObject* mainWindow();

    // Every console line so far that contains text.
    QStringList consoleLines(const QString& text);

    // Waits (processing events) until a console line contains text; false on timeout.
    bool waitForConsoleLine(const QString& text, int timeoutMsecs = kVntWaitMs);
}

// main() of a test whose application object is the real station.
#define VNT_TEST_APP_MAIN(TestClass, ...)                                     \
    int main(int argc, char** argv)                                           \
    {                                                                         \
        TestClass testObject;                                                 \
        return VntTestApp::exec(&testObject, argc, argv, QStringList{__VA_ARGS__}); \
    }
