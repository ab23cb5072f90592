/*
 * Holds the description of one airframe: ids, name, picture paths and a direction flag. The short
 * constructor delegates to the long one, so ownership and QML registration are set up in one
 * place. Afterwards the values change either one at a time, through setters that signal only on a
 * real change, or together through copyFrame, which signals regardless.
 */
#include "MorvikAirframeType.h"

#include <QQmlEngine>

MorvikAirframeType::MorvikAirframeType(int airframeID, int motorCount, const QString& name, QObject* parent)
    : MorvikAirframeType(airframeID, motorCount, name, QString(), QString(), parent)
{
}

MorvikAirframeType::MorvikAirframeType(int airframeID, int motorCount, const QString& name, const QString& imageResource,
                                       const QString& subImageResource, QObject* parent)
    : QObject(parent)
    , _airframeID(airframeID)
    , _motorCount(motorCount)
    , _name(name)
    , _imageResource(imageResource)
    , _subImageResource(subImageResource)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // QML can name the type but not instantiate it. The registration runs again with each frame
    // constructed.
    qmlRegisterUncreatableType<MorvikAirframeType>("Vantora.MorvikAirframeType", 1, 0, "MorvikAirframeType", QStringLiteral("Reference only"));
}

void MorvikAirframeType::setName(const QString& name)
{
    // Writing the same value back, for example from a QML binding, ends here without another
    // signal.
    if (_name != name) {
        _name = name;
        emit nameChanged();
    }
}

void MorvikAirframeType::setAirframeID(int airframeID)
{
    if (_airframeID != airframeID) {
        _airframeID = airframeID;
        emit airframeIDChanged();
    }
}

void MorvikAirframeType::setImageResource(const QString& imageResource)
{
    if (_imageResource != imageResource) {
        _imageResource = imageResource;
        emit imageResourceChanged();
    }
}

void MorvikAirframeType::setSubImageResource(const QString& subImageResource)
{
    if (_subImageResource != subImageResource) {
        _subImageResource = subImageResource;
        emit subImageResourceChanged();
    }
}

void MorvikAirframeType::setReversed(bool reversed)
{
    if (_reversed != reversed) {
        _reversed = reversed;
        emit reversedChanged();
    }
}

void MorvikAirframeType::copyFrame(const MorvikAirframeType& other)
{
    // All members are stored before the first signal, so a handler of nameChanged already reads
    // the new id and pictures.
    _motorCount       = other._motorCount;
    _airframeID       = other._airframeID;
    _name             = other._name;
    _imageResource    = other._imageResource;
    _subImageResource = other._subImageResource;
    emit nameChanged();
    emit airframeIDChanged();
    emit imageResourceChanged();
    emit subImageResourceChanged();
}
