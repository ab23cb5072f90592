#pragma once

#include "CompInfo.h"

#include <QList>

// The version metadata of a component: which metadata types it offers.
class CompInfoVersion : public CompInfo
{
    Q_OBJECT

public:
    CompInfoVersion(uint8_t compId, Vehicle* vehicle, QObject* parent);

    void setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName) override;

    QList<uint32_t> supportedTypes() const { return _supportedTypes; }
    bool supportsType(uint32_t type) const { return _supportedTypes.contains(type); }

private:
    QList<uint32_t> _supportedTypes;
};
