#pragma once

#include "Fact.h"
#include "FactMetaData.h"
#include "Section.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(CameraSectionLog)

// The camera settings of a waypoint or of the mission start: gimbal angles,
// camera mode and a photo or video action, written as camera and mount
// commands placed after the owning item.
//
// GUI thread only.
class CameraSection : public Section
{
    Q_OBJECT
    Q_PROPERTY(bool  specifyGimbal               READ specifyGimbal     WRITE setSpecifyGimbal     NOTIFY specifyGimbalChanged)
    Q_PROPERTY(bool  specifyCameraMode           READ specifyCameraMode WRITE setSpecifyCameraMode NOTIFY specifyCameraModeChanged)
    Q_PROPERTY(Fact* gimbalPitch                 READ gimbalPitch                 CONSTANT)
    Q_PROPERTY(Fact* gimbalYaw                   READ gimbalYaw                   CONSTANT)
    Q_PROPERTY(Fact* cameraAction                READ cameraAction                CONSTANT)
    Q_PROPERTY(Fact* cameraPhotoIntervalTime     READ cameraPhotoIntervalTime     CONSTANT)
    Q_PROPERTY(Fact* cameraPhotoIntervalDistance READ cameraPhotoIntervalDistance CONSTANT)
    Q_PROPERTY(Fact* cameraMode                  READ cameraMode                  CONSTANT)
    Q_PROPERTY(bool  cameraModeSupported         READ cameraModeSupported         CONSTANT)

public:
    enum CameraAction {
        CameraActionNone,
        TakePhotosIntervalTime,
        TakePhotoIntervalDistance,
        StopTakingPhotos,
        TakeVideo,
        StopTakingVideo,
        TakePhoto,
    };
    Q_ENUM(CameraAction)

    CameraSection(PlanMasterController* masterController, QObject* parent = nullptr);

    static constexpr int cmdDoMountControl      = 205;
    static constexpr int cmdDoSetCamTriggDist   = 206;
    static constexpr int cmdImageStartCapture   = 2000;
    static constexpr int cmdImageStopCapture    = 2001;
    static constexpr int cmdVideoStartCapture   = 2500;
    static constexpr int cmdVideoStopCapture    = 2501;
    static constexpr int cmdSetCameraMode       = 530;
    static constexpr int frameMission           = 2;
    static constexpr int mountModeMavlinkTarget = 2;

    bool  specifyGimbal() const     { return _specifyGimbal; }
    bool  specifyCameraMode() const { return _specifyCameraMode; }
    bool  setSpecifyGimbal(bool specifyGimbal);
    bool  setSpecifyCameraMode(bool specifyCameraMode);
    Fact* gimbalYaw()                   { return &_gimbalYawFact; }
    Fact* gimbalPitch()                 { return &_gimbalPitchFact; }
    Fact* cameraAction()                { return &_cameraActionFact; }
    Fact* cameraPhotoIntervalTime()     { return &_cameraPhotoIntervalTimeFact; }
    Fact* cameraPhotoIntervalDistance() { return &_cameraPhotoIntervalDistanceFact; }
    Fact* cameraMode()                  { return &_cameraModeFact; }
    bool  cameraModeSupported() const;
    // NaN unless the gimbal is specified.
    double specifiedGimbalYaw() const;
    double specifiedGimbalPitch() const;

    // The stop-photos pair (206 all zero, then 2001) and the stop-video item
    // (2501), for items that end capture without a camera section of their own.
    static void appendStopTakingPhotos(QList<MissionItem*>& items, int& seqNum, QObject* missionItemParent);
    static void appendStopTakingVideo(QList<MissionItem*>& items, int& seqNum, QObject* missionItemParent);
    // Whether those items stand at scanIndex; with removeScannedItems they
    // leave the list (deleted later).
    static bool scanStopTakingPhotos(QmlObjectListModel* visualItems, int scanIndex, bool removeScannedItems);
    static bool scanStopTakingVideo(QmlObjectListModel* visualItems, int scanIndex, bool removeScannedItems);

    // Section
    bool available() const override         { return _available; }
    bool settingsSpecified() const override { return _settingsSpecified; }
    bool dirty() const override             { return _dirty; }
    void setAvailable(bool available) override;
    void setDirty(bool dirty) override;
    // Takes the camera items standing at scanIndex (just after the owning
    // item): one gimbal, one action and one mode, in any order.
    bool scanForSection(QmlObjectListModel* visualItems, int scanIndex) override;
    void appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& seqNum) override;
    int  itemCount() const override;

signals:
    bool specifyGimbalChanged(bool specifyGimbal);
    bool specifyCameraModeChanged(bool specifyCameraMode);
    void specifiedGimbalYawChanged(double gimbalYaw);
    void specifiedGimbalPitchChanged(double gimbalPitch);

private slots:
    void _setDirty();
    void _setDirtyAndUpdateItemCount();
    void _updateSpecifiedGimbalYaw();
    void _updateSpecifiedGimbalPitch();
    void _specifyChanged();
    void _updateSettingsSpecified();
    void _cameraActionChanged();
    void _dirtyIfSpecified();

private:
    int _cameraActionValue() const { return _cameraActionFact.rawValue().toInt(); }

    bool _available         = false;
    bool _settingsSpecified = false;
    bool _specifyGimbal     = false;
    bool _specifyCameraMode = false;
    bool _dirty             = false;
    Fact _gimbalYawFact;
    Fact _gimbalPitchFact;
    Fact _cameraActionFact;
    Fact _cameraPhotoIntervalDistanceFact;
    Fact _cameraPhotoIntervalTimeFact;
    Fact _cameraModeFact;

    static FactMetaData::NameToMetaDataMap_t _metaDataMap;
};
