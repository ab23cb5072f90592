#pragma once

#include "FactMetaData.h"
#include "MavlinkTypes.h"
#include "ParameterReadWindow.h"
#include "VntRateLimiter.h"

#include <QElapsedTimer>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <functional>

class QIODevice;
class CompInfoParam;
class Fact;
class FirmwarePlugin;
class LinkInterface;
class QTextStream;
class Vehicle;

// The client side of the MAVLink parameter protocol for one vehicle: downloads
// every parameter of every component, keeps each as a Fact by component id and
// name, writes a parameter back whenever its Fact is edited, re-reads single
// parameters on request, keeps the parameter cache of PX4-type vehicles and
// writes the parameter text file. GUI thread only.
//
// The autopilot's metadata file is read on a worker thread (CompInfoParam):
// values that arrive before it is read make facts with placeholder metadata,
// which get the file's metadata once it is read. parametersReady waits for it,
// and so does the parameter cache's hash check (it leaves out the parameters
// the metadata marks volatile).
class ParameterManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool   parametersReady   READ parametersReady   NOTIFY parametersReadyChanged)
    Q_PROPERTY(bool   missingParameters READ missingParameters NOTIFY missingParametersChanged)
    Q_PROPERTY(double loadProgress      READ loadProgress      NOTIFY loadProgressChanged)
    Q_PROPERTY(bool   pendingWrites     READ pendingWrites     NOTIFY pendingWritesChanged)

public:
    // Owned by vehicle.
    explicit ParameterManager(Vehicle* vehicle);

    static constexpr int listRequestTimeoutMsecs    = 10000;
    static constexpr int waitingParamTimeoutMsecs   = 500;
    static constexpr int maxListRequestRetries      = 8;    // after the first request
    static constexpr int maxNameRetries             = 5;    // resends of a write or re-reads of a name
    // Index reads of what the list stream lost: ParameterReadWindow.
    static constexpr int maxNameRequestsPerTick     = 10;
    // Bounds on what a peer can make the manager keep: components tracked,
    // and the parameter count a component may announce. PARAM_VALUEs of a
    // further component, or announcing more, are refused.
    static constexpr int maxParamComponents         = 16;
    static constexpr int maxParamCount              = 10000;

    // The folder "ParamCache" next to the settings file.
    static QString parameterCacheDir();
    static QString paramCacheFilePath(int vehicleId, int componentId);

    // Conversions between fact value types and MAV_PARAM_TYPE.
    static int                       factTypeToMavType(FactMetaData::ValueType_t valueType);
    static FactMetaData::ValueType_t mavTypeToFactType(int mavType);
    // PARAM_VALUE's four value bytes as a value of mavType (invalid for an unsupported type).
    static QVariant decodeParamValue(const uint8_t bytes[4], int mavType);
    // The four value bytes of PARAM_SET for value held as valueType.
    static void     encodeParamValue(const QVariant& value, FactMetaData::ValueType_t valueType, uint8_t bytes[4]);
    // A name starting with "r." mapped to the firmware version's name; majorVersion -1: unknown.
    static QString  remapParamNameToVersion(const QString& name, int majorVersion, int minorVersion, const FirmwarePlugin* plugin);

    // Cache map: name to (value type, raw value).
    using CacheEntry = QPair<int, QVariant>;
    using CacheMap   = QMap<QString, CacheEntry>;
    // CRC-32 over the map in name order; volatile(name, type) leaves a parameter out.
    static quint32 cacheHash(const CacheMap& map, const std::function<bool(const QString&, FactMetaData::ValueType_t)>& isVolatile = nullptr);
    // Reads a cache file written by this class. The file sits in the settings
    // folder and may have been replaced: only the value kinds a parameter can
    // hold (numbers, text) are decoded, a file above maxParamCacheBytes or
    // holding more than maxParamCacheEntries is refused. False on any problem,
    // with map empty.
    static bool readParamCache(QIODevice& device, CacheMap& map);
    static constexpr qint64 maxParamCacheBytes   = 8 * 1024 * 1024;
    static constexpr quint32 maxParamCacheEntries = 65535;

    bool   parametersReady() const   { return _parametersReady; }
    bool   missingParameters() const { return _missingParameters; }
    double loadProgress() const      { return _loadProgress; }
    bool   pendingWrites() const;

    // PARAM_VALUE of the vehicle's own system; other messages are ignored.
    void mavlinkMessageReceived(const mavlink_message_t& message);

    // Requests every parameter of componentId (0: all components).
    void refreshAllParameters(uint8_t componentId = 0);
    // Asks the vehicle to send the parameter again; the value arrives later.
    void refreshParameter(int componentId, const QString& name);
    // Re-reads every parameter of the default component whose name starts with namePrefix.
    void refreshParametersPrefix(int componentId, const QString& namePrefix);

    QList<int>  parameterComponentIds() const { return _componentParamCount.keys(); }
    // Whether componentId (-1: the vehicle's default component) has the parameter.
    bool        parameterExists(int componentId, const QString& name) const;
    // The parameter's fact; a placeholder fact of the manager for a parameter
    // the component does not have (ask parameterExists first). Never null.
    Fact*       getParameter(int componentId, const QString& name);
    QStringList componentParameterNames(int componentId) const;

    // Writes one parameter to the vehicle and waits for its echo.
    void _factRawValueUpdateWorker(int componentId, const QString& name, FactMetaData::ValueType_t valueType, const QVariant& rawValue);

    // The parameter text file of the vehicle.
    void writeParametersToStream(QTextStream& stream) const;
    // Reads parameter text file lines into (component id, name, mav type, value) rows,
    // with the vehicle id and the value as written; comment lines and lines of fewer
    // than five tab-separated fields (with exactlyFiveFields, of any other count) are skipped.
    struct FileRow { int componentId; QString name; int mavType; QVariant value; int vehicleId; QString valueText; };
    static QList<FileRow> readParametersFromText(const QString& text, bool exactlyFiveFields = false);

    // The parameter metadata of a component, made on first use.
    CompInfoParam* compInfoParam(int componentId);

    // The offline-editing vehicle's parameters, from the file its firmware
    // plugin names (the parameter text format); called by the constructor.
    void _loadOfflineEditingParams();

    void _writeParamCache(int vehicleId, int componentId);
    void _tryCacheHashLoad(int vehicleId, int componentId, const QVariant& hashValue);

