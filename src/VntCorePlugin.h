#pragma once

#include "VntTool.h"

class QGeoPositionInfoSource;
class QQmlApplicationEngine;
class VntOptions;

// The station's customisation points: the QML engine and main window, the
// position source, option flags and the update-check addresses.
// TODO: pages, settings visibility, first-run prompts, toolbar indicators,
// value-grid defaults and plan-file hooks.
class VntCorePlugin : public VntTool
{
    Q_OBJECT

public:
    VntCorePlugin(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;

    // Created on first call, owned by the plugin.
    virtual VntOptions* options();

    // None here: the position manager then uses the system's default source.
    virtual QGeoPositionInfoSource* newPositionSource(QObject* parent);

    // A QML engine with the import path "qrc:/qml" and the context properties
    // "joystickManager" and "debugMessageModel".
    virtual QQmlApplicationEngine* createQmlApplicationEngine(QObject* parent);
    // Loads the main window into engine.
    virtual void createRootWindow(QQmlApplicationEngine* engine);

    // The address of the file naming the latest version; empty: no update check.
    virtual QString versionCheckFileUrl() const;
    // Where users get the program, named in the new-version message.
    virtual QString downloadLocation() const;

    static constexpr const char* mainRootWindowUrl = "qrc:/qml/MainRootWindow.qml";

private:
    VntOptions* _options = nullptr;
};
