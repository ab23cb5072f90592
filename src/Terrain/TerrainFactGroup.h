#pragma once

#include "FactGroup.h"

class Fact;

// The vehicle's terrain-data state ("terrain"): how many terrain blocks the
// vehicle still waits for and how many it holds.
class TerrainFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* blocksPending READ blocksPending CONSTANT)
    Q_PROPERTY(Fact* blocksLoaded  READ blocksLoaded  CONSTANT)

public:
    explicit TerrainFactGroup(QObject* parent = nullptr);

    Fact* blocksPending() const { return _blocksPendingFact; }
    Fact* blocksLoaded() const  { return _blocksLoadedFact; }

private:
    Fact* _blocksPendingFact;
    Fact* _blocksLoadedFact;
};
