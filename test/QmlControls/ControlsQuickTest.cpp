// Runs the Qt Quick tests of the control module (qml/tst_*.qml) on the real
// station: the application object is a VntApplication with its QML types
// registered, so the controls see the same singletons as in the program.
// The run fails on any warning from a QML document of the station.

#include "AppLogModel.h"
#include "ConsoleMessageHandler.h"
#include "VntApplication.h"
#include "VntMapEngine.h"
#include "VntTestApp.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

namespace {

QStringList      qmlWarnings;
QtMessageHandler previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg)
            && (message.contains(QLatin1String("qrc:/qml/")) || message.contains(QLatin1String("qrc:/toolbar/"))
                || message.contains(QLatin1String("ControlsGallery.qml")))) {
        qmlWarnings.append(message);
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

}

// Hands the test engine the station's import path and the folder for
// screenshots.
class ControlsQuickTestSetup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qml"));
        const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
        engine->rootContext()->setContextProperty(QStringLiteral("artefactFolder"), folder);
        engine->rootContext()->setContextProperty(QStringLiteral("takeScreenshots"),
                                                  QGuiApplication::platformName() == QLatin1String("xcb"));
        QDir().mkpath(folder);
    }
};

int main(int argc, char** argv)
{
    ConsoleMessageHandler::install();
    AppLogModel::instance();
    int appArgc = 1;
    char* appArgv[] = { argv[0], nullptr };
    auto* app = new VntApplication(appArgc, appArgv);
    VntTestApp::keepOffDefaultUdpPort(app);
    ConsoleMessageHandler::uninstall();
    previousHandler = qInstallMessageHandler(collectWarnings);
    VntTestApp::startUserInterface();

    ControlsQuickTestSetup setup;
    // The test documents' folder comes from the test's environment.
    const QByteArray sourceDir = qgetenv("VNT_QUICK_TEST_DIR");
    int result = quick_test_main_with_setup(argc, argv, "ControlsQuickTest", sourceDir.constData(), &setup);
    if (!qmlWarnings.isEmpty()) {
        fprintf(stderr, "FAIL: QML warnings from the station's documents:\n%s\n", qPrintable(qmlWarnings.join('\n')));
        result = result ? result : 1;
    }

    qInstallMessageHandler(previousHandler);
    app->_shutdownServices();
    delete app;
    destroyVntMapEngine();
    return result;
}

#include "ControlsQuickTest.moc"
