#include "VntMapEngine.h"

#include "UrlFactory.h"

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
    , _urlFactory(new UrlFactory(this))
{
}

VntMapEngine::~VntMapEngine() = default;

void VntMapEngine::init()
{
    _initialized = true;
}

bool VntMapEngine::addTask(VntMapTask* task)
{
    task->setError(QStringLiteral("Database Not Initialized"));
    task->deleteLater();
    return false;
}

void VntMapEngine::storeTile(const QString&, const QString&, const QByteArray&, const QString&, quint64)
{
}

QString VntMapEngine::tileHash(const QString& type, int x, int y, int z)
{
    return QString::asprintf("%010d%08d%08d%03d", UrlFactory::getIdFromType(type), x, y, z);
}
