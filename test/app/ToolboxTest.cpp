/*
 * Checks the application's toolbox through Qt Test: which tools it holds, in what order they are
 * created, handed the toolbox and deleted, and whether its accessors return those same objects.
 * Both order tests turn the tool lists into class names, so a mismatch shows up as readable text.
 * One list of creation names serves the creation test and, reversed, the deletion test. The tests
 * up to the vehicle registry one read the running application's toolbox, while the last builds its
 * own, so that deleting it leaves the application's intact.
 */
#include "ADSBVehicleManager.h"
#include "AirspaceManager.h"
#include "AudioOutput.h"
#include "FactSystem.h"
#include "FirmwarePluginManager.h"
#include "FollowMe.h"
#include "GPSManager.h"
#include "JoystickManager.h"
#include "LinkManager.h"
#include "MAVLinkLogManager.h"
#include "MAVLinkProtocol.h"
#include "MissionCommandTree.h"
#include "MorvikCloudUploadManager.h"
#include "MorvikMapCorrection.h"
#include "MorvikMapItemManger.h"
#include "MorvikMissionController.h"
#include "MorvikRadioController.h"
#include "MorvikRcDataManager.h"
#include "MorvikTerrainController.h"
#include "MorvikUpdateManager.h"
#include "MorvikVehicleSettingController.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "UASMessageHandler.h"
#include "VideoManager.h"
#include "VntCorePlugin.h"
#include "VntImageProvider.h"
#include "VntMapEngineManager.h"
#include "VntPositionManager.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntTool.h"
#include "VntToolbox.h"

#include <QtTest>

// The tools the toolbox creates, the order it creates them and hands itself to
// them, and the order they are deleted in.
class ToolboxTest : public QObject
{
    Q_OBJECT

private:
    // Names come from each object's runtime meta-object, so a tool class without Q_OBJECT would
    // show up under its base class's name. A null entry becomes "null", which makes the comparison
    // fail with a message instead of crashing.
    static QStringList _classNames(const QList<VntTool*>& tools)
    {
        QStringList names;
        for (VntTool* tool : tools) {
            names << (tool ? QString::fromLatin1(tool->metaObject()->className()) : QStringLiteral("null"));
        }
        return names;
    }

    // Positions matter as well as names: the deletion test looks up names here by tool index, and
    // accessors() lists its calls in the same sequence.
    static QStringList _creationOrder()
    {
        return {
            "SettingsManager", "MorvikMapCorrection", "VntCorePlugin", "AudioOutput", "FactSystem",
            "FirmwarePluginManager", "GPSManager", "VntImageProvider", "MorvikTerrainController", "JoystickManager",
            "LinkManager", "MAVLinkProtocol", "MissionCommandTree", "MultiVehicleManager", "VntMapEngineManager",
            "UASMessageHandler", "VntPositionManager", "FollowMe", "VideoManager", "MAVLinkLogManager",
            "ADSBVehicleManager", "MorvikRadioController", "MorvikVehicleSettingController", "MorvikMissionController",
            "MorvikRcDataManager", "MorvikUpdateManager", "MorvikCloudUploadManager", "MorvikMapItemManger",
            "AirspaceManager",
        };
    }

private slots:
    void creationOrder()
    {
        VntToolbox* toolbox = vntApp()->toolbox();
        QVERIFY(toolbox);
        const QList<VntTool*> tools = toolbox->toolsInCreationOrder();
        QCOMPARE(_classNames(tools), _creationOrder());
        for (VntTool* tool : tools) {
            // No null check is needed, since a null tool would already have failed the name
            // comparison above and ended the test.
            QCOMPARE(tool->parent(), toolbox);
        }
    }

    // Differs from creation order in more than sequence: VntImageProvider is absent, leaving 28 of
    // the 29 tools. MorvikTerrainController comes much later, FollowMe precedes
    // VntPositionManager, and AirspaceManager precedes ADSBVehicleManager.
    void handOverOrder()
    {
        const QStringList expected {
            "SettingsManager", "MorvikMapCorrection", "VntCorePlugin", "AudioOutput", "FactSystem",
            "FirmwarePluginManager", "GPSManager", "JoystickManager", "LinkManager", "MAVLinkProtocol",
            "MissionCommandTree", "MultiVehicleManager", "VntMapEngineManager", "UASMessageHandler", "FollowMe",
            "VntPositionManager", "VideoManager", "MAVLinkLogManager", "AirspaceManager", "ADSBVehicleManager",
            "MorvikRadioController", "MorvikVehicleSettingController", "MorvikMissionController",
            "MorvikTerrainController", "MorvikRcDataManager", "MorvikUpdateManager", "MorvikCloudUploadManager",
            "MorvikMapItemManger",
        };
        QCOMPARE(_classNames(vntApp()->toolbox()->toolsInHandOverOrder()), expected);
    }

