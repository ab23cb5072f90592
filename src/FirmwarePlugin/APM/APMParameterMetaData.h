#pragma once

#include "FactMetaData.h"

#include "mavlink_enums.h"

#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class QXmlStreamReader;

Q_DECLARE_LOGGING_CATEGORY(APMParameterMetaDataLog)
Q_DECLARE_LOGGING_CATEGORY(APMParameterMetaDataVerboseLog)

// One ArduPilot parameter's documentation as text, before it is turned into
// the metadata of a parameter of a known value type. Owned by the
// APMParameterMetaData that read it.
class APMFactMetaDataRaw : public QObject
{
    Q_OBJECT

public:
    using Pair = QPair<QString, QString>;

    explicit APMFactMetaDataRaw(QObject* parent) : QObject(parent) {}

    QString     name;
    QString     category;
    QString     group;
    QString     shortDescription;
    QString     longDescription;
    QString     min;
    QString     max;
    QString     incrementSize;
    QString     units;
    bool        rebootRequired = false;
    QList<Pair> values;    // (code, description), in document order
    QList<Pair> bitmask;   // (bit number, description), in document order
};

// The ArduPilot parameter documentation of one vehicle kind and firmware
// series (one of the XML resources ArduPilot's documentation generator
// writes), turned into FactMetaData for the vehicle's parameters.
//
// The file is read once; parameters it does not describe get generic
// metadata. Every FactMetaData handed out is a child of this object.
// GUI thread only.
class APMParameterMetaData : public QObject
{
    Q_OBJECT

public:
    APMParameterMetaData() = default;

    // Reads the records of metaDataFile; a second call does nothing.
    void loadParameterFactMetaDataFile(const QString& metaDataFile);

    // New metadata (child of this object) for parameter name of type; never null.
    FactMetaData* getMetaDataForFact(const QString& name, int vehicleType, FactMetaData::ValueType_t type);

    // Version from a file name ending in ".<digit>.<digit>.xml": majorVersion
    // is the second digit, minorVersion 0 (so "...Copter.4.0.xml" gives 0 and
    // 0). Both are -1, with a warning, when the name does not match (also for
    // two-digit numbers such as "...Plane.3.10.xml").
    static void getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion);

    // The category a vehicle type's records are filed under; empty for none.
    static QString categoryForVehicleType(int vehicleType);
    // "SERVO1_FUNCTION" -> "SERVO": text before the first '_' less trailing digits.
    static QString groupFromParameterName(const QString& name);

private:
    using RecordMap = QMap<QString, APMFactMetaDataRaw*>;

    enum XmlState { XmlStateNone, XmlStateParamFileFound, XmlStateFoundVehicles, XmlStateFoundLibraries,
                    XmlStateFoundParameters, XmlStateFoundParameter };

    bool parseParameterAttributes(QXmlStreamReader& xml, APMFactMetaDataRaw* rawMetaData);
    void moveSingletonGroupsToMisc(RecordMap& records, const QMap<QString, QStringList>& groupMembers);
    // False when the document ended before the block's end tag.
    bool skipParameterBlock(QXmlStreamReader& xml);
    static void parseRange(const QString& text, APMFactMetaDataRaw* rawMetaData);
    static void parseBitmask(const QString& text, APMFactMetaDataRaw* rawMetaData);

    bool                     _parameterMetaDataLoaded = false;
    QMap<QString, RecordMap> _vehicleRecords;   // category -> parameter name -> record
};
