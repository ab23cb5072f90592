/*
 * Holds what the vehicle reports about one position sensor and picks its picture. setFlags tracks
 * presence and availability, and a change marks the description as outdated; describe then copies
 * a new message into the fields, chooses the picture and marks the slot as described. Until the
 * first description, the name is built from the index and the picture is the unknown one.
 */
#include "PosSensorType.h"

#include "mavlink_msg_morvikpossensor_info.h"

#include <cstring>

// The pictures are compiled into this static library.
static void initPosSensorResources()
{
    // The local static runs the registration once, however many sensors are constructed.
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function has to stay outside the
    // one below.
    static const bool initialised = [] {
        Q_INIT_RESOURCE(PosSensorImages);
        return true;
    }();
    Q_UNUSED(initialised)
}

namespace {

constexpr double degE7           = 1e-7;
constexpr uint8_t dataTypeOffset = 100;     // data types above it repeat 1..100

QString resource(const char* baseName)
{
    return QStringLiteral("qrc:/qmlimages/PosSensor/PosSensor_%1.png").arg(QLatin1String(baseName));
}

// Kinds of vertical-only data: position, velocity, both.
bool verticalOnly(uint8_t dataType)
{
    return dataType == 1 || dataType == 9 || dataType == 17;
}

} // namespace

const char* const PosSensorType::unknownImageResource = "qrc:/qmlimages/PosSensor/PosSensor_Unknown.png";

PosSensorType::PosSensorType(int index, QObject* parent)
    : QObject(parent)
    , _index(index)
    , _name(tr("Sensor %1").arg(index))
    , _imageResource(QString::fromLatin1(unknownImageResource))
{
    initPosSensorResources();
}

void PosSensorType::setFlags(bool present, bool available)
{
    // An absent sensor cannot count as available: present false with available true is treated as
    // false for both, which may then be no change at all.
    available = present && available;
    if (present == _present && available == _available) {
        return;
    }
    const bool wasDescribed = _infoGotten;
    _present    = present;
    _available  = available;
    // Cleared before the signals, so handlers already see the slot as undescribed. The name,
    // picture and readings keep their last values.
    _infoGotten = false;
    emit presentChanged();
    if (wasDescribed) {
        emit sensorInfoChanged();
    }
}

void PosSensorType::describe(const mavlink_morvikpossensor_info_t& info)
{
    // strnlen stops at the size of the field, because a name that fills it has no terminating
    // zero.
    _name      = QString::fromLatin1(info.name, static_cast<int>(strnlen(info.name, sizeof(info.name))));
    _posType   = info.posType;
    _dataType  = info.dataType;
    _dataFrame = info.dataFrame;
    _delay     = info.delay;
    _trustXY   = info.trustXY;
    _trustZ    = info.trustZ;
    _lat       = info.lat * degE7;
    _lon       = info.lon * degE7;
    _posX      = info.posX;
    _posY      = info.posY;
    _posZ      = info.posZ;
    _velX      = info.velX;
    _velY      = info.velY;
    _velZ      = info.velZ;
    _imageResource = imageResourceFor(_name, _posType, _dataType);
    _infoGotten    = true;
    emit sensorInfoChanged();
}

QString PosSensorType::imageResourceFor(const QString& name, uint8_t posType, uint8_t dataType)
{
    const QString lowerName = name.toLower();
    if (lowerName == QLatin1String("tfmini")) {
        return resource("TFMini");
    }
    if (lowerName == QLatin1String("ultrasonic")) {
        return resource("Ultrasonic");
    }
    if (lowerName == QLatin1String("lc302") || lowerName == QLatin1String("lc306")
            || lowerName == QLatin1String("gl9306") || lowerName == QLatin1String("jl32xx")) {
        return resource("OpticalFlow");
    }
    if (posType == posTypeGlobal) {
        return resource("GPS");
    }
    if (posType == posTypeRanging) {
        return resource("Ranging");
    }
    // A data type of 109 becomes 9, which is vertical-only and gives PosZ; 100 itself is not
    // shifted.
    const uint8_t kind = dataType <= dataTypeOffset ? dataType : static_cast<uint8_t>(dataType - dataTypeOffset);
    return resource(verticalOnly(kind) ? "PosZ" : "PosXY");
}
