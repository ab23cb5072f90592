#pragma once

// Makes the map shapes' and plan controllers' metadata resources
// (":/json/VntMapCircle.Facts.json", ":/json/BreachReturn.FactMetaData.json",
// ":/json/RallyPoint.FactMetaData.json") available; they live in this static
// library. Cheap after the first call.
void vntInitPlanShapesResources();
