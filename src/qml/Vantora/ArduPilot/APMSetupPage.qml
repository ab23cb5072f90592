import QtQuick 2.15

// A setup page of ArduPilot vehicles.
Item {
}
