#pragma once

#include "CameraSpec.h"

#include <QStringList>
#include <QVariantList>

class CameraMetaData;
class PlanMasterController;

// Turns a camera (CameraSpec), the distance to the surface or the wanted image
// density, and the wanted overlaps into the ground footprint of one image and
// the two spacings a pattern is flown with: between neighbouring passes
// (adjustedFootprintSide) and between two images (adjustedFootprintFrontal, the
// camera trigger distance).
//
// The camera is one of the controller vehicle's known cameras (chosen by brand
// and model), a custom camera whose data the user types in, or the manual
// camera, for which the user enters the distance and both spacings directly
// and nothing is calculated. Only the manual camera can hold a distance above
// mean sea level; every other camera flies relative to the planned home.
//
// Owned by its pattern item (no Qt parent); the QML engine never takes it.
// GUI thread only.
class CameraCalc : public CameraSpec
{
    Q_OBJECT
    Q_PROPERTY(QString     xlatCustomCameraName      READ xlatCustomCameraName      CONSTANT)
    Q_PROPERTY(QString     xlatManualCameraName      READ xlatManualCameraName      CONSTANT)
    Q_PROPERTY(Fact*       valueSetIsDistance        READ valueSetIsDistance        CONSTANT)
    Q_PROPERTY(Fact*       distanceToSurface         READ distanceToSurface         CONSTANT)
    Q_PROPERTY(Fact*       imageDensity              READ imageDensity              CONSTANT)
    Q_PROPERTY(Fact*       frontalOverlap            READ frontalOverlap            CONSTANT)
    Q_PROPERTY(Fact*       sideOverlap               READ sideOverlap               CONSTANT)
    Q_PROPERTY(Fact*       adjustedFootprintSide     READ adjustedFootprintSide     CONSTANT)
    Q_PROPERTY(Fact*       adjustedFootprintFrontal  READ adjustedFootprintFrontal  CONSTANT)
    Q_PROPERTY(bool        isManualCamera            READ isManualCamera            NOTIFY isManualCameraChanged)
    Q_PROPERTY(bool        isCustomCamera            READ isCustomCamera            NOTIFY isCustomCameraChanged)
    Q_PROPERTY(QString     cameraBrand               READ cameraBrand               WRITE setCameraBrand NOTIFY cameraBrandChanged)
    Q_PROPERTY(QString     cameraModel               READ cameraModel               WRITE setCameraModel NOTIFY cameraModelChanged)
    Q_PROPERTY(QStringList cameraBrandList           READ cameraBrandList           CONSTANT)
    Q_PROPERTY(QStringList cameraModelList           MEMBER _cameraModelList        NOTIFY cameraModelListChanged)
    Q_PROPERTY(bool        distanceToSurfaceRelative READ distanceToSurfaceRelative WRITE setDistanceToSurfaceRelative NOTIFY distanceToSurfaceRelativeChanged)
    Q_PROPERTY(double      imageFootprintSide        READ imageFootprintSide        NOTIFY imageFootprintSideChanged)
    Q_PROPERTY(double      imageFootprintFrontal     READ imageFootprintFrontal     NOTIFY imageFootprintFrontalChanged)

public:
    CameraCalc(PlanMasterController* masterController, const QString& settingsGroup, QObject* parent = nullptr);

    // The two camera names with a meaning of their own (stored untranslated).
    static QString manualCameraName() { return QStringLiteral("Manual (no camera specs)"); }
    static QString customCameraName() { return QStringLiteral("Custom Camera"); }

    QString xlatCustomCameraName() const;
    QString xlatManualCameraName() const;

    Fact* cameraName()               { return _cameraNameFact; }
    Fact* valueSetIsDistance()       { return _valueSetIsDistanceFact; }
    Fact* distanceToSurface()        { return _distanceToSurfaceFact; }
    Fact* imageDensity()             { return _imageDensityFact; }
    Fact* frontalOverlap()           { return _frontalOverlapFact; }
    Fact* sideOverlap()              { return _sideOverlapFact; }
    Fact* adjustedFootprintSide()    { return _adjustedFootprintSideFact; }
    Fact* adjustedFootprintFrontal() { return _adjustedFootprintFrontalFact; }

