#pragma once

#include <QQuickItem>
#include <QString>

class InstrumentValueData;
class QmlObjectListModel;
class QSettings;

// A grid of instrument values: columns of cells, each cell one fact of the
// vehicle. Every edit writes the layout to the settings file, in a group
// named after the settings group base name and the vehicle class.
class FactValueGrid : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* columns              READ columns              NOTIFY columnsChanged)
    Q_PROPERTY(int                 rowCount             READ rowCount             NOTIFY rowCountChanged)
    Q_PROPERTY(QString             userSettingsGroup    READ userSettingsGroup    WRITE setUserSettingsGroup    NOTIFY userSettingsGroupChanged)
    Q_PROPERTY(QString             defaultSettingsGroup READ defaultSettingsGroup WRITE setDefaultSettingsGroup NOTIFY defaultSettingsGroupChanged)
    Q_PROPERTY(FontSize            fontSize             READ fontSize             WRITE setFontSize             NOTIFY fontSizeChanged)
    Q_PROPERTY(int                 vehicleClass         READ vehicleClass         CONSTANT)

public:
    enum FontSize {
        DefaultFontSize = 0,
        SmallFontSize,
        MediumFontSize,
        LargeFontSize,
    };
    Q_ENUM(FontSize)

    // For QML.
    explicit FactValueGrid(QQuickItem* parent = nullptr);
    // A grid that writes the default layout of defaultSettingsGroup.
    explicit FactValueGrid(const QString& defaultSettingsGroup);

    QmlObjectListModel* columns() const              { return _columns; }
    int                 rowCount() const             { return _rowCount; }
    QString             userSettingsGroup() const    { return _userSettingsGroup; }
    QString             defaultSettingsGroup() const { return _defaultSettingsGroup; }
    FontSize            fontSize() const             { return _fontSize; }
    // The MAV_TYPE class of the offline-editing vehicle when the grid was made.
    int                 vehicleClass() const         { return _vehicleClass; }

    void setUserSettingsGroup(const QString& group);
    void setDefaultSettingsGroup(const QString& group);
    void setFontSize(FontSize fontSize);

    // A new column of max(rowCount, 1) cells; returns it.
    Q_INVOKABLE QmlObjectListModel* appendColumn();
    // One new cell at the bottom of every column.
    Q_INVOKABLE void appendRow();

    // The settings group of a base name for the grid's vehicle class.
    QString settingsGroupName(const QString& baseName) const;

signals:
    void userSettingsGroupChanged(const QString& userSettingsGroup);
    void defaultSettingsGroupChanged(const QString& defaultSettingsGroup);
    void fontSizeChanged(FontSize fontSize);
    void columnsChanged(QmlObjectListModel* columns);
    void rowCountChanged(int rowCount);

private slots:
    void _saveLayout();

private:
    void                 _init();
    InstrumentValueData* _createValue(QmlObjectListModel* column);
    void                 _saveValue(QSettings& settings, InstrumentValueData* value) const;

    QString             _defaultSettingsGroup;
    QString             _userSettingsGroup;
    FontSize            _fontSize     = DefaultFontSize;
    QmlObjectListModel* _columns      = nullptr;
    int                 _rowCount     = 0;
    int                 _vehicleClass = 0;
};
