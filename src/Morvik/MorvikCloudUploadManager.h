#pragma once

#include "VntTool.h"

// Uploads the active vehicle's telemetry to the vendor's server by UDP.
class MorvikCloudUploadManager : public VntTool
{
    Q_OBJECT

public:
    MorvikCloudUploadManager(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
