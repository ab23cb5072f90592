#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The rules a camera definition file attaches to its option values. Plain
// records owned by their camera control, never by QML.

// While parameter holds value, the settings named in excluded are hidden.
class VntCameraOptionExclusion : public QObject
{
public:
    VntCameraOptionExclusion(QObject* parent, const QString& parameter_, const QString& value_, const QStringList& excluded_)
        : QObject(parent), parameter(parameter_), value(value_), excluded(excluded_)
    {
    }

    QString     parameter;
    QString     value;
    QStringList excluded;
};

// While parameter holds value and condition is true, targetParameter offers
// only the options optionNames / optionValues.
class VntCameraOptionRange : public QObject
{
public:
    VntCameraOptionRange(QObject* parent, const QString& parameter_, const QString& value_, const QString& targetParameter_,
                         const QString& condition_, const QStringList& optionNames_, const QStringList& optionTexts_)
        : QObject(parent)
        , parameter(parameter_)
        , value(value_)
        , targetParameter(targetParameter_)
        , condition(condition_)
        , optionNames(optionNames_)
        , optionTexts(optionTexts_)
    {
    }

    QString      parameter;
    QString      value;
    QString      targetParameter;
    QString      condition;
    QStringList  optionNames;
    QStringList  optionTexts;
    // optionTexts converted to the target's type; shorter when some did not convert.
    QVariantList optionValues;
};
