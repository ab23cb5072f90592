/*
 * Keeps the one factory that makes terrain queries and counts the queries that exist.
 */
#include "FlightPathTerrainQuery.h"

namespace {
FlightPathTerrainQuery::Factory& installedFactory()
{
    // A local static is built on first use, so setFactory() works even when called during another
    // file's static initialisation.
    static FlightPathTerrainQuery::Factory factory;
    return factory;
}

int queriesAlive = 0;   // GUI thread only, like the queries
}

FlightPathTerrainQuery::FlightPathTerrainQuery(QObject* parent)
    : QObject(parent)
{
    queriesAlive++;
}

FlightPathTerrainQuery::~FlightPathTerrainQuery()
{
    queriesAlive--;
}

int FlightPathTerrainQuery::liveCount()
{
    return queriesAlive;
}

void FlightPathTerrainQuery::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

FlightPathTerrainQuery* FlightPathTerrainQuery::create()
{
    const Factory& factory = installedFactory();
    // Calling an empty std::function throws, so it is tested first.
    return factory ? factory() : nullptr;
}
