#include "FactValueSliderListModel.h"
#include "Fact.h"

#include <cmath>

namespace {

// Rows on one side of the value: the whole steps that fit between the value and
// the limit, at most maxValuesEachSide. An unbounded or unknown distance gives
// the full side.
int stepsWithin(double distance, double increment)
{
    const double steps = distance / increment;
    if (std::isnan(steps)) {
        return FactValueSliderListModel::maxValuesEachSide;
    }
    const double truncated = std::trunc(steps);
    if (truncated >= FactValueSliderListModel::maxValuesEachSide) {
        return FactValueSliderListModel::maxValuesEachSide;
    }
    // A value outside its own limits leaves nothing on that side.
    return truncated > 0 ? static_cast<int>(truncated) : 0;
}

} // namespace

FactValueSliderListModel::FactValueSliderListModel(Fact& fact, QObject* parent)
    : QAbstractListModel(parent)
    , _fact(fact)
{
}

int FactValueSliderListModel::resetInitialValue()
{
    if (_cValues > 0) {
        beginRemoveRows(QModelIndex(), 0, _cValues - 1);
        _cValues = 0;
        endRemoveRows();
    }

    _initialValue            = _fact.cookedValue().toDouble();
    _initialValueAtPrecision = _valueAtPrecision(_initialValue);

    // A whole raw step stays whole after conversion, so the slider does not
    // offer values in between that the vehicle cannot hold.
    const double rawIncrement = _fact.rawIncrement();
    const double cookedIncrement = _fact.cookedIncrement();
    _increment = (rawIncrement == std::round(rawIncrement)) ? std::round(cookedIncrement) : cookedIncrement;
    // A sign-reversing translator (gimbal degrees) gives a negative cooked step;
    // the rows still run from the cooked minimum upwards.
    _increment = std::abs(_increment);

    if (std::isfinite(_increment) && _increment > 0) {
        _cPrevValues = stepsWithin(_initialValue - _fact.cookedMin().toDouble(), _increment);
        _cNextValues = stepsWithin(_fact.cookedMax().toDouble() - _initialValue, _increment);
    } else {
        // Without a usable step there is nothing to offer besides the value itself.
        _cPrevValues = 0;
        _cNextValues = 0;
    }
    _firstValueIndexInWindow = _cPrevValues;

    const int count = _cPrevValues + _cNextValues + 1;
    beginInsertRows(QModelIndex(), 0, count - 1);
    _cValues = count;
    endInsertRows();

    emit initialValueAtPrecisionChanged();
    return _firstValueIndexInWindow;
}

int FactValueSliderListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : _cValues;
}

QVariant FactValueSliderListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return QVariant();
    }
    const int row = index.row();
    if (row < 0 || row >= _cValues) {
        return QVariant();
    }

    if (role == ValueRole) {
        const double value = (row == _firstValueIndexInWindow)
                ? _initialValue
                : _initialValueAtPrecision + (row - _firstValueIndexInWindow) * _increment;
        return _valueAtPrecision(value);
    }
    if (role == ValueIndexRole) {
        return row;
    }
    return QVariant();
}

QHash<int, QByteArray> FactValueSliderListModel::roleNames() const
{
    return {
        { ValueRole,      QByteArrayLiteral("value") },
        { ValueIndexRole, QByteArrayLiteral("valueIndex") },
    };
}

double FactValueSliderListModel::valueAtModelIndex(int index)
{
    return data(createIndex(index, 0), ValueRole).toDouble();
}

int FactValueSliderListModel::valueIndexAtModelIndex(int index)
{
    return data(createIndex(index, 0), ValueIndexRole).toInt();
}

double FactValueSliderListModel::_valueAtPrecision(double value) const
{
    // Halves go upward (2.5 to 3, -2.5 to -2), as the slider labels expect.
    const double precision = std::pow(10.0, _fact.decimalPlaces());
    return std::floor(value * precision + 0.5) / precision;
}
