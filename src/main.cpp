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
#include <QSerialPort>
#include <QtGlobal>

#include <cstdio>

namespace {
const char* const appKeyName = "Aerodesk";
// How long a shutdown asked for by a signal may take before the system ends it.
constexpr unsigned shutdownDeadlineSecs = 20;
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
    // the shutdown below runs instead of the process dying mid-write.
    auto* quitSignals = new VntQuitSignalHandler();
    quitSignals->setShutdownDeadline(shutdownDeadlineSecs);
    QObject::connect(quitSignals, &VntQuitSignalHandler::quitRequested, app, [](int) { QCoreApplication::quit(); });

    qRegisterMetaType<QList<QPair<QByteArray, QByteArray>>>();

    app->_initCommon();
    getVntMapEngine()->init();
    app->_startUserInterface();

    const int exitCode = app->exec();

    app->_shutdownServices();
    delete quitSignals;
    delete app;
    destroyVntMapEngine();

    qDebug() << "After app delete";
    VntBufferedConsole::flush();

    guard.release();
    return exitCode;
}
