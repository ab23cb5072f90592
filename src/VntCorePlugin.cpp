#include "VntCorePlugin.h"

#include "AppLogModel.h"
#include "JoystickManager.h"
#include "VntOptions.h"
#include "VntToolbox.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QUrl>
#include <QtQml/qqml.h>

VntCorePlugin::VntCorePlugin(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void VntCorePlugin::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    qmlRegisterUncreatableType<VntCorePlugin>("Vantora", 1, 0, "VntCorePlugin", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<VntOptions>("Vantora", 1, 0, "VntOptions", QStringLiteral("Reference only"));
}

VntOptions* VntCorePlugin::options()
{
    if (!_options) {
        _options = new VntOptions(this);
    }
    return _options;
}

QGeoPositionInfoSource* VntCorePlugin::newPositionSource(QObject* parent)
{
    Q_UNUSED(parent)
    return nullptr;
}

QQmlApplicationEngine* VntCorePlugin::createQmlApplicationEngine(QObject* parent)
{
    auto* engine = new QQmlApplicationEngine(parent);
    engine->addImportPath(QStringLiteral("qrc:/qml"));
    engine->rootContext()->setContextProperty(QStringLiteral("joystickManager"), _toolbox ? _toolbox->joystickManager() : nullptr);
    engine->rootContext()->setContextProperty(QStringLiteral("debugMessageModel"), AppLogModel::instance());
    return engine;
}

void VntCorePlugin::createRootWindow(QQmlApplicationEngine* engine)
{
    engine->load(QUrl(QString::fromLatin1(mainRootWindowUrl)));
}

QString VntCorePlugin::versionCheckFileUrl() const
{
    return QString();
}

QString VntCorePlugin::downloadLocation() const
{
    return QStringLiteral("https://aerodesk.org");
}
