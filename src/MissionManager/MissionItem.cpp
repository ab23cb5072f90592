/*
 * Builds an item from plain values and turns its position parameters into a QGeoCoordinate.
 */
#include "MissionItem.h"

#include <cmath>

MissionItem::MissionItem(int sequenceNumber, int command, int frame,
                         double param1, double param2, double param3, double param4,
                         double param5, double param6, double param7,
                         bool autoContinue, bool isCurrentItem, QObject* parent)
    : QObject(parent)
    , _sequenceNumber(sequenceNumber)
    , _command(command)
    , _frame(frame)
    , _autoContinue(autoContinue)
    , _isCurrentItem(isCurrentItem)
    , _params { param1, param2, param3, param4, param5, param6, param7 }
{
}

QGeoCoordinate MissionItem::coordinate() const
{
    if (!std::isfinite(param5()) || !std::isfinite(param6())) {
        return QGeoCoordinate();
    }
    // Altitude is not tested: with param7 NaN the result can still be a valid two-dimensional
    // position, so code that needs a height must check it.
    return QGeoCoordinate(param5(), param6(), param7());
}