    void accessors()
    {
        VntToolbox* toolbox = vntApp()->toolbox();
        const QList<QObject*> accessed {
            toolbox->settingsManager(), toolbox->morvikMapCorrection(), toolbox->corePlugin(), toolbox->audioOutput(),
            toolbox->factSystem(), toolbox->firmwarePluginManager(), toolbox->gpsManager(), toolbox->imageProvider(),
            toolbox->morvikTerrainController(), toolbox->joystickManager(), toolbox->linkManager(), toolbox->mavlinkProtocol(),
            toolbox->missionCommandTree(), toolbox->multiVehicleManager(), toolbox->mapEngineManager(),
            toolbox->uasMessageHandler(), toolbox->vntPositionManager(), toolbox->followMe(), toolbox->videoManager(),
            toolbox->mavlinkLogManager(), toolbox->adsbVehicleManager(), toolbox->morvikRadioController(),
            toolbox->morvikVehicleSettingController(), toolbox->morvikMissionController(), toolbox->morvikRcDataManager(),
            toolbox->morvikUpdateManager(), toolbox->morvikCloudUploadManager(), toolbox->morvikMapItemManger(),
            toolbox->airspaceManager(),
        };
        // Copied into a QList<QObject*> because QCOMPARE needs both lists to have the same type;
        // the comparison is then by pointer, so each accessor must return the very object created
        // at that position.
        QList<QObject*> created;
        for (VntTool* tool : toolbox->toolsInCreationOrder()) {
            created << tool;
        }
        QCOMPARE(accessed, created);
    }

    // With no vehicle connected the list exists but is empty. The offline editing vehicle exists
    // all the same, and is neither counted in the list nor reported as active.
    void vehicleRegistry()
    {
        MultiVehicleManager* manager = vntApp()->toolbox()->multiVehicleManager();
        QVERIFY(manager->vehicles());
        QCOMPARE(manager->vehicles()->count(), 0);
        QVERIFY(!manager->activeVehicle());
        QVERIFY(manager->offlineEditingVehicle());
    }

    void freshToolboxBeforeHandOverAndDeletionOrder()
    {
        // A second toolbox, never handed over: every accessor already answers.
        auto* toolbox = new VntToolbox(vntApp());
        const QList<VntTool*> tools = toolbox->toolsInCreationOrder();
        // Also keeps the index lookup into _creationOrder() below within range.
        QCOMPARE(tools.count(), 29);
        QVERIFY(!tools.contains(nullptr));
        QVERIFY(toolbox->settingsManager() && toolbox->airspaceManager() && toolbox->linkManager());

        // Deleted newest first; while a tool is deleted the ones before it are still
        // there and the ones after it read as null.
        QStringList deleted;
        // Recorded here and verified after the delete, because a QVERIFY inside the lambda would
        // return only from the lambda.
        bool accessorsConsistent = true;
        for (int i = 0; i < tools.count(); i++) {
            // destroyed is emitted from the QObject destructor, when the tool's own class name is
            // no longer available, so the index is captured instead. The locals captured by
            // reference are still alive because the delete below runs the lambdas synchronously.
            connect(tools[i], &QObject::destroyed, this, [&, i]() {
                deleted << _creationOrder()[i];
                // Zero-based: index 13 is MultiVehicleManager and 15 is UASMessageHandler, the
                // neighbours checked here. Inserting a tool earlier in the creation order means
                // changing this number.
                if (i == 14) {  // VntMapEngineManager
                    accessorsConsistent = toolbox->multiVehicleManager() != nullptr    // created before
                                          && toolbox->uasMessageHandler() == nullptr   // created after
                                          && toolbox->mapEngineManager() == nullptr;   // itself
                }
            });
        }
        delete toolbox;
        QStringList reversed = _creationOrder();
        std::reverse(reversed.begin(), reversed.end());
        // Also catches a tool that was never deleted, since its name would be missing from the
        // list.
        QCOMPARE(deleted, reversed);
        QVERIFY(accessorsConsistent);
    }
};

VNT_TEST_APP_MAIN(ToolboxTest)
#include "ToolboxTest.moc"
