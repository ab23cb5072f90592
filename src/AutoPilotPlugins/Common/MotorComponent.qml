import QtQuick 2.15

// A plain motor page shows the motor test.
APMMotorComponent { }
