#include "VntMapEngine.h"

namespace {
VntMapEngine* s_mapEngine = nullptr;
}

VntMapEngine* getVntMapEngine()
{
    if (!s_mapEngine) {
        s_mapEngine = new VntMapEngine();
    }
    return s_mapEngine;
}

void destroyVntMapEngine()
{
    delete s_mapEngine;
    s_mapEngine = nullptr;
}

VntMapEngine::VntMapEngine(QObject* parent)
    : QObject(parent)
{
}

VntMapEngine::~VntMapEngine() = default;

void VntMapEngine::init()
{
    _initialized = true;
}
