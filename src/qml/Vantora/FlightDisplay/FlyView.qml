import QtQuick 2.15

// The fly view.
Item {
}
