#pragma once

#include <QQuickItem>
#include <QString>
#include <QStringList>

class InstrumentValueData;
class QmlObjectListModel;
class QSettings;

// A grid of instrument values: columns of cells, each cell one fact of the
// vehicle. The layout lives in the settings file, in a group named after a
// settings group base name and the vehicle class ("<base>-<class>").
//
// A grid with only a default group base name writes the default layout (the
// core plugin builds it so). A grid with a user group base name shows the
// operator's layout; its first save replaces the default group with the user
// group, and resetToDefaults() removes the user group again. Every edit outside
// a load rewrites the whole group.
class FactValueGrid : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* columns              MEMBER _columns              NOTIFY columnsChanged)
    Q_PROPERTY(int                 rowCount             MEMBER _rowCount             NOTIFY rowCountChanged)
    Q_PROPERTY(QString             userSettingsGroup    MEMBER _userSettingsGroup    NOTIFY userSettingsGroupChanged)
    Q_PROPERTY(QString             defaultSettingsGroup MEMBER _defaultSettingsGroup NOTIFY defaultSettingsGroupChanged)
    Q_PROPERTY(QStringList         iconNames            READ iconNames               CONSTANT)
    Q_PROPERTY(FontSize            fontSize             READ fontSize                WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(QStringList         fontSizeNames        READ fontSizeNames           CONSTANT)

public:
    enum FontSize {
        DefaultFontSize = 0,
        SmallFontSize,
        MediumFontSize,
        LargeFontSize,
    };
    Q_ENUM(FontSize)

    static constexpr int LayoutVersion = 1;
    // A layout read from the settings file is cut to these bounds: a damaged
    // file must not make the grid build cells without end.
    static constexpr int maxRowCount    = 20;
    static constexpr int maxColumnCount = 20;

    // For QML: loads its layout at componentComplete().
    explicit FactValueGrid(QQuickItem* parent = nullptr);
    // A grid that writes the default layout of defaultSettingsGroup; it never loads.
    explicit FactValueGrid(const QString& defaultSettingsGroup);

    QmlObjectListModel* columns() const              { return _columns; }
    int                 rowCount() const             { return _rowCount; }
    QString             userSettingsGroup() const    { return _userSettingsGroup; }
    QString             defaultSettingsGroup() const { return _defaultSettingsGroup; }
    FontSize            fontSize() const             { return _fontSize; }
    // The MAV_TYPE class of the offline-editing vehicle.
    int                 vehicleClass() const         { return _vehicleClass; }

    void setUserSettingsGroup(const QString& group);
    void setDefaultSettingsGroup(const QString& group);
    void setFontSize(FontSize fontSize);

    // The icon file names of ":/InstrumentValueIcons/", in name order ignoring case.
    static QStringList iconNames();
    static QStringList fontSizeNames();

    // Drops the operator's layout and shows the default one.
    Q_INVOKABLE void resetToDefaults();
    // A new column of max(rowCount, 1) cells; returns it.
    Q_INVOKABLE QmlObjectListModel* appendColumn();
    // Both keep at least one column and one row.
    Q_INVOKABLE void deleteLastColumn();
    Q_INVOKABLE void appendRow();
    Q_INVOKABLE void deleteLastRow();

    // The settings group of a base name for the grid's vehicle class.
    QString settingsGroupName(const QString& baseName) const;

    // QQuickItem is the QML parser-status hook: the layout loads once QML has
    // set the settings group names.
    void componentComplete() override;

signals:
    void userSettingsGroupChanged(const QString& userSettingsGroup);
    void defaultSettingsGroupChanged(const QString& defaultSettingsGroup);
    void fontSizeChanged(FactValueGrid::FontSize fontSize);
    void columnsChanged(QmlObjectListModel* columns);
    void rowCountChanged(int rowCount);

private slots:
    void _offlineVehicleTypeChanged();
    void _saveLayout();

private:
    void                 _init();
    int                  _offlineVehicleClass() const;
    void                 _loadLayout();
    void                 _readGroup(QSettings& settings);
    InstrumentValueData* _createValue(QmlObjectListModel* column);
    void                 _saveValue(QSettings& settings, InstrumentValueData* value) const;
    void                 _loadValue(QSettings& settings, InstrumentValueData* value);
    void                 _createDefaults() const;

    QString             _defaultSettingsGroup;
    QString             _userSettingsGroup;
    FontSize            _fontSize     = DefaultFontSize;
    bool                _preventSave  = false;
    QmlObjectListModel* _columns      = nullptr;
    int                 _rowCount     = 0;
    int                 _vehicleClass = 0;
};
