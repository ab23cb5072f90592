#pragma once

#include <QAbstractListModel>

class Fact;

// The rows behind the value slider: a window of up to 201 values centred on a
// fact's cooked value (at most 100 below and 100 above, bounded by the fact's
// limits), one increment apart and rounded to the fact's decimal places.
// The window is built by resetInitialValue() and does not follow later
// changes of the fact by itself. GUI thread only.
class FactValueSliderListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(double initialValueAtPrecision READ initialValueAtPrecision NOTIFY initialValueAtPrecisionChanged)

public:
    // The fact is not owned; the model starts without rows.
    explicit FactValueSliderListModel(Fact& fact, QObject* parent = nullptr);

    enum Roles {
        ValueRole      = Qt::UserRole,       // 256 "value": the row's value
        ValueIndexRole = Qt::UserRole + 1,   // 257 "valueIndex": the row number
    };

    static constexpr int maxValuesEachSide = 100;

    // Rebuilds the window around the fact's current value; answers the row
    // that holds that value.
    Q_INVOKABLE int resetInitialValue();
    // The row's value, 0 for a row outside the window.
    Q_INVOKABLE double valueAtModelIndex(int index);
    // The row's number, 0 for a row outside the window.
    Q_INVOKABLE int valueIndexAtModelIndex(int index);

    double initialValueAtPrecision() const { return _initialValueAtPrecision; }

    int                    rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant               data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void initialValueAtPrecisionChanged();

private:
    double _valueAtPrecision(double value) const;

    Fact&  _fact;
    int    _cValues                 = 0;
    int    _firstValueIndexInWindow = 0;
    int    _cPrevValues             = 0;
    int    _cNextValues             = 0;
    double _initialValue            = 0;
    double _initialValueAtPrecision = 0;
    double _increment               = 0;
};
