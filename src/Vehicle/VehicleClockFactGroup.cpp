/*
 * Puts the station's local time and short date into two string facts, which read as not available
 * until the first update; FactGroupClock then drives the updates at the period set here.
 */
#include "VehicleClockFactGroup.h"
#include "Fact.h"
#include "FactGroupClock.h"
#include "VehicleFactGroupSupport.h"

#include <QDateTime>
#include <QLocale>

namespace {
constexpr int clockUpdateRateMsecs = 1000;
}

VehicleClockFactGroup::VehicleClockFactGroup(QObject* parent)
    : FactGroup(clockUpdateRateMsecs, vehicleFactMetaDataFile("ClockFact.json"), parent)
    , _currentTimeFact (new Fact(0, QStringLiteral("currentTime"), FactMetaData::valueTypeString, this))
    , _currentDateFact (new Fact(0, QStringLiteral("currentDate"), FactMetaData::valueTypeString, this))
{
    for (Fact* fact : { _currentTimeFact, _currentDateFact }) {
        _addFact(fact, fact->name());
        fact->setRawValue(notAvailable());
    }
    // Its values come from the station's clock, not from messages: it runs
    // every period whether or not anything changed.
    FactGroupClock::instance()->setPeriodic(this, clockUpdateRateMsecs, true);
}

void VehicleClockFactGroup::_updateAllValues()
{
    // One reading feeds both facts, so the time and the date cannot come from different sides of
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    _currentTimeFact->setRawValue(now.time().toString(Qt::TextDate));
    _currentDateFact->setRawValue(now.date().toString(QLocale::system().dateFormat(QLocale::ShortFormat)));
    // No message exists that could mark this group as available, so the update itself does it.
    _setTelemetryAvailable(true);

    FactGroup::_updateAllValues();
}
