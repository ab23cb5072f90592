/*
 * Does its work in setToolbox() and not in the constructor, so QML that imports the module can be
 * loaded only after that call.
 */
#include "FactSystem.h"
#include "Fact.h"
#include "FactGroup.h"
#include "FactGroupClock.h"
#include "FactMetaData.h"
#include "FactPanelController.h"

#include <QQmlEngine>

FactSystem::FactSystem(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void FactSystem::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);

    qRegisterMetaType<Fact*>("Fact*");
    qRegisterMetaType<FactGroup*>("FactGroup*");

    qmlRegisterType<Fact>(factSystemUri, 1, 0, "Fact");
    qmlRegisterType<FactMetaData>(factSystemUri, 1, 0, "FactMetaData");
    qmlRegisterType<FactPanelController>(factSystemUri, 1, 0, "FactPanelController");
    // QML may hold and read a FactGroup made in C++, but creating one there fails with this text
    // as the reason.
    qmlRegisterUncreatableType<FactGroup>(factSystemUri, 1, 0, "FactGroup", QStringLiteral("ReferenceOnly"));
    // One clock for every engine (tests run several), owned by the application.
    qmlRegisterSingletonType<FactGroupClock>(factSystemUri, 1, 0, "FactGroupClock", [](QQmlEngine*, QJSEngine*) -> QObject* {
        FactGroupClock* clock = FactGroupClock::instance();
        // Without this the engine would own the returned object and delete it at its own end,
        // while other engines still use it.
        QQmlEngine::setObjectOwnership(clock, QQmlEngine::CppOwnership);
        return clock;
    });
}
