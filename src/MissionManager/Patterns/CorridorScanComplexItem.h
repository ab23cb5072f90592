#pragma once

#include "FactMetaData.h"
#include "SettingsFact.h"
#include "TransectStyleComplexItem.h"
#include "VntMapPolyline.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(CorridorScanComplexItemLog)

// The pattern that photographs a strip of given width along a path (a road,
// a pipeline, a river). The operator draws the centre line; the item flies
// passes parallel to it, each following its bends, back and forth across the
// strip, with the transect-style base's turnarounds, camera triggering,
// terrain following and mission items.
//
// The passes are spaced by the camera's side footprint; the first lies half a
// spacing inside the left edge (looking from the first vertex of the centre
// line to the last) and each next one a spacing further right. The entry
// point picks the order of the passes and their direction.
//
// The survey-area polygon of the base is the strip's outline, rebuilt from
// the centre line and the width. GUI thread only.
class CorridorScanComplexItem : public TransectStyleComplexItem
{
    Q_OBJECT
    Q_PROPERTY(VntMapPolyline* corridorPolyline READ corridorPolyline CONSTANT)
    Q_PROPERTY(Fact*           corridorWidth    READ corridorWidth    CONSTANT)

public:
    // An empty kmlFile starts with an empty centre line.
    CorridorScanComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlFile, QObject* parent = nullptr);
    ~CorridorScanComplexItem() override;

    // Next entry point: 0 as generated, 1 passes in reverse order, 2 every
    // pass reversed, 3 both; after 3 back to 0. The item stays clean.
    Q_INVOKABLE void rotateEntryPoint();

    VntMapPolyline* corridorPolyline() { return &_corridorPolyline; }
    Fact*           corridorWidth()    { return &_corridorWidthFact; }
    int             entryPoint() const { return _entryPoint; }

    // Spacing between the passes (the side footprint; below 0.5 m it counts
    // as 100000 m) and the number of passes that spacing gives the width.
    double transectSpacing() const;
    int    transectCount() const;

    static constexpr const char* settingsGroup            = "CorridorScan";
    static constexpr const char* jsonComplexItemTypeValue = "CorridorScan";
    static constexpr int         jsonVersion              = 2;

    // VisualMissionItem
    bool    specifiesCoordinate() const override;
    QString commandDescription() const override { return tr("Corridor Scan"); }
    QString commandName() const override { return tr("Corridor Scan"); }
    QString abbreviation() const override { return tr("C"); }
    void    save(QJsonArray& missionItems) override;
    QString mapVisualQML() const override { return QStringLiteral("CorridorScanMapVisual.qml"); }
    double  additionalTimeDelay() const override { return 0; }

    // ComplexMissionItem
    QString patternName() const override { return QStringLiteral("Corridor Scan"); }
    bool    load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;

    // TransectStyleComplexItem
    double  timeBetweenShots() override;

private slots:
    void _polylineDirtyChanged(bool dirty);
    void _rebuildCorridorPolygon();
    void _updateWizardMode();

protected:
    void _rebuildTransectsPhase1() override;
    void _recalcCameraShots() override;

private:
    static FactMetaData::NameToMetaDataMap_t _metaDataMap;

    VntMapPolyline _corridorPolyline;
    int            _entryPoint = 0;
    SettingsFact   _corridorWidthFact;
};
