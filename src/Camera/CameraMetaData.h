#pragma once

#include <QList>
#include <QObject>
#include <QString>

// One camera model for the survey camera calculator: sensor and image size,
// focal length, orientation and the shortest trigger interval.
//
// Built-in models come from builtInCameras(); cameras the user defines are
// made with the public constructor and are marked customised. A write through
// a property emits its change signal only when the value changes.
class CameraMetaData : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString canonicalName            READ canonicalName      WRITE setCanonicalName      NOTIFY canonicalNameChaned)
    Q_PROPERTY(QString brand                    READ brand           CONSTANT)
    Q_PROPERTY(QString model                    READ model           CONSTANT)
    Q_PROPERTY(double  sensorWidth              READ sensorWidth        WRITE setSensorWidth        NOTIFY sensorWidthChaned)
    Q_PROPERTY(double  sensorHeight             READ sensorHeight       WRITE setSensorHeight       NOTIFY sensorHeightChaned)
    Q_PROPERTY(double  imageWidth               READ imageWidth         WRITE setImageWidth         NOTIFY imageWidthChaned)
    Q_PROPERTY(double  imageHeight              READ imageHeight        WRITE setImageHeight        NOTIFY imageHeightChaned)
    Q_PROPERTY(double  focalLength              READ focalLength        WRITE setFocalLength        NOTIFY focalLengthChaned)
    Q_PROPERTY(bool    landscape                READ landscape       CONSTANT)
    Q_PROPERTY(bool    fixedOrientation         READ fixedOrientation CONSTANT)
    Q_PROPERTY(double  minTriggerInterval       READ minTriggerInterval WRITE setMinTriggerInterval NOTIFY minTriggerIntervalChaned)
    Q_PROPERTY(QString deprecatedTranslatedName READ deprecatedTranslatedName CONSTANT)
    Q_PROPERTY(bool    isCustomized             READ isCustomized    CONSTANT)

public:
    // A camera the user defines. fixedOrientation is accepted for symmetry with
    // the built-in models but a user's camera can always be turned, so it is
    // stored as false.
    CameraMetaData(const QString& canonicalName, const QString& brand, const QString& model,
                   double sensorWidth, double sensorHeight, double imageWidth, double imageHeight,
                   double focalLength, bool landscape, bool fixedOrientation, double minTriggerInterval,
                   const QString& deprecatedTranslatedName, QObject* parent = nullptr);

    // The station's built-in camera models (30), newly made in catalogue order
    // with the given parent.
    static QList<CameraMetaData*> builtInCameras(QObject* parent);

    // A built-in row of another table (not customised, fixedOrientation as
    // given), from texts the caller has already translated.
    static CameraMetaData* builtInRow(const QString& canonicalName, const QString& brand, const QString& model,
                                      double sensorWidth, double sensorHeight, double imageWidth, double imageHeight,
                                      double focalLength, bool landscape, bool fixedOrientation,
                                      double minTriggerInterval, const QString& deprecatedTranslatedName,
                                      QObject* parent = nullptr);

    QString canonicalName() const            { return _canonicalName; }
    QString brand() const                    { return _brand; }
    QString model() const                    { return _model; }
    double  sensorWidth() const              { return _sensorWidth; }
    double  sensorHeight() const             { return _sensorHeight; }
    double  imageWidth() const               { return _imageWidth; }
    double  imageHeight() const              { return _imageHeight; }
    double  focalLength() const              { return _focalLength; }
    bool    landscape() const                { return _landscape; }
    bool    fixedOrientation() const         { return _fixedOrientation; }
    double  minTriggerInterval() const       { return _minTriggerInterval; }
    QString deprecatedTranslatedName() const { return _deprecatedTranslatedName; }
    bool    isCustomized() const             { return _isCustomized; }

    void setCanonicalName(const QString& canonicalName);
    void setSensorWidth(double sensorWidth);
    void setSensorHeight(double sensorHeight);
    void setImageWidth(double imageWidth);
    void setImageHeight(double imageHeight);
    void setFocalLength(double focalLength);
    void setMinTriggerInterval(double minTriggerInterval);

signals:
    void canonicalNameChaned();
    void sensorWidthChaned();
    void sensorHeightChaned();
    void imageWidthChaned();
    void imageHeightChaned();
    void focalLengthChaned();
    void minTriggerIntervalChaned();

private:
    struct BuiltIn;
    CameraMetaData(const BuiltIn& entry, QObject* parent);

    QString _canonicalName;
    QString _brand;
    QString _model;
    double  _sensorWidth        = 0;
    double  _sensorHeight       = 0;
    double  _imageWidth         = 0;
    double  _imageHeight        = 0;
    double  _focalLength        = 0;
    bool    _landscape          = true;
    bool    _fixedOrientation   = false;
    double  _minTriggerInterval = 0;
    QString _deprecatedTranslatedName;
    bool    _isCustomized       = false;
};
