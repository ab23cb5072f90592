#pragma once

#include "VntTool.h"

#include <QGeoCoordinate>

// Stands where an airspace-information provider would sit. The station has
// none: it names no provider, shows no airspace and ignores region updates.
// Every data property is the same placeholder object.
class AirspaceManager : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(QString  providerName    READ providerName    CONSTANT)
    Q_PROPERTY(QObject* weatherInfo     READ placeholder     CONSTANT)
    Q_PROPERTY(QObject* advisories      READ placeholder     CONSTANT)
    Q_PROPERTY(QObject* ruleSets        READ placeholder     CONSTANT)
    Q_PROPERTY(QObject* airspaces       READ placeholder     CONSTANT)
    Q_PROPERTY(QObject* flightPlan      READ placeholder     CONSTANT)
    Q_PROPERTY(bool     airspaceVisible READ airspaceVisible CONSTANT)

public:
    AirspaceManager(VntApplication* app, VntToolbox* toolbox);
    ~AirspaceManager() override;

    virtual QString providerName() const { return QStringLiteral("None"); }
    virtual bool    airspaceVisible() const { return false; }

    QObject* placeholder() const { return _placeholder; }

    Q_INVOKABLE void setROI(const QGeoCoordinate& pointNW, const QGeoCoordinate& pointSE, bool planView, bool reset);
    Q_INVOKABLE void setROI(const QGeoCoordinate& pointNW, const QGeoCoordinate& pointSE, bool planView);

signals:
    void airspaceVisibleChanged();

private:
    QObject* _placeholder = nullptr;
};
