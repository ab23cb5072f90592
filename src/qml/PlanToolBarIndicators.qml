import QtQuick 2.15

// The plan's indicators on the plan tool bar; the station shows none yet.
Item {
}
