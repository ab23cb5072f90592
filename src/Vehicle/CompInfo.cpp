/*
 * Holds the identity of one component's metadata and gives subclasses a common loader for its JSON
 * files. The loader checks in order that the file parses, that the keys fit and that the version
 * is 1, and stops with a warning at the first failure.
 */
#include "CompInfo.h"

#include <QJsonDocument>

CompInfo::CompInfo(Type_t type, uint8_t compId, Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _type(type)
    , _vehicle(vehicle)
    , _compId(compId)
{
}

QString CompInfo::typeToString(uint32_t type)
{
    return type == TypeVersion ? QStringLiteral("COMP_METADATA_TYPE_VERSION") : QStringLiteral("COMP_METADATA_TYPE_PARAM");
}

bool CompInfo::_loadMetadataJson(const QString& fileName, const QList<JsonHelper::KeyValidateInfo>& keys,
                                 const QLoggingCategory& category, QJsonObject& root) const
{
    QString       errorString;
    QJsonDocument doc;
    if (!JsonHelper::isJsonFileAtPath(fileName, doc, errorString)) {
        qCWarning(category) << "Metadata json file open failed: compid:" << _compId << errorString;
        return false;
    }
    // root is overwritten before the remaining checks, so after a false result it may hold
    // rejected content; callers must go by the return value.
    root = doc.object();
    if (!JsonHelper::validateKeys(root, keys, errorString)) {
        qCWarning(category) << "Metadata json validation failed: compid:" << _compId << errorString;
        return false;
    }
    const int version = root.value(QStringLiteral("version")).toInt();
    if (version != 1) {
        qCWarning(category) << "Metadata json unsupported version" << version;
        return false;
    }
    return true;
}
