/*
 * Reads the list of metadata types a component offers from its version JSON;
 * ComponentInformationManager asks supportsType() afterwards to decide whether the parameter
 * metadata is requested at all.
 */
#include "CompInfoVersion.h"
#include "VntLoggingCategory.h"

#include <QJsonArray>

VNT_LOGGING_CATEGORY(CompInfoVersionLog, "CompInfoVersionLog")

CompInfoVersion::CompInfoVersion(uint8_t compId, Vehicle* vehicle, QObject* parent)
    : CompInfo(TypeVersion, compId, vehicle, parent)
{
}

void CompInfoVersion::setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName)
{
    Q_UNUSED(translationJsonFileName)
    if (metadataJsonFileName.isEmpty()) {
        return;
    }

    static const QList<JsonHelper::KeyValidateInfo> keys = {
        { "version",                    QJsonValue::Double, true },
        { "supportedCompMetadataTypes", QJsonValue::Array,  true },
    };
    QJsonObject root;
    // After a failed load the list stays as it was; on a fresh object supportsType() then answers
    // false for every type.
    if (!_loadMetadataJson(metadataJsonFileName, keys, CompInfoVersionLog(), root)) {
        return;
    }
    const QJsonArray types = root.value(QStringLiteral("supportedCompMetadataTypes")).toArray();
    for (const QJsonValue& value : types) {
        _supportedTypes.append(static_cast<uint32_t>(value.toInt()));
    }
}
