/*
 * Keeps the single installed factory in a function-local static, built on first use, so
 * setFactory() does not depend on static initialisation order.
 */
#include "TransectTerrainQuery.h"

namespace {

TransectTerrainQuery::Factory& transectTerrainQueryFactory()
{
    static TransectTerrainQuery::Factory factory;
    return factory;
}

} // namespace

void TransectTerrainQuery::setFactory(Factory factory)
{
    transectTerrainQueryFactory() = std::move(factory);
}

TransectTerrainQuery* TransectTerrainQuery::create()
{
    const Factory& factory = transectTerrainQueryFactory();
    return factory ? factory() : nullptr;
}
