#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Fact;
class FactGroup;
class FactValueGrid;
class Vehicle;

// One cell of an instrument value grid: a fact of the active vehicle (or of
// the offline-editing vehicle when none is active) with its label and
// optional range rules that pick a colour, opacity or icon by the value.
//
// Range rules: n thresholds make n + 1 bands; a value belongs to the band of
// the first threshold, in list order, that is at least the value, or to the
// last band. Thresholds are compared with the value as the cell shows it (in
// the operator's display units). The list of the current range type holds one
// entry per band; a list that is too short reads as the type's default.
class InstrumentValueData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(FactValueGrid* factValueGrid   READ factValueGrid   CONSTANT)
    Q_PROPERTY(QStringList    factGroupNames  READ factGroupNames  NOTIFY factGroupNamesChanged)
    Q_PROPERTY(QStringList    factValueNames  READ factValueNames  NOTIFY factValueNamesChanged)
    Q_PROPERTY(QString        factGroupName   READ factGroupName   NOTIFY factGroupNameChanged)
    Q_PROPERTY(QString        factName        READ factName        NOTIFY factNameChanged)
    Q_PROPERTY(Fact*          fact            READ fact            NOTIFY factChanged)
    Q_PROPERTY(QString        text            READ text            WRITE setText            NOTIFY textChanged)
    Q_PROPERTY(QString        icon            READ icon            WRITE setIcon            NOTIFY iconChanged)
    Q_PROPERTY(bool           showUnits       READ showUnits       WRITE setShowUnits       NOTIFY showUnitsChanged)
    Q_PROPERTY(QStringList    rangeTypeNames  MEMBER _rangeTypeNames CONSTANT)
    Q_PROPERTY(RangeType      rangeType       READ rangeType       WRITE setRangeType       NOTIFY rangeTypeChanged)
    Q_PROPERTY(QVariantList   rangeValues     READ rangeValues     WRITE setRangeValues     NOTIFY rangeValuesChanged)
    Q_PROPERTY(QVariantList   rangeColors     READ rangeColors     WRITE setRangeColors     NOTIFY rangeColorsChanged)
    Q_PROPERTY(QVariantList   rangeIcons      READ rangeIcons      WRITE setRangeIcons      NOTIFY rangeIconsChanged)
    Q_PROPERTY(QVariantList   rangeOpacities  READ rangeOpacities  WRITE setRangeOpacities  NOTIFY rangeOpacitiesChanged)
    Q_PROPERTY(QColor         currentColor    READ currentColor    WRITE setCurrentColor    NOTIFY currentColorChanged)
    Q_PROPERTY(double         currentOpacity  READ currentOpacity  WRITE setCurrentOpacity  NOTIFY currentOpacityChanged)
    Q_PROPERTY(QString        currentIcon     READ currentIcon     WRITE setCurrentIcon     NOTIFY currentIconChanged)

public:
    enum RangeType {
        NoRangeInfo = 0,
        ColorRange,
        OpacityRange,
        IconSelectRange,
    };
    Q_ENUM(RangeType)

    InstrumentValueData(FactValueGrid* factValueGrid, QObject* parent);

    // "Vehicle" names the vehicle's own facts, any other name one of its fact
    // groups; an empty fact name takes the group's first fact. When the fact is
    // not found the cell stays unbound and keeps both names, to retry later.
    Q_INVOKABLE void setFact(const QString& factGroupName, const QString& factName);
    Q_INVOKABLE void clearFact();
    Q_INVOKABLE bool isValidColor(const QColor& color) const { return color.isValid(); }
    Q_INVOKABLE QColor invalidColor() const { return QColor(); }
    // A threshold one above the last (0.0 when there is none) and a default band entry.
    Q_INVOKABLE void addRangeValue();
    // Removes threshold index and the band above it; keeps at least one threshold.
    Q_INVOKABLE void removeRangeValue(int index);

    FactValueGrid* factValueGrid() const  { return _factValueGrid; }
    QStringList    factGroupNames() const;
    QStringList    factValueNames() const;
    QString        factGroupName() const  { return _factGroupName; }
    QString        factName() const       { return _factName; }
    Fact*          fact() const           { return _fact; }
    QString        text() const           { return _text; }
    QString        icon() const           { return _icon; }
    bool           showUnits() const      { return _showUnits; }
    RangeType      rangeType() const      { return _rangeType; }
    QVariantList   rangeValues() const    { return _rangeValues; }
    QVariantList   rangeColors() const    { return _rangeColors; }
    QVariantList   rangeIcons() const     { return _rangeIcons; }
    QVariantList   rangeOpacities() const { return _rangeOpacities; }
    QColor         currentColor() const   { return _currentColor; }
    double         currentOpacity() const { return _currentOpacity; }
    QString        currentIcon() const    { return _currentIcon; }

    // Text, icon, show units and range type store and signal only a change;
    // the range lists always store and signal.
    void setText(const QString& text);
    void setIcon(const QString& icon);
    void setShowUnits(bool showUnits);
    void setRangeType(RangeType rangeType);
    void setRangeValues(const QVariantList& rangeValues);
    void setRangeColors(const QVariantList& rangeColors);
    void setRangeIcons(const QVariantList& rangeIcons);
    void setRangeOpacities(const QVariantList& rangeOpacities);
    void setCurrentColor(const QColor& color);
    void setCurrentOpacity(double opacity);
    void setCurrentIcon(const QString& icon);

    // The band entry a new band of this type starts with.
    static QVariant defaultRangeEntry(RangeType rangeType);

signals:
    void factChanged(Fact* fact);
    void factNameChanged(const QString& factName);
    void factGroupNameChanged(const QString& factGroupName);
    void textChanged(const QString& text);
    void showUnitsChanged(bool showUnits);
    void iconChanged(const QString& icon);
    void factGroupNamesChanged();
    void factValueNamesChanged();
    void rangeTypeChanged(InstrumentValueData::RangeType rangeType);
    void rangeValuesChanged(const QVariantList& rangeValues);
    void rangeColorsChanged(const QVariantList& rangeColors);
    void rangeIconsChanged(const QVariantList& rangeIcons);
    void rangeOpacitiesChanged(const QVariantList& rangeOpacities);
    void currentColorChanged(const QColor& currentColor);
    void currentOpacityChanged(double currentOpacity);
    void currentIconChanged(const QString& currentIcon);

private slots:
    void _resetRangeInfo();
    void _updateRanges();
    void _activeVehicleChanged(Vehicle* activeVehicle);
    void _lookForMissingFact();

private:
    void          _setFactWorker();
    FactGroup*    _findGroup() const;
    int           _rangeIndex(double value) const;
    QVariantList* _currentRangeList();
    void          _emitRangeLists();

    FactValueGrid* _factValueGrid = nullptr;
    Vehicle*       _activeVehicle = nullptr;
    Fact*          _fact          = nullptr;
    QString        _factName;
    QString        _factGroupName;
    QString        _text;
    QString        _icon;
    bool           _showUnits     = true;
    RangeType      _rangeType     = NoRangeInfo;
    QVariantList   _rangeValues;
    QVariantList   _rangeColors;
    QVariantList   _rangeIcons;
    QVariantList   _rangeOpacities;
    QColor         _currentColor;
    double         _currentOpacity = 1.0;
    QString        _currentIcon;

    static const QStringList _rangeTypeNames;
};
