#pragma once

#include "KMLExportDocument.h"

#include <QList>

class MissionItem;
class Vehicle;

// The KML document of a plan: the base document's skeleton, a line style for
// the mission's flight path and a polygon style that pattern items use for
// their areas, then the mission's items as placemarks in a folder and its
// flight path as one line string.
//
// Altitudes are written absolute: relative items are raised by the home
// altitude (the first item of the list is the planned home position). Items
// whose position is not set yet get neither a placemark nor a path point.
class KMLPlanExportDocument : public KMLExportDocument
{
public:
    KMLPlanExportDocument();

    static constexpr const char* missionLineStyleName  = "MissionLineStyle";
    static constexpr const char* surveyPolygonStyleName = "SurveyPolygonStyle";

    // Appends the item folder and the flight path; nothing for an empty list.
    // vehicle selects the command descriptions and the vehicle class.
    void addMission(Vehicle* vehicle, QList<MissionItem*> missionItems);

private:
    void _addStyles();
    void _addFlightPath(QDomElement& placemark, const QList<QGeoCoordinate>& coordinates);
    QDomElement _itemPlacemark(const MissionItem& item, const QString& friendlyName,
                               const QGeoCoordinate& position, double homeAltitude);
};
