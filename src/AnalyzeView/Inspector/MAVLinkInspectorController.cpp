/*
 * Keeps the inspector's systems, their messages and the charts that plot message fields. Received
 * messages create systems and entries or update them, while the vehicle manager's signals reset,
 * remove or select systems. Charts hold pointers to fields that belong to messages, so fields
 * leave their charts before a system's messages are cleared, and charts are destroyed before
 * systems. A timer updates the message frequencies apart from the arrival of messages.
 */
#include "MAVLinkInspectorController.h"

#include "MAVLinkChartController.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntMAVLinkInspectorModel.h"
#include "VntToolbox.h"

#include <QQmlEngine>

// The string is the name a type is looked up by; QAbstractSeries is registered here without its
// QtCharts namespace.
void MAVLinkInspectorController::registerMetaTypes()
{
    qRegisterMetaType<MAVLinkChartController*>("MAVLinkChartController*");
    qRegisterMetaType<VntMAVLinkMessageField*>("VntMAVLinkMessageField*");
    qRegisterMetaType<VntMAVLinkSystem*>("VntMAVLinkSystem*");
    qRegisterMetaType<QtCharts::QAbstractSeries*>("QAbstractSeries*");
}

MAVLinkInspectorController::MAVLinkInspectorController(QObject* parent)
    : QObject(parent)
{
    VntApplication* app = vntApp();
    // Without an application or toolbox no signals are connected, but the scales, the ranges and
    // the timer are still set up.
    VntToolbox* toolbox = app ? app->toolbox() : nullptr;
    if (MultiVehicleManager* manager = toolbox ? toolbox->multiVehicleManager() : nullptr) {
        connect(manager, &MultiVehicleManager::vehicleAdded,   this, &MAVLinkInspectorController::_vehicleAdded);
        connect(manager, &MultiVehicleManager::vehicleRemoved, this, &MAVLinkInspectorController::_vehicleRemoved);
    }
    if (MAVLinkProtocol* protocol = toolbox ? toolbox->mavlinkProtocol() : nullptr) {
        connect(protocol, &MAVLinkProtocol::messageReceived, this, &MAVLinkInspectorController::_receiveMessage);
    }
    connect(&_refreshTimer, &QTimer::timeout, this, &MAVLinkInspectorController::_refreshFrequency);
    _refreshTimer.start(refreshFrequencyMsecs);
    if (MultiVehicleManager* manager = toolbox ? toolbox->multiVehicleManager() : nullptr) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &MAVLinkInspectorController::_setActiveVehicle);
    }

    // A chart stores only an index into this list, so the order matters: its starting index 0
    // means the 5 second window.
    _timeScaleSt.append(new TimeScale_st(this, tr("5 Sec"),  5 * 1000));
    _timeScaleSt.append(new TimeScale_st(this, tr("10 Sec"), 10 * 1000));
    _timeScaleSt.append(new TimeScale_st(this, tr("30 Sec"), 30 * 1000));
    _timeScaleSt.append(new TimeScale_st(this, tr("60 Sec"), 60 * 1000));
    emit timeScalesChanged();
    // Index 0 has to stay the automatic range, because MAVLinkChartController::setRangeYIndex sets
    // no fixed limits for it. Any other entry is used on both sides of zero: 100 gives -100 to
    // 100.
    _rangeSt.append(new Range_st(this, tr("Auto"),   0));
    _rangeSt.append(new Range_st(this, tr("10,000"), 10000));
    _rangeSt.append(new Range_st(this, tr("1,000"),  1000));
    _rangeSt.append(new Range_st(this, tr("100"),    100));
    _rangeSt.append(new Range_st(this, tr("10"),     10));
    _rangeSt.append(new Range_st(this, tr("1"),      1));
    _rangeSt.append(new Range_st(this, tr("0.1"),    0.1));
    _rangeSt.append(new Range_st(this, tr("0.01"),   0.01));
    _rangeSt.append(new Range_st(this, tr("0.001"),  0.001));
    _rangeSt.append(new Range_st(this, tr("0.0001"), 0.0001));
    emit rangeListChanged();
}

MAVLinkInspectorController::~MAVLinkInspectorController()
{
    // Charts first: they detach their fields; then the systems with their messages.
    qDeleteAll(_charts.objectList());
    _charts.clear();
    _activeSystem = nullptr;
    qDeleteAll(_systems.objectList());
    _systems.clear();
}

QStringList MAVLinkInspectorController::timeScales()
{
    // Built on the first call and then kept, in the order of the entries, so a label's position is
    // also the index a chart uses.
    if (_timeScales.isEmpty()) {
        for (const TimeScale_st* t : qAsConst(_timeScaleSt)) {
            _timeScales.append(t->label);
        }
    }
    return _timeScales;
}

QStringList MAVLinkInspectorController::rangeList()
{
    if (_rangeList.isEmpty()) {
        for (const Range_st* r : qAsConst(_rangeSt)) {
            _rangeList.append(r->label);
        }
    }
    return _rangeList;
}

// Same order as timeScales(). A chart looks up its window here by index: index 1 gives 10000 ms.
QList<quint32> MAVLinkInspectorController::timeScaleMsecs() const
{
    QList<quint32> spans;
    for (const TimeScale_st* t : _timeScaleSt) {
        spans.append(t->timeScale);
    }
    return spans;
}

QList<qreal> MAVLinkInspectorController::rangeValues() const
{
    QList<qreal> ranges;
    for (const Range_st* r : _rangeSt) {
        ranges.append(r->range);
    }
    return ranges;
}

