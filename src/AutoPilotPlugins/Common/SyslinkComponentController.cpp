/*
 * Maps the page's properties onto four vehicle parameters and keeps no copy of their values. Each
 * getter fetches its parameter afresh, and each setter writes straight to it. The constructor
 * links each parameter's valueChanged signal to a slot that emits the matching property signal, so
 * a write from the page and a change from elsewhere reach QML the same way. A parameter that
 * yields no fact reads as 0 and swallows writes.
 */
#include "SyslinkComponentController.h"

#include "Fact.h"
#include "VntLoggingCategory.h"

VNT_LOGGING_CATEGORY(SyslinkComponentControllerLog, "SyslinkComponentControllerLog")

namespace {

const QString kChannel  = QStringLiteral("SLNK_RADIO_CHAN");
const QString kRate     = QStringLiteral("SLNK_RADIO_RATE");
const QString kAddress1 = QStringLiteral("SLNK_RADIO_ADDR1");
const QString kAddress2 = QStringLiteral("SLNK_RADIO_ADDR2");

} // namespace

SyslinkComponentController::SyslinkComponentController(QObject* parent)
    : FactPanelController(parent)
    , _rates({ QStringLiteral("750Kb/s"), QStringLiteral("1Mb/s"), QStringLiteral("2Mb/s") })
{
    if (Fact* fact = _radioFact(kChannel)) {
        connect(fact, &Fact::valueChanged, this, &SyslinkComponentController::_channelChanged);
    }
    if (Fact* fact = _radioFact(kRate)) {
        connect(fact, &Fact::valueChanged, this, &SyslinkComponentController::_rateChanged);
    }
    for (const QString& name : { kAddress1, kAddress2 }) {
        if (Fact* fact = _radioFact(name)) {
            connect(fact, &Fact::valueChanged, this, &SyslinkComponentController::_addressChanged);
        }
    }
}

int SyslinkComponentController::_componentId() const
{
    return -1;  // the vehicle's default component
}

Fact* SyslinkComponentController::_radioFact(const QString& name)
{
    return getParameterFact(_componentId(), name);
}

int SyslinkComponentController::radioChannel()
{
    Fact* fact = _radioFact(kChannel);
    return fact ? static_cast<int>(fact->rawValue().toUInt()) : 0;
}

void SyslinkComponentController::setRadioChannel(int value)
{
    if (Fact* fact = _radioFact(kChannel)) {
        fact->setRawValue(value);
    }
}

QString SyslinkComponentController::radioAddress()
{
    Fact* upper = _radioFact(kAddress1);
    Fact* lower = _radioFact(kAddress2);
    // The first parameter holds the bits from 32 up, the second the low 32. Widening to quint64
    // must come before the shift, because shifting a 32-bit value by 32 is undefined. Halves 0xE7
    // and 0xE7E7E7E7 give "e7e7e7e7e7".
    const quint64 address = (quint64(upper ? upper->rawValue().toUInt() : 0u) << 32)
                          | quint64(lower ? lower->rawValue().toUInt() : 0u);
    // Leading zeros are dropped: halves 0 and 0x1F read as "1f".
    return QString::number(address, 16);
}

void SyslinkComponentController::setRadioAddress(const QString& text)
{
    bool ok = false;
    quint64 address = text.toULongLong(&ok, 16);
    if (!ok) {
        address = 0;
    }
    // The halves are separate writes sharing one slot, so a new address can notify the page twice.
    if (Fact* upper = _radioFact(kAddress1)) {
        upper->setRawValue(static_cast<quint32>(address >> 32));
    }
    if (Fact* lower = _radioFact(kAddress2)) {
        lower->setRawValue(static_cast<quint32>(address & 0xFFFFFFFFu));
    }
}

int SyslinkComponentController::radioRate()
{
    Fact* fact = _radioFact(kRate);
    return fact ? fact->rawValue().toInt() : 0;
}

void SyslinkComponentController::setRadioRate(int index)
{
    // With three rates, 0 to 2 pass and 3 is dropped.
    if (index < 0 || index >= _rates.size() || index == radioRate()) {
        return;
    }
    if (Fact* fact = _radioFact(kRate)) {
        fact->setRawValue(index);
    }
}

void SyslinkComponentController::resetDefaults()
{
    for (const QString& name : { kChannel, kRate, kAddress1, kAddress2 }) {
        // Tested first because the fact is dereferenced below without a null check.
        if (!parameterExists(_componentId(), name)) {
            continue;
        }
        Fact* fact = getParameterFact(_componentId(), name);
        if (fact->defaultValueAvailable()) {
            fact->setRawValue(fact->rawDefaultValue());
        } else {
            qCDebug(SyslinkComponentControllerLog) << "No default value for" << name;
        }
    }
}
