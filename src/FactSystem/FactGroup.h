#pragma once

#include "FactMetaData.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>

class Fact;
class Vehicle;
struct mavlink_message_t;

// A named set of Facts and child groups, looked up by name from code and QML with
// one level of hierarchy ("group.fact"). Lookups lower-case the first letter of the
// name unless the group ignores camel case. Base of the vehicle's telemetry groups.
//
// With an update rate the group batches its facts' valueChanged signals: facts only
// record a change and the timer emits one signal per changed fact per period, so
// fast telemetry does not flood the QML bindings while reads always see the newest
// value.
//
// GUI thread only; the timer fires there.
class FactGroup : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QStringList factNames          READ factNames          NOTIFY factNamesChanged)
    Q_PROPERTY(QStringList factGroupNames     READ factGroupNames     NOTIFY factGroupNamesChanged)
    Q_PROPERTY(bool        telemetryAvailable READ telemetryAvailable NOTIFY telemetryAvailableChanged)

public:
    // updateRateMsecs 0: facts signal at once. metaDataJsonFile (may be empty): the
    // fact metadata file whose entries the added facts take by name.
    FactGroup(int updateRateMsecs, const QString& metaDataJsonFile, QObject* parent = nullptr);
    // No batching, no metadata file; names are looked up unchanged.
    explicit FactGroup(QObject* parent = nullptr);

    Q_INVOKABLE bool       factExists(const QString& name);
    Q_INVOKABLE Fact*      getFact(const QString& name);
    Q_INVOKABLE FactGroup* getFactGroup(const QString& name);
    // Groups with an update rate: true signals every change at once (timer stopped),
    // false batches again.
    Q_INVOKABLE void       setLiveUpdates(bool liveUpdates);

    QStringList factNames() const { return _factNames; }
    QStringList factGroupNames() const { return _nameToFactGroupMap.keys(); }
    bool        telemetryAvailable() const { return _telemetryAvailable; }
    int         updateRateMsecs() const { return _updateRateMsecs; }

    // Called by the vehicle for every MAVLink message it receives; telemetry groups
    // override it to fill their facts.
    virtual void handleMessage(Vehicle* vehicle, const mavlink_message_t& message);

signals:
    void factNamesChanged();
    void factGroupNamesChanged();
    void telemetryAvailableChanged(bool telemetryAvailable);

protected slots:
    // Emits the deferred valueChanged of every fact that changed since the last run.
    virtual void _updateAllValues();

protected:
    // Names are stored unchanged: add them with a lower-case first letter.
    void _addFact(Fact* fact, const QString& name);
    void _addFactGroup(FactGroup* factGroup, const QString& name);
    void _setTelemetryAvailable(bool telemetryAvailable);

    int                               _updateRateMsecs = 0;
    QMap<QString, Fact*>              _nameToFactMap;
    QMap<QString, FactGroup*>         _nameToFactGroupMap;
    FactMetaData::NameToMetaDataMap_t _nameToFactMetaDataMap;
    QStringList                       _factNames;

private:
    QString _lookupName(const QString& name) const;

    bool   _ignoreCamelCase    = false;
    bool   _telemetryAvailable = false;
};
