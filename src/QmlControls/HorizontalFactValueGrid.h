/*
 * Adds no layout logic of its own: it forwards both constructors to FactValueGrid and offers QML
 * two settings group names.
 */
#pragma once

#include "FactValueGrid.h"

// The instrument value grid that QML instantiates, laid out row by row.
class HorizontalFactValueGrid : public FactValueGrid
{
    Q_OBJECT
    Q_PROPERTY(QString telemetryBarUserSettingsGroup    MEMBER telemetryBarUserSettingsGroup    CONSTANT)
    Q_PROPERTY(QString telemetryBarDefaultSettingsGroup MEMBER telemetryBarDefaultSettingsGroup CONSTANT)

public:
    explicit HorizontalFactValueGrid(QQuickItem* parent = nullptr) : FactValueGrid(parent) {}
    explicit HorizontalFactValueGrid(const QString& defaultSettingsGroup) : FactValueGrid(defaultSettingsGroup) {}

    // Base names only: settingsGroupName() derives the group for the vehicle class. A changed
    // string leads to another group, and layouts saved under the old name are no longer found.
    QString telemetryBarUserSettingsGroup    = QStringLiteral("TelemetryBarUserSettings");
    QString telemetryBarDefaultSettingsGroup = QStringLiteral("TelemetryBarDefaultSettings");
};
