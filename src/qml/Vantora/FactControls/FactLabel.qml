import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.FactSystem 1.0

// A fact's value as text, with its units.
Label {
    property Fact fact

    text: fact ? fact.valueString + (fact.units ? " " + fact.units : "") : ""
}
