#pragma once

#include "VntTool.h"

#include <QHash>
#include <QString>

// The metadata of every mission command, built from the command JSON resources.
class MissionCommandTree : public VntTool
{
    Q_OBJECT

public:
    MissionCommandTree(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;

    // The command's raw MAVLink name from the generic command list;
    // "MAV_CMD(<number>)" for a command the list does not hold.
    QString rawName(int command) const;

private:
    QHash<int, QString> _rawNames;   // generic command list: command -> raw name
};