signals:
    void parametersReadyChanged(bool parametersReady);
    // The first full load of the values has just completed, before anything
    // else is done about it (the setup pages' checks, which may take long,
    // then parametersReadyChanged): for what must go out at that moment.
    void initialLoadComplete();
    void missingParametersChanged(bool missingParameters);
    void loadProgressChanged(float value);
    void pendingWritesChanged(bool pendingWrites);
    void factAdded(int componentId, Fact* fact);

private slots:
    void _factRawValueUpdated(const QVariant& rawValue);
    void _initialRequestTimeout();
    void _waitingParamTimeout();
    // A read of the index window passed its deadline.
    void _indexReadTimeout();
    void _firmwareMetaDataLoaded();

private:
    // A write waiting for its echo keeps what was sent, so a resend never
    // depends on a fact the vehicle may not have reported.
    struct PendingWrite {
        int                       retries = 0;
        FactMetaData::ValueType_t valueType = FactMetaData::valueTypeInt32;
        QVariant                  value;
    };

    int     _actualComponentId(int componentId) const;
    QString _remapParamNameToVersion(const QString& name) const;
    void    _handleParamValue(int componentId, const QString& name, int count, int index, int mavType, const QVariant& value);
    void    _checkInitialLoadComplete();
    // Tops the index read window up with the lowest indices still waited
    // for of the components whose list stream has ended; true when reads are out.
    bool    _fillIndexBatchQueue();
    void    _armIndexReadTimer();
    void    _updateLoadProgress();
    void    _applyLoadProgress(double progress);
    void    _waitTotals(int& indexWaits, int& nameReads, int& writes) const;
    bool    _hasDefaultComponentFacts() const;
    bool    _firmwareMetaDataPending();
    CacheMap _cacheMapForComponent(int componentId) const;
    bool    _isVolatile(const QString& name, FactMetaData::ValueType_t type);
    // With the cache-failure category on: compares one value of a component
    // whose cache did not match with its cached value, and at the end of the
    // initial load lists the cached names the vehicle never sent.
    void    _checkAgainstFailedCache(int componentId, const QString& name, const QVariant& value);
    void    _reportFailedCacheLeftovers();

    LinkInterface* _primaryLink() const;
    void _sendParamSet(int componentId, const QString& name, FactMetaData::ValueType_t valueType, const QVariant& value);
    void _sendParamRequestRead(int componentId, const QString& name, int index);
    void _sendParamRequestList(uint8_t componentId);
    QString _logPrefix(int componentId = -1) const;

    Vehicle* _vehicle          = nullptr;
    Fact*    _placeholderFact  = nullptr;

    QMap<int, CompInfoParam*>              _compInfoParams;
    QMap<int, QMap<QString, Fact*>>        _componentFactMap;
    QMap<int, int>                         _componentParamCount;
    int                                    _expectedParamTotal = 0;
    QMap<int, QMap<int, int>>              _waitingReadParamIndexMap;
    QMap<int, QMap<QString, int>>          _waitingReadParamNameMap;
    QMap<int, QMap<QString, PendingWrite>> _waitingWriteParamNameMap;
    ParameterReadWindow                    _readWindow;
    // Components whose list stream has ended (its last index arrived): what
    // it lost is asked for. All of them once the waiting time-out fired.
    QSet<int>                              _streamEnded;
    QTimer                                 _indexReadTimer;
    QElapsedTimer                          _clock;
    // Diagnostics of caches that failed their hash check, by component.
    struct FailedCache {
        CacheMap      cache;
        QSet<QString> seen;
    };
    QMap<int, FailedCache>                 _failedCaches;
    // The list streams no more: set by the waiting time-out, cleared by a list request.
    bool                                   _indexRetryActive = false;
    // Hash checks that arrived while the metadata file was read, by component.
    QMap<int, QVariant>                    _deferredHashChecks;

    QTimer _listRequestTimer;
    QTimer _waitingParamTimeoutTimer;
    VntRateLimiter _refusedValueLimiter;
    int    _listRequestRetries = 0;
    bool   _listRequestSent    = false;   // a PARAM_REQUEST_LIST has gone out

    bool _parametersReady       = false;
    bool _missingParameters     = false;
    bool _initialLoadDone       = false;
    bool _defaultComponentGrace = false;
    bool _logReplayLink         = false;

    double _loadProgress        = 0.0;
    int    _writeBatchTotal     = 0;
    int    _readBatchTotal      = 0;
    bool   _indexPhaseActive    = false;
    bool   _writePhaseActive    = false;
    bool   _readPhaseActive     = false;

    int _prevIndexWaitCount    = 0;
    int _prevNameReadWaitCount = 0;
    int _prevWriteWaitCount    = 0;
};
