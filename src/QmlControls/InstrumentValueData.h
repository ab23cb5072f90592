#pragma once

#include <QObject>
#include <QString>

class Fact;
class FactGroup;
class FactValueGrid;

// One cell of an instrument value grid: a fact of the active vehicle (or of
// the offline-editing vehicle when none is active) with its label.
class InstrumentValueData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(FactValueGrid* factValueGrid READ factValueGrid CONSTANT)
    Q_PROPERTY(QString        factGroupName READ factGroupName NOTIFY factGroupNameChanged)
    Q_PROPERTY(QString        factName      READ factName      NOTIFY factNameChanged)
    Q_PROPERTY(Fact*          fact          READ fact          NOTIFY factChanged)
    Q_PROPERTY(QString        text          READ text          WRITE setText      NOTIFY textChanged)
    Q_PROPERTY(QString        icon          READ icon          WRITE setIcon      NOTIFY iconChanged)
    Q_PROPERTY(bool           showUnits     READ showUnits     WRITE setShowUnits NOTIFY showUnitsChanged)

public:
    InstrumentValueData(FactValueGrid* factValueGrid, QObject* parent);

    // "Vehicle" names the vehicle's own facts, any other name one of its fact
    // groups. When the fact is not found the cell stays unbound and keeps both names.
    Q_INVOKABLE void setFact(const QString& factGroupName, const QString& factName);

    FactValueGrid* factValueGrid() const { return _factValueGrid; }
    QString        factGroupName() const { return _factGroupName; }
    QString        factName() const      { return _factName; }
    Fact*          fact() const          { return _fact; }
    QString        text() const          { return _text; }
    QString        icon() const          { return _icon; }
    bool           showUnits() const     { return _showUnits; }

    // Each stores and signals only a change.
    void setText(const QString& text);
    void setIcon(const QString& icon);
    void setShowUnits(bool showUnits);

signals:
    void factChanged(Fact* fact);
    void factNameChanged(const QString& factName);
    void factGroupNameChanged(const QString& factGroupName);
    void textChanged(const QString& text);
    void showUnitsChanged(bool showUnits);
    void iconChanged(const QString& icon);

private:
    FactGroup* _vehicleFactGroup() const;

    FactValueGrid* _factValueGrid = nullptr;
    Fact*          _fact          = nullptr;
    QString        _factName;
    QString        _factGroupName;
    QString        _text;
    QString        _icon;
    bool           _showUnits     = true;
};
