#pragma once

#include "VntPalette.h"
#include "VntTool.h"

#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

class FactMetaData;
class PlanMasterController;
class QGeoPositionInfoSource;
class QQmlApplicationEngine;
class QmlObjectListModel;
class Vehicle;
class VideoManager;
class LinkInterface;
struct mavlink_message_t;
class VntOptions;

// One page entry of the settings or analyze view: a title, its QML page and an icon.
class QmlComponentInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QUrl    url   READ url   CONSTANT)
    Q_PROPERTY(QUrl    icon  READ icon  CONSTANT)

public:
    QmlComponentInfo(const QString& title, const QUrl& url, const QUrl& icon = QUrl(), QObject* parent = nullptr);

    virtual QString title() const { return _title; }
    virtual QUrl    url() const   { return _url; }
    virtual QUrl    icon() const  { return _icon; }

private:
    QString _title;
    QUrl    _url;
    QUrl    _icon;
};

// The station's customisation points in one class of virtual operations: the
// settings and analyze pages, the option flags, settings that are hidden or
// get other defaults, the QML engine and main window, the first-run prompts,
// the toolbar indicators, the default instrument-value grid and hooks around
// plan files. The station ships only this base; its answers are the
// station's behaviour.
class VntCorePlugin : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(QVariantList        settingsPages                  READ settingsPages          NOTIFY settingsPagesChanged)
    Q_PROPERTY(QVariantList        analyzePages                   READ analyzePages           NOTIFY analyzePagesChanged)
    Q_PROPERTY(int                 defaultSettings                READ defaultSettings        CONSTANT)
    Q_PROPERTY(VntOptions*         options                        READ options                CONSTANT)
    Q_PROPERTY(bool                showTouchAreas                 READ showTouchAreas         WRITE setShowTouchAreas NOTIFY showTouchAreasChanged)
    Q_PROPERTY(bool                showAdvancedUI                 READ showAdvancedUI         WRITE setShowAdvancedUI NOTIFY showAdvancedUIChanged)
    Q_PROPERTY(QString             showAdvancedUIMessage          READ showAdvancedUIMessage  CONSTANT)
    Q_PROPERTY(QString             brandImageIndoor               READ brandImageIndoor       CONSTANT)
    Q_PROPERTY(QString             brandImageOutdoor              READ brandImageOutdoor      CONSTANT)
    Q_PROPERTY(QmlObjectListModel* customMapItems                 READ customMapItems         CONSTANT)
    Q_PROPERTY(QVariantList        toolBarIndicators              READ toolBarIndicators      NOTIFY toolBarIndicatorsChanged)
    Q_PROPERTY(int                 unitsFirstRunPromptId          MEMBER unitsFirstRunPromptId          CONSTANT)
    Q_PROPERTY(int                 offlineVehicleFirstRunPromptId MEMBER offlineVehicleFirstRunPromptId CONSTANT)

