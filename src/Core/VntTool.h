#pragma once

#include <QObject>

class VntApplication;
class VntToolbox;

// A long-lived service of the station. The toolbox constructs every tool with
// (application, toolbox) and later calls setToolbox() on each, in its hand-over
// order. Constructors do local work only; anything that needs another tool
// belongs in setToolbox().
class VntTool : public QObject
{
    Q_OBJECT

public:
    VntTool(VntApplication* app, VntToolbox* toolbox);

    virtual void setToolbox(VntToolbox* toolbox);

protected:
    VntApplication* _app     = nullptr;
    VntToolbox*     _toolbox = nullptr;
};
