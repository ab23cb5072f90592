#include "FlightPathTerrainQuery.h"

namespace {
FlightPathTerrainQuery::Factory& installedFactory()
{
    static FlightPathTerrainQuery::Factory factory;
    return factory;
}
}

void FlightPathTerrainQuery::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

FlightPathTerrainQuery* FlightPathTerrainQuery::create()
{
    const Factory& factory = installedFactory();
    return factory ? factory() : nullptr;
}
