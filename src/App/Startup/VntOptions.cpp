/*
 * Puts both option objects under C++ ownership and builds the fly view options on demand.
 */
#include "VntOptions.h"

#include <QQmlEngine>

VntFlyViewOptions::VntFlyViewOptions(VntOptions* options, QObject* parent)
    : QObject(parent)
    , _options(options)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

VntOptions::VntOptions(QObject* parent)
    : QObject(parent)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

VntOptions::~VntOptions()
{
    // Made without a QObject parent, so nothing else frees it; null is harmless.
    delete _flyView;
}

VntFlyViewOptions* VntOptions::flyView()
{
    if (!_flyView) {
        _flyView = new VntFlyViewOptions(this);
    }
    return _flyView;
}