VntMAVLinkSystem* MAVLinkInspectorController::findSystem(uint8_t id) const
{
    for (QObject* object : _systems.objectList()) {
        // The cast is unchecked, so nothing but VntMAVLinkSystem objects may be put into _systems.
        auto* system = static_cast<VntMAVLinkSystem*>(object);
        if (system->id() == id) {
            return system;
        }
    }
    return nullptr;
}

// Emits nothing itself; the callers emit systemsChanged once the system is in place. The name is
// built the same way in _vehicleRemoved, which finds it by its text.
VntMAVLinkSystem* MAVLinkInspectorController::_addSystem(uint8_t id)
{
    auto* system = new VntMAVLinkSystem(this, id);
    _systems.append(system);
    _systemNames.append(tr("System %1").arg(id));
    return system;
}

// Has to run before the system's messages are cleared: a field is recognised by its message still
// being in the system's list.
void MAVLinkInspectorController::_detachFields(VntMAVLinkSystem* system)
{
    for (QObject* object : _charts.objectList()) {
        auto* chart = static_cast<MAVLinkChartController*>(object);
        // A copy, because delSeries takes fields out of the chart's own list during the loop.
        const QVariantList fields = chart->chartFields();
        for (const QVariant& v : fields) {
            auto* field = v.value<VntMAVLinkMessageField*>();
            if (field && system->messages()->contains(field->message())) {
                chart->delSeries(field);
            }
        }
    }
}

// An entry is identified by system, message id and component, so the same message from two
// components gives two entries. The link is ignored: a message that comes over another link
// updates the same entry.
void MAVLinkInspectorController::_receiveMessage(LinkInterface*, mavlink_message_t message)
{
    VntMAVLinkSystem* system = findSystem(message.sysid);
    if (!system) {
        system = _addSystem(message.sysid);
        emit systemsChanged();
        // The first system heard becomes the active one when none is chosen; a later one does not
        // displace it.
        if (!_activeSystem) {
            _activeSystem = system;
            emit activeSystemChanged();
        }
    } else if (VntMAVLinkMessage* entry = system->findMessage(message.msgid, message.compid)) {
        entry->update(message);
        return;
    }
    // Reached for a new system as well as for a new message of a known one. The entry takes its
    // first sample through the constructor, so update() is not called for it.
    system->append(new VntMAVLinkMessage(this, message));
}

// The system may already exist because its messages came before this signal. The object is then
// kept, so _activeSystem stays valid, and only its messages start afresh.
void MAVLinkInspectorController::_vehicleAdded(Vehicle* vehicle)
{
    const uint8_t id = uint8_t(vehicle->id());
    if (VntMAVLinkSystem* system = findSystem(id)) {
        _detachFields(system);
        system->clearMessages();
    } else {
        _addSystem(id);
    }
    emit systemsChanged();
}

void MAVLinkInspectorController::_vehicleRemoved(Vehicle* vehicle)
{
    const uint8_t id = uint8_t(vehicle->id());
    VntMAVLinkSystem* system = findSystem(id);
    if (!system) {
        return;
    }
    // Its plotted fields leave their charts now, not when the system is deleted.
    _detachFields(system);
    system->clearMessages();
    if (_activeSystem == system) {
        // The registry names the next active vehicle after the removal.
        _activeSystem = nullptr;
        emit activeSystemChanged();
    }
    // Taken off the list before the delayed deletion, so findSystem no longer returns it and a
    // message that still arrives creates a new system.
    _systems.removeOne(system);
    system->deleteLater();
    _systemNames.removeOne(tr("System %1").arg(id));
    emit systemsChanged();
}

void MAVLinkInspectorController::_setActiveVehicle(Vehicle* vehicle)
{
    // Becomes null when the vehicle has no system yet; _receiveMessage or a later selection can
    // then fill it. Unlike setActiveSystem, this signals even when nothing changed.
    _activeSystem = vehicle ? findSystem(uint8_t(vehicle->id())) : nullptr;
    emit activeSystemChanged();
}

void MAVLinkInspectorController::setActiveSystem(int systemId)
{
    // An id without a system clears the selection. Only the low 8 bits count, so 257 would select
    // system 1.
    VntMAVLinkSystem* system = findSystem(uint8_t(systemId));
    if (system == _activeSystem) {
        return;
    }
    _activeSystem = system;
    emit activeSystemChanged();
}

// Runs on the timer and not on arrival, so messages that have stopped coming are visited too.
void MAVLinkInspectorController::_refreshFrequency()
{
    for (QObject* s : _systems.objectList()) {
        for (QObject* m : static_cast<VntMAVLinkSystem*>(s)->messages()->objectList()) {
            static_cast<VntMAVLinkMessage*>(m)->updateFrequency();
        }
    }
}

MAVLinkChartController* MAVLinkInspectorController::createChart()
{
    auto* chart = new MAVLinkChartController(this, _charts.count());
    // Gives the chart a valid time window before chartsChanged lets the view read it.
    chart->updateTimeWindow();
    // The chart is handed to QML, whose engine must not collect it; it lives until deleteChart or
    // this controller's destructor.
    QQmlEngine::setObjectOwnership(chart, QQmlEngine::CppOwnership);
    _charts.append(chart);
    emit chartsChanged();
    return chart;
}

void MAVLinkInspectorController::deleteChart(MAVLinkChartController* chart)
{
    if (!chart) {
        return;
    }
    if (_charts.contains(chart)) {
        // Off the list before it is deleted, so the list holds no dead pointer. The chart's
        // destructor then detaches the fields it still plots.
        _charts.removeOne(chart);
        delete chart;
    }
    emit chartsChanged();
}
