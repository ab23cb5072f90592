#pragma once

#include "FactMetaData.h"

#include <QMap>
#include <QObject>
#include <QString>

class Vehicle;

// The parameter metadata of one component: the firmware plugin's own metadata
// for the autopilot, otherwise metadata made from the name and kept, so a
// lookup never fails. GUI thread only.
class CompInfoParam : public QObject
{
    Q_OBJECT

public:
    CompInfoParam(uint8_t compId, Vehicle* vehicle, QObject* parent);

    uint8_t compId() const { return _compId; }

    // Never null; owned by this object (or by the firmware plugin's metadata).
    FactMetaData* metaDataForParameter(const QString& name, FactMetaData::ValueType_t type);

    // Default metadata for a name: group from the prefix before the first "_",
    // category "Component %1" off the autopilot.
    static FactMetaData* defaultMetaData(const QString& name, FactMetaData::ValueType_t type, int compId, QObject* parent);

private:
    uint8_t                       _compId;
    Vehicle*                      _vehicle;
    QMap<QString, FactMetaData*>  _nameToMetaDataMap;
    QObject*                      _opaqueParameterMetaData = nullptr;
};
