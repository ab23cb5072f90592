#pragma once

#include "FactMetaData.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(PX4ParameterMetaDataLog)

// The descriptions, limits, units, enumerations, bitmasks and flags of a PX4-type
// vehicle's parameters, read from a parameter metadata XML file (the built-in
// Chinese or English file, or a newer one from the cache).
//
// A file is read once, in one streaming pass; afterwards every lookup is a map
// lookup. A parameter the file does not describe gets generic metadata of the
// asked type, made on the first ask and handed out again on every later one.
//
// One thread at a time: an object may be made and loaded on a worker thread
// (the file may be large), then moved to the window's thread, where every
// lookup runs. A worker loads under a FactMetaDataUnitsSnapshot::Scope, so the
// unit settings are not read off their thread. Every FactMetaData handed out
// is a child of this object and lives as long as it; the object itself
// belongs to whoever loaded it.
class PX4ParameterMetaData : public QObject
{
    Q_OBJECT

public:
    explicit PX4ParameterMetaData(QObject* parent = nullptr);
    ~PX4ParameterMetaData() override;

    // Objects alive in the process, on any thread: every loaded file is
    // deleted by its owner, or by the worker whose owner went first.
    static int instanceCount();

    // Reads the file into the map. Allowed once: a second call only logs. Problems
    // are logged; entries read before a problem stay.
    void loadParameterFactMetaDataFile(const QString& metaDataFile);

    // The metadata of one parameter, never null. A name the file describes answers
    // with its entry whatever type is asked; other names get generic metadata of
    // the asked type (grouped by the part of the name before its first underscore).
    // vehicleType (MAV_TYPE) is not needed: one file serves every vehicle class.
    FactMetaData* getMetaDataForFact(const QString& name, int vehicleType, FactMetaData::ValueType_t type);

    // Every entry so far, by parameter name: the file's, then the generic ones.
    const FactMetaData::NameToMetaDataMap_t& metaDataMap() const { return _mapParameterName2FactMetaData; }

    // The parameter_version_major/minor stamp of a file; -1 for what cannot be read.
    static void getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion);

    // The built-in files and the one the language setting picks.
    static const char* const chineseMetaDataFile;
    static const char* const englishMetaDataFile;
    static QString internalParameterMetaDataFile();

    // The file to load: the cached one when its version stamp is readable, of the
    // built-in file's major version and of a newer minor version; else the built-in.
    static QString metaDataFileToLoad(const QString& cachedMetaDataFile, const QString& internalMetaDataFile);

    // Logs "Internal Error: Parameter meta data file '<file>'. <message>. error: <detail>".
    static void _outputFileWarning(const QString& metaDataFile, const QString& message, const QString& detail);

private:
    bool                              _parameterMetaDataLoaded = false;
    FactMetaData::NameToMetaDataMap_t _mapParameterName2FactMetaData;
};
