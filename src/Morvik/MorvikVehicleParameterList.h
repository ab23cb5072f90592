#pragma once

#include <QString>
#include <QStringList>

// The fixed, ordered list of the vendor flight controller's parameters that
// the vehicle-setting pages edit. The order is an interface: the pages read
// and write the controller's value lists by position.
namespace MorvikVehicleParameterList
{
    const QStringList& names();
    // Position of name in the list, -1 when it is not there.
    int indexOf(const QString& name);
}
