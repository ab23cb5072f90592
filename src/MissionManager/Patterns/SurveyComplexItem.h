#pragma once

#include "TransectStyleComplexItem.h"

#include <QHash>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QVector>

// The survey pattern: covers a polygonal area with parallel straight flight
// lines (transects) flown back and forth while the camera takes pictures. The
// grid angle sets the direction of the lines, the camera calculator their
// spacing and the trigger distance along them. Options fly every other line
// first and the skipped ones on the way back, split a concave area into convex
// pieces covered one after another, and fly the pattern a second time at 90
// degrees (refly). The entry location picks the corner the vehicle enters at.
//
// Geometry runs in a local plane about the polygon's first vertex: x east,
// y north, metres.
//
// Plan-file object: "complexItemType" "survey", written as version 5; versions
// 4 and 5 read with their mission items, 2 and 3 (the older layout with
// "grid" and "camera" objects) read and rebuilt. Presets live under the
// settings group "Survey".
//
// GUI thread only.
class SurveyComplexItem : public TransectStyleComplexItem
{
    Q_OBJECT
    Q_PROPERTY(Fact* gridAngle             READ gridAngle             CONSTANT)
    Q_PROPERTY(Fact* flyAlternateTransects READ flyAlternateTransects CONSTANT)
    Q_PROPERTY(Fact* splitConcavePolygons  READ splitConcavePolygons  CONSTANT)

public:
    // kmlOrShpFile: a file the area polygon is read from; empty for none.
    SurveyComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlOrShpFile, QObject* parent = nullptr);
    ~SurveyComplexItem() override;

    // The next of the four entry locations (0, 1, 2, 3, then 0 again).
    Q_INVOKABLE void rotateEntryPoint();

    Fact* gridAngle()             { return _gridAngleFact; }
    Fact* flyAlternateTransects() { return _flyAlternateTransectsFact; }
    Fact* splitConcavePolygons()  { return _splitConcavePolygonsFact; }
    int   entryLocation() const   { return _entryLocation; }

    static const QString& name();
    static constexpr const char* settingsGroup       = "Survey";
    static constexpr const char* jsonComplexItemTypeValue = "survey";
    static constexpr const char* gridAngleName             = "GridAngle";
    static constexpr const char* flyAlternateTransectsName = "FlyAlternateTransects";
    static constexpr const char* splitConcavePolygonsName  = "SplitConcavePolygons";
    static constexpr int         jsonVersion               = 5;

    // VisualMissionItem
    bool              specifiesCoordinate() const override { return true; }
    QString           commandDescription() const override { return tr("Survey"); }
    QString           commandName() const override { return tr("Survey"); }
    QString           abbreviation() const override { return tr("S"); }
    void              save(QJsonArray& missionItems) override;
    QString           mapVisualQML() const override { return QStringLiteral("SurveyMapVisual.qml"); }
    double            additionalTimeDelay() const override;

    // ComplexMissionItem
    QString patternName() const override { return name(); }
    bool    load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;
    void    loadPresetWorker(const QString& name) override;
    void    savePresetWorker(const QString& name) override;

    // TransectStyleComplexItem
    double timeBetweenShots() override;

    // Plane geometry of the transect generation, open for checks of its own.
    using IndexList = QVector<int>;
    // How the convex split searches. All three give the same pieces in the
    // same order; they differ only in time. Plain tries every diagonal and
    // recurses on both halves each time; Memoised keeps the result of every
    // sub-polygon (keyed by its ordered vertex indexes) for the rest of the
    // search; Pruned also skips the diagonals that provably cannot give fewer
    // pieces than the best found so far.
    enum class SplitSearch { Plain, Memoised, Pruned };
    // Convex pieces of a polygon (open ring, any winding the map polygon has
    // made clockwise), as lists of vertex indexes: the fewest pieces the
    // search over diagonals from reflex corners finds, the first such split
    // in the order the diagonals are tried.
    //
    // The pruned search stops after splitTryBudget diagonals tried (a count,
    // not a clock, so the result never depends on the machine; a few
    // milliseconds of work, so dragging a vertex never stalls the window):
    // a comb with a dozen reflex corners needs some 150; past the budget, the
    // best split found so far is used (the whole polygon when none was), and
    // the log says so. The other searches are not bounded.
    static constexpr int splitTryBudget = 2000;
    struct SplitStats {
        int  tries    = 0;      // diagonals tried
        bool cutShort = false;  // the budget ran out before the search ended
    };
    static QList<IndexList> splitIntoConvexPolygons(const QList<QPointF>& vertices, SplitSearch search = SplitSearch::Pruned,
                                                    SplitStats* stats = nullptr, int tryBudget = splitTryBudget);
    static bool isReflexVertex(const QList<QPointF>& vertices, const IndexList& polygon, int position);
    static bool vertexCanSeeOther(const QList<QPointF>& vertices, const IndexList& polygon, int positionA, int positionB);
    // Clips each line by the closed polygon to the segment between its two
    // outermost crossings; lines crossing fewer than twice give nothing.
    static void intersectLinesWithPolygon(const QList<QLineF>& lines, const QPolygonF& polygon, QList<QLineF>& resultLines);
    static void alignLineDirections(const QList<QLineF>& lines, QList<QLineF>& resultLines);

signals:
    // Connected to dirtying and rebuilding; the item never emits it itself.
    void refly90DegreesChanged(bool refly90Degrees);

private slots:
    void _updateWizardMode();

protected:
    void    _rebuildTransectsPhase1() override;
    void    _recalcCameraShots() override;
    QString _presetSettingsGroup() const override { return QString::fromLatin1(settingsGroup); }

private:
    using CoordList = QList<QGeoCoordinate>;

    QJsonObject _saveToJson();
    bool _loadCurrentFormat(const QJsonObject& complexObject, int sequenceNumber, QString& errorString, int version, bool forPresets);
    bool _loadLegacyFormat(const QJsonObject& complexObject, int sequenceNumber, QString& errorString);

    // Common start of both workers; false when there is nothing to cover.
    bool _startPhase1(QList<QPointF>& planePoints, QGeoCoordinate& tangentOrigin);
    void _rebuildTransectsPhase1WorkerSinglePolygon(bool refly);
    void _rebuildTransectsPhase1WorkerSplitPolygons(bool refly);
    void _rebuildTransectsFromPolygon(bool refly, const QPolygonF& polygon, const QGeoCoordinate& tangentOrigin,
                                      const QPointF* transitionPoint);
    // Parallel lines over the polygon's bounding rectangle, clipped; the single
    // centre line when fewer than two lines cross.
    QList<QLineF> _clippedLines(bool refly, const QPolygonF& polygon);
    // Entry location, refly start, alternate order, lawnmower, then the points.
    void _finishTransects(bool refly, QList<CoordList>& transects);
    void _adjustTransectsToEntryPointLocation(QList<CoordList>& transects) const;
    static void _reverseTransectOrder(QList<CoordList>& transects);
    static void _reverseTransectPoints(QList<CoordList>& transects);
    static void _orderTransectsFromNearestEnd(const QGeoCoordinate& from, QList<CoordList>& transects);

    FactMetaData::NameToMetaDataMap_t _surveyMetaDataMap;
    SettingsFact* _gridAngleFact             = nullptr;
    SettingsFact* _flyAlternateTransectsFact = nullptr;
    SettingsFact* _splitConcavePolygonsFact  = nullptr;
    int           _entryLocation             = 0;
};
