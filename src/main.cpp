#include "AppLogModel.h"
#include "CmdLineOptParser.h"
#include "ConsoleMessageHandler.h"
#include "QGeoServiceProviderFactoryVnt.h"
#include "RunGuard.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntBufferedConsole.h"
#include "VntMapEngine.h"
#include "VntQuitSignalHandler.h"
#include "VntSerialPortInfo.h"

#include <QAbstractSocket>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSerialPort>
#include <QTimer>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
const char* const appKeyName = "Aerodesk";
// A shutdown asked for by a signal: the GUI thread's own, then closing files
// from their threads if it did not finish, and the process has ended. Together
// well under ten seconds, the time service managers give before SIGKILL.
constexpr int cleanShutdownMsecs = 6000;
constexpr int closeFilesMsecs    = 2500;

// Test hook for the station's process tests: once the file named by
// VNT_TEST_HANG_GUI_FILE exists, the GUI thread never returns, as with a script
// caught in a loop. Says so on standard error first (written directly: the
// buffered console is written by the GUI thread).
void hangGuiThreadOnFile(QObject* owner)
{
    const QString trigger = qEnvironmentVariable("VNT_TEST_HANG_GUI_FILE");
    if (trigger.isEmpty()) {
        return;
    }
    auto* poll = new QTimer(owner);
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, owner, [trigger]() {
        if (QFileInfo::exists(trigger)) {
            fputs("GUI thread hangs now\n", stderr);
            fflush(stderr);
            for (;;) {
                std::this_thread::sleep_for(std::chrono::hours(1));
            }
        }
    });
    poll->start();
}
}

int main(int argc, char* argv[])
{
    RunGuard guard(QStringLiteral("%1RunGuardKey").arg(QLatin1String(appKeyName)));
    if (!guard.claim()) {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (platform == "offscreen" || platform == "minimal") {
            // Nobody could close a dialog here: say why on the console and stop.
            fprintf(stderr, "A second instance of %s is already running. Please close the other instance and try again.\n",
                    appKeyName);
        } else {
            QApplication errorApp(argc, argv);
            showOtherInstanceRunningMessage(QString::fromLatin1(appKeyName));
        }
        guard.release();
        return -1;
    }

    vntProcessStartMsecs = QDateTime::currentMSecsSinceEpoch();

    ConsoleMessageHandler::installBuffered();
    AppLogModel::instance();    // lives on the main thread

    qputenv("QT_OPENGL_BUGLIST", ":/opengl/resources/opengl/buglist.json");

    switch (findGraphicsSwitch(argc, argv)) {
    case GraphicsSwitch::Angle:
        QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
        break;
    case GraphicsSwitch::SoftwareRaster:
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
        break;
    case GraphicsSwitch::None:
        break;
    }

    // Types that cross threads in queued signals.
    qRegisterMetaType<QSerialPort::SerialPortError>();
    qRegisterMetaType<QAbstractSocket::SocketError>();
    qRegisterMetaType<Vehicle::MavCmdResultFailureCode_t>("Vehicle::MavCmdResultFailureCode_t");
    qRegisterMetaType<VntSerialPortInfo>("VntSerialPortInfo");
    // The map views' geo-service provider is compiled in: make it known to
    // Qt Location before anything asks for the list of providers.
    qRegisterStaticPluginFunction(QStaticPlugin{qt_plugin_instance, qt_plugin_query_metadata});

    // Without a display server there is no OpenGL context: render the scene in
    // software instead of aborting.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
    }

    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    auto* app = new VntApplication(argc, argv);
    VntBufferedConsole::startFlushing(app);

    // SIGTERM, SIGINT and SIGHUP quit the event loop like a closed window, so
    // the shutdown below runs instead of the process dying mid-write; a GUI
    // thread that does not get there in time is left behind.
    auto* quitSignals = new VntQuitSignalHandler();
    quitSignals->setShutdownBounds(cleanShutdownMsecs, closeFilesMsecs);
    QObject::connect(quitSignals, &VntQuitSignalHandler::quitRequested, app, [](int) { QCoreApplication::quit(); });

    qRegisterMetaType<QList<QPair<QByteArray, QByteArray>>>();

    app->_initCommon();
    getVntMapEngine()->init();
    app->_startUserInterface();
    hangGuiThreadOnFile(app);

    const int exitCode = app->exec();

    app->_shutdownServices();
    delete app;
    destroyVntMapEngine();

    qDebug() << "After app delete";
    VntBufferedConsole::flush();
    // The shutdown is done: no bound on it any more.
    delete quitSignals;

    guard.release();
    return exitCode;
}
