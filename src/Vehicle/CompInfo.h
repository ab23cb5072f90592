#pragma once

#include "JsonHelper.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

class Vehicle;

// What one component of a vehicle tells about itself for one kind of metadata:
// where its metadata and translation files are (from COMPONENT_INFORMATION) and
// the reading of those files once downloaded. GUI thread only.
class CompInfo : public QObject
{
    Q_OBJECT

public:
    // COMP_METADATA_TYPE
    enum Type_t : uint32_t {
        TypeVersion   = 0,
        TypeParameter = 1,
    };

    CompInfo(Type_t type, uint8_t compId, Vehicle* vehicle, QObject* parent = nullptr);

    // "COMP_METADATA_TYPE_VERSION" for the version type, "COMP_METADATA_TYPE_PARAM" otherwise.
    static QString typeToString(uint32_t type);

    // Reads the downloaded files; an empty metadata file name leaves everything
    // as it was.
    virtual void setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName) = 0;

    Type_t   type() const    { return _type; }
    Vehicle* vehicle() const { return _vehicle; }
    uint8_t  compId() const  { return _compId; }

    // From COMPONENT_INFORMATION; available once it was received.
    bool     available      = false;
    uint32_t metadataUid    = 0;
    uint32_t translationUid = 0;
    QString  metadataUri;
    QString  translationUri;

protected:
    Type_t   _type;
    Vehicle* _vehicle;
    uint8_t  _compId;

    // Reads a metadata file into root: valid JSON, the required keys of the
    // right types, "version" 1. False with a warning in category otherwise.
    bool _loadMetadataJson(const QString& fileName, const QList<JsonHelper::KeyValidateInfo>& keys,
                           const QLoggingCategory& category, QJsonObject& root) const;
};
