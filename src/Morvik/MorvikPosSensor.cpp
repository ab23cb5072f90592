/*
 * Holds the identity and readings of one position sensor and chooses the picture that represents
 * it. The setters all go through _store, so one signal, sensorInfoChanged, covers each field and a
 * listener has to read again whatever it shows. startingImage picks a picture from the index
 * alone, imageFor from name and types; both only return the path, and setImageResource is what
 * stores it.
 */
#include "MorvikPosSensor.h"

#include <QQmlEngine>

namespace {

const QString kImageRoot = QStringLiteral("qrc:/qmlimages/PosSensor/");

QString image(const char* file)
{
    return kImageRoot + QLatin1String(file);
}

} // namespace

MorvikPosSensor::MorvikPosSensor(int index, QObject* parent)
    : QObject(parent)
    , _index(index)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

QString MorvikPosSensor::startingImage(int index)
{
    // An index without a picture of its own gives an empty string.
    switch (index) {
    case 1:  return image("PosSensor_Ultrasonic.png");
    case 4:  return image("PosSensor_PosZ.png");
    case 6:
    case 7:  return image("PosSensor_GPS.png");
    default: return QString();
    }
}

QString MorvikPosSensor::imageFor(const QString& name, int posType, int dataType)
{
    // The order of the tests is the priority: a known name, in upper or lower case, wins over
    // posType, and posType wins over dataType. A "TFmini" with PosTypeGlobal therefore still gets
    // the TFMini picture.
    const QString lower = name.toLower();
    if (lower == QLatin1String("tfmini")) {
        return image("PosSensor_TFMini.png");
    }
    if (lower == QLatin1String("ultrasonic")) {
        return image("PosSensor_Ultrasonic.png");
    }
    if (lower == QLatin1String("lc302") || lower == QLatin1String("lc306") || lower == QLatin1String("gl9306")
        || lower == QLatin1String("jl32xx")) {
        return image("PosSensor_OpticalFlow.png");
    }
    if (posType == PosTypeGlobal) {
        return image("PosSensor_GPS.png");
    }
    if (posType == PosTypeRanging) {
        return image("PosSensor_Ranging.png");
    }
    // Types above 100 are the untrusted forms of the same data.
    const int type = dataType > 100 ? dataType - 100 : dataType;
    // Type 109 is reduced to 9 and gets the height picture, just like 9 itself. 100 is not above
    // 100, so it stays as it is and falls through to the XY picture.
    if (type == 1 || type == 9 || type == 17) {
        return image("PosSensor_PosZ.png");   // height only
    }
    return image("PosSensor_PosXY.png");
}

template<class T>
void MorvikPosSensor::_store(T& member, const T& value)
{
    // NaN never equals itself, so storing NaN over NaN signals each time.
    if (!(member == value)) {
        member = value;
        emit sensorInfoChanged();
    }
}

void MorvikPosSensor::setIndex(int value)                   { _store(_index, value); }
void MorvikPosSensor::setName(const QString& value)         { _store(_name, value); }
void MorvikPosSensor::setImageResource(const QString& value) { _store(_imageResource, value); }
void MorvikPosSensor::setAvailable(bool value)              { _store(_available, value); }
// The types and the frame are cut to one byte before the comparison: 256 is stored as 0 and -1 as
// 255, so writing 256 over a 0 signals nothing.
void MorvikPosSensor::setPosType(int value)                 { _store(_posType, int(quint8(value))); }
void MorvikPosSensor::setDataType(int value)                { _store(_dataType, int(quint8(value))); }
void MorvikPosSensor::setDataFrame(int value)               { _store(_dataFrame, int(quint8(value))); }
void MorvikPosSensor::setDelay(double value)                { _store(_delay, value); }
void MorvikPosSensor::setTrustXY(double value)              { _store(_trustXY, value); }
void MorvikPosSensor::setTrustZ(double value)               { _store(_trustZ, value); }
void MorvikPosSensor::setLat(double value)                  { _store(_lat, value); }
void MorvikPosSensor::setLon(double value)                  { _store(_lon, value); }
void MorvikPosSensor::setPosX(double value)                 { _store(_posX, value); }
void MorvikPosSensor::setPosY(double value)                 { _store(_posY, value); }
void MorvikPosSensor::setPosZ(double value)                 { _store(_posZ, value); }
void MorvikPosSensor::setVelX(double value)                 { _store(_velX, value); }
void MorvikPosSensor::setVelY(double value)                 { _store(_velY, value); }
void MorvikPosSensor::setVelZ(double value)                 { _store(_velZ, value); }
