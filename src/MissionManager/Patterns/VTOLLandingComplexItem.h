#pragma once

#include "LandingComplexItem.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(VTOLLandingComplexItemLog)

// The landing pattern of VTOL aircraft: descend in forward flight around the
// approach point (or fly to it as a waypoint), fly the straight approach at
// the approach altitude to the landing point and land vertically there with
// MAV_CMD_NAV_VTOL_LAND. By default the landing point lies one VTOL
// transition distance (a plan-view setting) beyond the tangent point.
//
// Facts start at their metadata defaults every time. GUI thread only.
class VTOLLandingComplexItem : public LandingComplexItem
{
    Q_OBJECT

public:
    VTOLLandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent = nullptr);

    // The land item this pattern writes: 85, frame 3 or 0, param1-3 exactly 0, param4 NaN.
    static bool                _isValidLandItem(const MissionItem& missionItem);
    static LandingComplexItem* _createItem(PlanMasterController* masterController, bool flyView, QObject* parent);
    // Folds a VTOL landing sequence at the end of visualItems into one item.
    static bool                scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController);

    static constexpr const char* jsonComplexItemTypeValue = "vtolLandingPattern";
    static constexpr const char* settingsGroup            = "VTOLLanding";
    static constexpr int         jsonVersion              = 1;

    // ComplexMissionItem
    QString patternName() const override { return QStringLiteral("VTOL Landing"); }
    bool    load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;

    // VisualMissionItem
    QString mapVisualQML() const override { return QStringLiteral("VTOLLandingPatternMapVisual.qml"); }

private:
    // LandingComplexItem
    // No glide slope: the approach is flown level.
    void         _calcGlideSlope() override {}
    MissionItem* _createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent) override;
    // Level flight to above the landing point, then the vertical descent.
    void         _addPatternFlightPathSegments(double entryAlt, double exitAlt) override;
    int          _jsonVersion() const override { return jsonVersion; }
    const char*  _jsonComplexItemTypeValue() const override { return jsonComplexItemTypeValue; }

    static FactMetaData::NameToMetaDataMap_t _metaDataMap;
};
