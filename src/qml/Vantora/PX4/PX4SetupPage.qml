import QtQuick 2.15

// A setup page of PX4-type vehicles.
Item {
}
