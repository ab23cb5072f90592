/*
 * Publishes the readings of a four-ESC status message as facts. The constructor creates and
 * registers one index fact and three sets of four, and the message handler then overwrites their
 * values in place, so the Fact pointers stay the same for the life of the group.
 */
#include "VehicleEscStatusFactGroup.h"
#include "Fact.h"
#include "VehicleFactGroupSupport.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_esc_status.h"

namespace {
constexpr int escStatusUpdateRateMsecs = 1000;
}

// The metadata path is computed before the base class is constructed, so the vehicle resources are
// already loaded when the base receives it.
VehicleEscStatusFactGroup::VehicleEscStatusFactGroup(QObject* parent)
    : FactGroup(escStatusUpdateRateMsecs, vehicleFactMetaDataFile("EscStatusFactGroup.json"), parent)
    , _indexFact(new Fact(0, QStringLiteral("index"), FactMetaData::valueTypeUint8, this))
{
    _addFact(_indexFact, _indexFact->name());
    _rpmFacts     = _addFourFacts(QStringLiteral("rpm"),     QStringLiteral("rpmFirst"));
    _currentFacts = _addFourFacts(QStringLiteral("current"), QStringLiteral("currentFirst"));
    _voltageFacts = _addFourFacts(QStringLiteral("voltage"), QStringLiteral("voltageFirst"));
}

VehicleEscStatusFactGroup::FourFacts VehicleEscStatusFactGroup::_addFourFacts(const QString& prefix, const QString& metaDataName)
{
    // The metadata entries are named after the properties (rpmFirst ..) while
    // the facts are rpm1 ..; metadata is matched by fact name, so the units
    // and decimals of the entry are handed over here.
    FactMetaData* sharedMetaData = _nameToFactMetaDataMap.value(metaDataName);

    FourFacts facts {};
    for (int i = 0; i < 4; i++) {
        const QString name = QStringLiteral("%1%2").arg(prefix).arg(i + 1);
        Fact* fact = new Fact(0, name, FactMetaData::valueTypeFloat, this);
        _addFact(fact, name);
        // An entry under the fact's own name, such as "rpm1", takes precedence over the shared
        // one. If neither exists, no metadata is handed over here.
        if (sharedMetaData && !_nameToFactMetaDataMap.contains(name)) {
            fact->setMetaData(sharedMetaData, true /* setDefaultFromMetaData */);
        }
        facts[i] = fact;
    }
    return facts;
}

void VehicleEscStatusFactGroup::handleMessage(Vehicle* vehicle, const mavlink_message_t& message)
{
    Q_UNUSED(vehicle)

    if (message.msgid != MAVLINK_MSG_ID_ESC_STATUS) {
        return;
    }

    mavlink_esc_status_t escStatus;
    mavlink_msg_esc_status_decode(&message, &escStatus);

    // Messages for different ESC blocks share the same facts: one with index 4 replaces the values
    // left by one with index 0.
    _indexFact->setRawValue(uint(escStatus.index));
    for (int i = 0; i < 4; i++) {
        // The integer speed becomes a float to match the fact's type; whole numbers up to
        // 16,777,216 stay exact.
        _rpmFacts[i]->setRawValue(float(escStatus.rpm[i]));
        _currentFacts[i]->setRawValue(escStatus.current[i]);
        _voltageFacts[i]->setRawValue(escStatus.voltage[i]);
    }
}
