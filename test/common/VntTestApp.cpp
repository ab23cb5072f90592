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
#include <QQmlError>
#include <QTest>
#include <QVector>

#include <cstdio>

#include <string>
#include <vector>

namespace {

// Script errors of the station's QML seen outside any test function (while
// the station shuts down): they fail the program when the tests are done.
QStringList& lateScriptErrors()
{
    static QStringList errors;
    return errors;
}

QtMessageHandler previousHandler = nullptr;

// A TypeError or ReferenceError is a page calling what its object does not
// have: a button that does nothing for the operator. It fails the test
// function during which it happened, whatever that function checks.
void reportScriptError(const QString& text)
{
    if (!VntTestApp::isScriptError(text)) {
        return;
    }
    if (QTest::currentTestFunction()) {
        QTest::qFail(qPrintable(QStringLiteral("QML script error: ") + text), __FILE__, __LINE__);
    } else {
        lateScriptErrors().append(text);
    }
}

// While the main window loads, its errors come only as messages.
void loadMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg)
            && (message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String(".qml")))) {
        reportScriptError(message);
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

} // namespace

bool VntTestApp::isScriptError(const QString& text)
{
    return text.contains(QLatin1String("TypeError")) || text.contains(QLatin1String("ReferenceError"));
}

void VntTestApp::watchScriptErrors(QQmlEngine* engine)
{
    if (!engine || engine->property("vntScriptErrorsWatched").toBool()) {
        return;
    }
    engine->setProperty("vntScriptErrorsWatched", true);
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) {
            reportScriptError(warning.toString());
        }
    });
}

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
    int result = QTest::qExec(testObject, argc, argv);

    app->_shutdownServices();
    delete app;
    destroyVntMapEngine();
    if (!lateScriptErrors().isEmpty()) {
        for (const QString& error : qAsConst(lateScriptErrors())) {
            std::fprintf(stderr, "FAIL!  : QML script error after the tests: %s\n", qPrintable(error));
        }
        result = result ? result : 1;
    }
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
    previousHandler = qInstallMessageHandler(loadMessageHandler);
    app->_startUserInterface();
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    watchScriptErrors(app->qmlEngine());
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