    bool        isManualCamera() const;
    bool        isCustomCamera() const;
    QString     cameraBrand() const               { return _cameraBrand; }
    QString     cameraModel() const               { return _cameraModel; }
    QStringList cameraBrandList() const           { return _cameraBrandList; }
    QStringList cameraModelList() const           { return _cameraModelList; }
    bool        distanceToSurfaceRelative() const { return _distanceToSurfaceRelative; }
    double      imageFootprintSide() const        { return _imageFootprintSide; }
    double      imageFootprintFrontal() const     { return _imageFootprintFrontal; }

    void setCameraBrand(const QString& cameraBrand);
    void setCameraModel(const QString& cameraModel);
    void setDistanceToSurfaceRelative(bool distanceToSurfaceRelative);

    bool dirty() const { return _dirty; }
    void setDirty(bool dirty);

    // The calculator's plan-file object ("version" 1). A manual camera writes
    // only the distance, its reference and the two spacings.
    void save(QJsonObject& json) const;
    // Reads it back, also the old form without "version" (with "CameraSpecType").
    // The values are taken as they stand; nothing is recalculated. A failed
    // load can leave some facts already set from the object.
    bool load(const QJsonObject& json, QString& errorString);

    // The canonical name of a stored camera name: the special names, a known
    // camera by its canonical or old translated name, else the custom camera.
    QString _resolveCameraName(const QString& cameraName) const;
    // Brand, model and model list from a camera name.
    void    _updateBrandModelFromName(const QString& cameraName);
    // Stores a camera name as it stands, without switching cameras or
    // recalculating (old survey files carry the camera data themselves).
    void    setCameraNameWithoutSwitch(const QString& cameraName);

    static constexpr const char* cameraNameName               = "CameraName";
    static constexpr const char* valueSetIsDistanceName       = "ValueSetIsDistance";
    static constexpr const char* distanceToSurfaceName        = "DistanceToSurface";
    static constexpr const char* distanceToSurfaceRelativeName = "DistanceToSurfaceRelative";
    static constexpr const char* imageDensityName             = "ImageDensity";
    static constexpr const char* frontalOverlapName           = "FrontalOverlap";
    static constexpr const char* sideOverlapName              = "SideOverlap";
    static constexpr const char* adjustedFootprintSideName    = "AdjustedFootprintSide";
    static constexpr const char* adjustedFootprintFrontalName = "AdjustedFootprintFrontal";

signals:
    void imageFootprintSideChanged(double imageFootprintSide);
    void imageFootprintFrontalChanged(double imageFootprintFrontal);
    void distanceToSurfaceRelativeChanged(bool distanceToSurfaceRelative);
    void isManualCameraChanged();
    void isCustomCameraChanged();
    void cameraBrandChanged();
    void cameraModelChanged();
    void cameraModelListChanged();
    // For the camera editors; the calculator itself never emits it.
    void updateCameraStats();

private slots:
    void _recalcTriggerDistance();
    void _adjustDistanceToSurfaceRelative();
    void _setDirty();
    void _cameraNameChanged();

private:
    // The first known camera with the given canonical name, or null.
    CameraMetaData* _knownCamera(const QString& canonicalName) const;
    void     _rebuildModelList();

    static FactMetaData::NameToMetaDataMap_t _metaDataMap;

    SettingsFact* _cameraNameFact               = nullptr;
    SettingsFact* _valueSetIsDistanceFact       = nullptr;
    SettingsFact* _distanceToSurfaceFact        = nullptr;
    SettingsFact* _imageDensityFact             = nullptr;
    SettingsFact* _frontalOverlapFact           = nullptr;
    SettingsFact* _sideOverlapFact              = nullptr;
    SettingsFact* _adjustedFootprintSideFact    = nullptr;
    SettingsFact* _adjustedFootprintFrontalFact = nullptr;

    bool         _dirty                     = false;
    bool         _recalcGuard               = false;
    QString      _cameraBrand;
    QString      _cameraModel;
    QStringList  _cameraBrandList;
    QStringList  _cameraModelList;
    bool         _distanceToSurfaceRelative = true;
    double       _imageFootprintSide        = 0;
    double       _imageFootprintFrontal     = 0;
    QVariantList _knownCameras;
};
