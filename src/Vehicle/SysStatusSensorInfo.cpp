/*
 * Mirrors three 32-bit masks into a map keyed by sensor bit and lists that map for display.
 * update() signals only after all bits are handled, so listeners read a finished state. Both list
 * getters walk the map through _forEachInDisplayOrder(), which keeps a name and its state at the
 * same index.
 */
#include "SysStatusSensorInfo.h"

#include "VntMAVLinkQml.h"

#include "mavlink_msg_sys_status.h"

namespace {
constexpr int sensorBitCount = 32;
}

SysStatusSensorInfo::SysStatusSensorInfo(QObject* parent)
    : QObject(parent)
{
}

void SysStatusSensorInfo::update(const mavlink_sys_status_t& sysStatus)
{
    update(sysStatus.onboard_control_sensors_present, sysStatus.onboard_control_sensors_enabled,
           sysStatus.onboard_control_sensors_health);
}

void SysStatusSensorInfo::update(uint32_t present, uint32_t enabled, uint32_t health)
{
    bool changed = false;
    for (int bit = 0; bit < sensorBitCount; bit++) {
        const uint32_t sensor = 1u << bit;
        // With present 0b101, enabled 0b001 and health 0b101, bit 0 is stored as enabled and
        // healthy, bit 2 as disabled, and bit 1 leaves the map.
        if (present & sensor) {
            const SensorState state { (enabled & sensor) != 0, (health & sensor) != 0 };
            auto it = _sensors.find(sensor);
            if (it == _sensors.end()) {
                _sensors.insert(sensor, state);
                changed = true;
            } else if (!(it.value() == state)) {
                it.value() = state;
                changed = true;
            }
        } else if (_sensors.remove(sensor)) {
            changed = true;
        }
    }
    if (changed) {
        emit sensorInfoChanged();
    }
}

SysStatusSensorInfo::Kind SysStatusSensorInfo::_kind(const SensorState& state)
{
    // Checked before health, so a disabled sensor with a clear health bit does not count as an
    // error.
    if (!state.enabled) {
        return Kind::Disabled;
    }
    return state.healthy ? Kind::Normal : Kind::Error;
}

template<class Visit>
void SysStatusSensorInfo::_forEachInDisplayOrder(Visit visit) const
{
    // One pass per kind; the map's ascending keys give the bit order within it.
    for (const Kind kind : { Kind::Error, Kind::Normal, Kind::Disabled }) {
        for (auto it = _sensors.cbegin(); it != _sensors.cend(); ++it) {
            if (_kind(it.value()) == kind) {
                visit(it.key(), kind);
            }
        }
    }
}

QStringList SysStatusSensorInfo::sensorNames() const
{
    QStringList names;
    _forEachInDisplayOrder([&names](uint32_t sensor, Kind) {
        names.append(VntMAVLink::mavSysStatusSensorToString(static_cast<int>(sensor)));
    });
    return names;
}

QStringList SysStatusSensorInfo::sensorStatus() const
{
    QStringList states;
    _forEachInDisplayOrder([&states](uint32_t, Kind kind) {
        switch (kind) {
        case Kind::Error:    states.append(tr("Error"));    break;
        case Kind::Normal:   states.append(tr("Normal"));   break;
        case Kind::Disabled: states.append(tr("Disabled")); break;
        }
    });
    return states;
}
