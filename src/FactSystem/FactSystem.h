#pragma once

#include "VntTool.h"

class VntApplication;
class VntToolbox;

// The tool that makes the fact types and the fact panel controller known to QML
// (module "Vantora.FactSystem") and registers the Fact* and FactGroup* meta-types.
class FactSystem : public VntTool
{
    Q_OBJECT

public:
    FactSystem(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;

    static constexpr const char* factSystemUri = "Vantora.FactSystem";
};
