#pragma once

#include "Fact.h"

// Plan items are made by the ten thousand (a downloaded mission holds up to
// 65,535): their facts use metadata shared between items. A fact makes
// metadata of its own when constructed, a child nothing else refers to; once
// the shared metadata replaces it, it goes, so an item carries no unused copy.
inline void useSharedMetaData(Fact& fact, FactMetaData* shared)
{
    FactMetaData* own = fact.metaData();
    fact.setMetaData(shared, false);
    if (own && own != shared && own->parent() == &fact) {
        delete own;
    }
}
