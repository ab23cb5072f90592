#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>

class MissionCommandUIInfo;

// How the plan editor shows one parameter (1 to 7) of a mission command.
// Immutable once loaded; owned by the command description that loaded it.
class MissionCmdParamInfo : public QObject
{
    Q_OBJECT

    Q_PROPERTY(int          decimalPlaces READ decimalPlaces CONSTANT)
    Q_PROPERTY(double       defaultValue  READ defaultValue  CONSTANT)
    Q_PROPERTY(QStringList  enumStrings   READ enumStrings   CONSTANT)
    Q_PROPERTY(QVariantList enumValues    READ enumValues    CONSTANT)
    Q_PROPERTY(QString      label         READ label         CONSTANT)
    Q_PROPERTY(int          param         READ param         CONSTANT)
    Q_PROPERTY(QString      units         READ units         CONSTANT)
    Q_PROPERTY(bool         nanUnchanged  READ nanUnchanged  CONSTANT)

public:
    explicit MissionCmdParamInfo(QObject* parent = nullptr);
    // A copy of every value, with its own parent.
    MissionCmdParamInfo(const MissionCmdParamInfo& other, QObject* parent);

    int          decimalPlaces() const { return _decimalPlaces; }   // -1: not given
    double       defaultValue() const  { return _defaultValue; }    // may be NaN
    QStringList  enumStrings() const   { return _enumStrings; }
    QVariantList enumValues() const    { return _enumValues; }      // doubles, same order as the names
    QString      label() const         { return _label; }
    int          param() const         { return _param; }
    QString      units() const         { return _units; }
    // NaN is a legal value: the vehicle leaves the value unchanged.
    bool         nanUnchanged() const  { return _nanUnchanged; }

private:
    friend class MissionCommandUIInfo;

    int          _decimalPlaces = -1;
    double       _defaultValue  = 0;
    QStringList  _enumStrings;
    QVariantList _enumValues;
    QString      _label;
    int          _param         = 0;
    QString      _units;
    bool         _nanUnchanged  = false;
};

// The description of one mission command, read from one object of a MavCmdInfo
// list: names, category, what the command specifies and its parameters.
//
// A base-list object names the command and gets defaults for what it leaves out;
// an override object only changes what it gives and may hide parameters. The
// command tree layers overrides onto copies of base descriptions (mergeOverride),
// sharing the override's parameter descriptions.
class MissionCommandUIInfo : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString category               READ category               CONSTANT)
    Q_PROPERTY(QString description            READ description            CONSTANT)
    Q_PROPERTY(bool    friendlyEdit           READ friendlyEdit           CONSTANT)
    Q_PROPERTY(QString friendlyName           READ friendlyName           CONSTANT)
    Q_PROPERTY(QString rawName                READ rawName                CONSTANT)
    Q_PROPERTY(bool    isStandaloneCoordinate READ isStandaloneCoordinate CONSTANT)
    Q_PROPERTY(bool    specifiesCoordinate    READ specifiesCoordinate    CONSTANT)
    Q_PROPERTY(bool    specifiesAltitudeOnly  READ specifiesAltitudeOnly  CONSTANT)
    Q_PROPERTY(bool    isLandCommand          READ isLandCommand          CONSTANT)
    Q_PROPERTY(bool    isTakeoffCommand       READ isTakeoffCommand       CONSTANT)
    Q_PROPERTY(int     command                READ intCommand             CONSTANT)

public:
    explicit MissionCommandUIInfo(QObject* parent = nullptr);

    // Copies command, values and hidden parameters; parameter descriptions are
    // deep-copied as children of this info.
    const MissionCommandUIInfo& operator=(const MissionCommandUIInfo& other);

    QString category() const;        // "Advanced" when not given
    QString description() const;
    bool    friendlyEdit() const;
    QString friendlyName() const;
    QString rawName() const;
    bool    isStandaloneCoordinate() const;
    bool    specifiesCoordinate() const;
    bool    specifiesAltitudeOnly() const;
    bool    isLandCommand() const;
    bool    isTakeoffCommand() const;
    int     intCommand() const { return _command; }

    // Reads one command object. requireFullObject: a base-list object (names the
    // command, receives defaults). On failure returns false with errorString set.
    bool loadJsonInfo(const QJsonObject& jsonObject, bool requireFullObject, QString& errorString);

    // The description of parameter index (1 to 7), or null. showUI is true only
    // when a description exists and the parameter is not hidden.
    MissionCmdParamInfo* paramInfo(int index, bool& showUI) const;

    // Layers an override on this info: its values win, its hidden parameters are
    // hidden here too, and its parameter descriptions replace (and un-hide) ours.
    // The parameter descriptions are shared with other, not copied.
    void mergeOverride(const MissionCommandUIInfo* other);

    void storeInfoValue(const QString& key, const QVariant& value) { _infoMap[key] = value; }

    // message prefixed with the raw name read so far and a blank.
    QString prefixedError(const QString& message) const;

private:
    bool _infoAvailable(const QString& key) const { return _infoMap.contains(key); }
    QString _translatedInfo(const QString& key) const;
    bool _loadParamInfo(int index, const QJsonObject& paramObject, QString& errorString);

    int                             _command = 0;
    QVariantMap                     _infoMap;
    QMap<int, MissionCmdParamInfo*> _paramInfoMap;
    QList<int>                      _paramRemoveList;
};
