/*
 * Builds the terrain fact group from a JSON description in the compiled-in resources and adds its
 * two facts under their own names.
 */
#include "TerrainFactGroup.h"
#include "Fact.h"

#include <QtGlobal>

// Resource initialisation cannot sit in a namespace.
static void registerTerrainResources()
{
    Q_INIT_RESOURCE(VntTerrain);
}

namespace {

constexpr int terrainUpdateRateMsecs = 1000;

QString metaDataFile()
{
    // The static runs the registration once, on the first call, before the base class constructor
    // receives the path.
    static const bool registered = (registerTerrainResources(), true);
    Q_UNUSED(registered)
    return QStringLiteral(":/json/Vehicle/TerrainFactGroup.json");
}

} // namespace

TerrainFactGroup::TerrainFactGroup(QObject* parent)
    : FactGroup(terrainUpdateRateMsecs, metaDataFile(), parent)
    , _blocksPendingFact(new Fact(0, QStringLiteral("blocksPending"), FactMetaData::valueTypeDouble, this))
    , _blocksLoadedFact(new Fact(0, QStringLiteral("blocksLoaded"), FactMetaData::valueTypeDouble, this))
{
    _addFact(_blocksPendingFact, _blocksPendingFact->name());
    _addFact(_blocksLoadedFact,  _blocksLoadedFact->name());
}
