#pragma once

// Registers the plan items' metadata resources (":/json/...FactMetaData.json"),
// which live in a static library; safe to call any number of times.
void initPlanItemResources();
