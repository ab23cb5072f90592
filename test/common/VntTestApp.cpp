#include "VntTestApp.h"

#include "AppLogModel.h"
#include "AutoConnectSettings.h"
#include "ConsoleMessageHandler.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntMapEngine.h"
#include "VntToolbox.h"
#include "VntLoopbackNetwork.h"

#include <QSettings>

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QTest>
#include <QVector>

#include <string>
#include <vector>

int VntTestApp::exec(QObject* testObject, int argc, char** argv, const QStringList& appArgs)
{
    ConsoleMessageHandler::install();
    AppLogModel::instance();

    std::vector<std::string> storage;
    storage.emplace_back(argc > 0 ? argv[0] : "test");
    for (const QString& arg : appArgs) {
        storage.push_back(arg.toStdString());
    }
    std::vector<char*> appArgv;
    for (std::string& s : storage) {
        appArgv.push_back(s.data());
    }
    appArgv.push_back(nullptr);
    int appArgc = int(storage.size());

    VntApplication::setRunningUnitTests(true);
    auto* app = new VntApplication(appArgc, appArgv.data());
    // Tests never reach out to the internet: every outside service the
    // station would ask (firmware versions, metadata, maps, elevation tiles)
    // fails at once. After the application object, which turns to the
    // system's proxy settings and would replace the factory.
    VntLoopbackNetwork::install();
    keepOffDefaultUdpPort(app);
    ConsoleMessageHandler::uninstall();     // Qt Test installs its own; see captureConsole()
    const int result = QTest::qExec(testObject, argc, argv);

    app->_shutdownServices();
    delete app;
    destroyVntMapEngine();
    return result;
}

void VntTestApp::keepOffDefaultUdpPort(VntApplication* app)
{
    if (qEnvironmentVariableIntValue("VNT_TEST_UDP_AUTOCONNECT") == 0) {
        app->toolbox()->settingsManager()->autoConnectSettings()->autoConnectUDP()->setRawValue(false);
    }
}

void VntTestApp::captureConsole()
{
    ConsoleMessageHandler::install();
}

void VntTestApp::releaseConsole()
{
    ConsoleMessageHandler::uninstall();
}

void VntTestApp::startUserInterface()
{
    VntApplication* app = vntApp();
    app->_initCommon();
    // The map cache's internet check stays on this machine: a closed loopback port.
    QSettings settings;
    settings.setValue(QLatin1String(VntCacheWorker::internetTestHostKey), QStringLiteral("127.0.0.1"));
    settings.setValue(QLatin1String(VntCacheWorker::internetTestPortKey), 9);
    getVntMapEngine()->init();
    app->_startUserInterface();
}

QObject* VntTestApp::mainWindow()
{
    VntApplication* app = vntApp();
    return app ? app->_firstQmlRootObject() : nullptr;
}

QStringList VntTestApp::consoleLines(const QString& text)
{
    return AppLogModel::instance()->stringList().filter(text);
}

bool VntTestApp::waitForConsoleLine(const QString& text, int timeoutMsecs)
{
    QElapsedTimer timer;
    timer.start();
    while (consoleLines(text).isEmpty()) {
        if (timer.elapsed() > timeoutMsecs) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}
