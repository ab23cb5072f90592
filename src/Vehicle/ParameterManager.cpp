#include "ParameterManager.h"

#include <QFileInfo>
#include <QSettings>

QString ParameterManager::parameterCacheDir()
{
    const QSettings settings;
    return QFileInfo(settings.fileName()).dir().absoluteFilePath(QStringLiteral("ParamCache"));
}
