#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QString>

class MissionController;
class PlanMasterController;
class VisualMissionItem;

// A template a new plan starts from: the plan view shows the master
// controller's creators as buttons (name and picture) and calls createPlan
// with the map's centre when the operator picks one. createPlan replaces the
// whole plan. GUI thread only.
class PlanCreator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name          READ name          CONSTANT)
    Q_PROPERTY(QString imageResource READ imageResource CONSTANT)

public:
    PlanCreator(PlanMasterController* planMasterController, const QString& name, const QString& imageResource, QObject* parent = nullptr);

    QString name() const          { return _name; }
    QString imageResource() const { return _imageResource; }

    Q_INVOKABLE virtual void createPlan(const QGeoCoordinate& mapCenterCoord) = 0;

protected:
    PlanMasterController* _planMasterController;
    MissionController*    _missionController;

private:
    QString _name;
    QString _imageResource;
};

// The templates built around one pattern: takeoff, the pattern centred on the
// map, and the landing (or return) item of the vehicle class, with the takeoff
// selected. A pattern the station cannot make is left out.
class PatternPlanCreator : public PlanCreator
{
    Q_OBJECT

public:
    PatternPlanCreator(PlanMasterController* planMasterController, const QString& patternName,
                       const QString& imageResource, QObject* parent = nullptr);

    void createPlan(const QGeoCoordinate& mapCenterCoord) override;

protected:
    // Set-up of the freshly inserted pattern item, before the landing item.
    virtual void _patternInserted(VisualMissionItem* /*patternItem*/) {}

private:
    QString _patternName;
};