public:
    VntCorePlugin(VntApplication* app, VntToolbox* toolbox);
    ~VntCorePlugin() override;

    static constexpr int unitsFirstRunPromptId          = 1;
    static constexpr int offlineVehicleFirstRunPromptId = 2;

    // Registers the plugin's own QML types.
    void setToolbox(VntToolbox* toolbox) override;

    // Built on first use and kept.
    virtual QVariantList settingsPages();
    virtual QVariantList analyzePages();
    virtual int          defaultSettings() { return 0; }
    // Created on first call, owned by the plugin.
    virtual VntOptions*  options();

    virtual bool isSettingsGroupVisible(const QString& settingsGroup) { Q_UNUSED(settingsGroup) return true; }
    // Every settings fact asks this when it is made: false hides the setting,
    // which is then held at its (possibly changed) default.
    virtual bool adjustSettingMetaData(const QString& settingsGroup, FactMetaData& metaData);

    virtual QString brandImageIndoor() const  { return QString(); }
    virtual QString brandImageOutdoor() const { return QString(); }
    virtual QString showAdvancedUIMessage() const;

    // None here: the position manager then uses the system's default source.
    virtual QGeoPositionInfoSource* newPositionSource(QObject* parent);

    // Writes the default layout of the instrument-value grid into
    // defaultSettingsGroup (for the offline vehicle's class).
    virtual void createValueGridDefaults(const QString& defaultSettingsGroup);

    // Called once per palette colour, in table order, while the shared colour
    // table is built; what it leaves in colors is what the table keeps. The
    // base keeps every colour.
    virtual void adjustPaletteColor(const QString& colorName, VntPalette::PaletteEntryColors& colors);

    // A QML engine with the import path "qrc:/qml" and the context properties
    // "joystickManager" and "debugMessageModel".
    virtual QQmlApplicationEngine* createQmlApplicationEngine(QObject* parent);
    // Loads the main window into engine.
    virtual void createRootWindow(QQmlApplicationEngine* engine);

    virtual VideoManager* createVideoManager(VntApplication* app, VntToolbox* toolbox);

    virtual QmlObjectListModel* customMapItems();

    // Sees every message a vehicle accepted, before the vehicle handles it;
    // false drops it. The station's own plugin keeps everything.
    virtual bool mavlinkMessage(Vehicle* vehicle, LinkInterface* link, const mavlink_message_t& message)
    {
        Q_UNUSED(vehicle) Q_UNUSED(link) Q_UNUSED(message)
        return true;
    }

    // Plan-file hooks, called by the plan controller around writing and reading.
    virtual void beforePlanSave(PlanMasterController* controller, QJsonObject& plan)      { Q_UNUSED(controller) Q_UNUSED(plan) }
    virtual void afterPlanSave(PlanMasterController* controller, QJsonObject& plan)       { Q_UNUSED(controller) Q_UNUSED(plan) }
    virtual void beforeMissionSave(PlanMasterController* controller, QJsonObject& mission) { Q_UNUSED(controller) Q_UNUSED(mission) }
    virtual void afterMissionSave(PlanMasterController* controller, QJsonObject& mission)  { Q_UNUSED(controller) Q_UNUSED(mission) }
    virtual void beforePlanLoad(PlanMasterController* controller, QJsonObject& plan)      { Q_UNUSED(controller) Q_UNUSED(plan) }
    virtual void afterPlanLoad(PlanMasterController* controller, QJsonObject& plan)       { Q_UNUSED(controller) Q_UNUSED(plan) }

    // The address of the plain-text file naming the latest released version
    // ("v<major>.<minor>.<build>" on its first line); empty: no update check.
    virtual QString versionCheckFileUrl() const;
    // Where users get the program, named in the new-version message.
    virtual QString downloadLocation() const;

    // The complex mission items the mission controller offers for a vehicle.
    virtual QStringList adjustComplexItemNames(Vehicle* vehicle, const QStringList& complexMissionItemNames);

    virtual QList<int> standardFirstRunPromptIds() const { return { unitsFirstRunPromptId, offlineVehicleFirstRunPromptId }; }
    virtual QList<int> customFirstRunPromptIds() const   { return {}; }
    // The QML resource of a prompt; empty for an unknown id.
    Q_INVOKABLE virtual QString firstRunPromptResource(int id) const;
    // The standard and custom prompt ids less those already shown.
    Q_INVOKABLE QVariantList firstRunPromptsToShow();

    virtual QVariantList toolBarIndicators();

    // Whether guided-action debug output is on.
    Q_INVOKABLE bool guidedActionsControllerLogging() const;

    bool showTouchAreas() const { return _showTouchAreas; }
    bool showAdvancedUI() const { return _showAdvancedUI; }
    void setShowTouchAreas(bool show);
    void setShowAdvancedUI(bool show);

    static constexpr const char* mainRootWindowUrl = "qrc:/qml/MainRootWindow.qml";

signals:
    void settingsPagesChanged();
    void analyzePagesChanged();
    void showTouchAreasChanged(bool showTouchAreas);
    void showAdvancedUIChanged(bool showAdvancedUI);
    void toolBarIndicatorsChanged();

private:
    bool                _showTouchAreas = false;
    bool                _showAdvancedUI = true;
    QVariantList        _toolBarIndicators;
    QVariantList        _settingsPages;
    QVariantList        _analyzePages;
    VntOptions*         _options        = nullptr;
    QmlObjectListModel* _emptyCustomMapItems = nullptr;
    QPointer<VntCorePlugin> _previousSettingsHookPlugin;
};
