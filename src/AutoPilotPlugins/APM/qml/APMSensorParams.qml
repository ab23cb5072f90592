import QtQuick 2.15

import Vantora.FactSystem 1.0

// The compass parameters of an ArduPilot vehicle's default component turned
// into per-compass values and arrays (index 0..2), for the sensors page and
// its summary. A parameter the vehicle lacks is replaced by an empty fact.
Item {
    property var factPanelController

    Fact { id: _noFact }

    function _exists(name) { return factPanelController ? factPanelController.parameterExists(-1, name) : false }
    function _fact(name)   { return _exists(name) ? factPanelController.getParameterFact(-1, name) : _noFact }

    property bool compassPrimaryFactAvailable: _exists("COMPASS_PRIMARY")
    property var  compassPrimaryFact:          compassPrimaryFactAvailable ? _fact("COMPASS_PRIMARY") : _noFact
    property bool compass1Primary:             compassPrimaryFactAvailable && compassPrimaryFact.rawValue == 0
    property bool compass2Primary:             compassPrimaryFactAvailable && compassPrimaryFact.rawValue == 1
    property bool compass3Primary:             compassPrimaryFactAvailable && compassPrimaryFact.rawValue == 2
    property var  rgCompassPrimary:            [ compass1Primary, compass2Primary, compass3Primary ]

    property var compass1Id:  _fact("COMPASS_DEV_ID")
    property var compass2Id:  _fact("COMPASS_DEV_ID2")
    property var compass3Id:  _fact("COMPASS_DEV_ID3")
    property var rgCompassId: [ compass1Id, compass2Id, compass3Id ]

    property bool compassPrioFactsAvailable: _exists("COMPASS_PRIO1_ID")
    property var  compassPrio1Fact:          compassPrioFactsAvailable ? _fact("COMPASS_PRIO1_ID") : _noFact
    property var  compassPrio2Fact:          compassPrioFactsAvailable ? _fact("COMPASS_PRIO2_ID") : _noFact
    property var  compassPrio3Fact:          compassPrioFactsAvailable ? _fact("COMPASS_PRIO3_ID") : _noFact
    property var  rgCompassPrio:             [ compassPrio1Fact, compassPrio2Fact, compassPrio3Fact ]

    property bool compass1Available:  compass1Id.value > 0
    property bool compass2Available:  compass2Id.value > 0
    property bool compass3Available:  compass3Id.value > 0
    property var  rgCompassAvailable: [ compass1Available, compass2Available, compass3Available ]

    property bool compass1RotParamAvailable:  _exists("COMPASS_ORIENT")
    property bool compass2RotParamAvailable:  _exists("COMPASS_ORIENT2")
    property bool compass3RotParamAvailable:  _exists("COMPASS_ORIENT3")
    property var  rgCompassRotParamAvailable: [ compass1RotParamAvailable, compass2RotParamAvailable, compass3RotParamAvailable ]
    property var  compass1RotFact:            compass1RotParamAvailable ? _fact("COMPASS_ORIENT") : _noFact
    property var  compass2RotFact:            compass2RotParamAvailable ? _fact("COMPASS_ORIENT2") : _noFact
    property var  compass3RotFact:            compass3RotParamAvailable ? _fact("COMPASS_ORIENT3") : _noFact
    property var  rgCompassRotFact:           [ compass1RotFact, compass2RotFact, compass3RotFact ]

    property bool compass1UseParamAvailable:  _exists("COMPASS_USE")
    property bool compass2UseParamAvailable:  _exists("COMPASS_USE2")
    property bool compass3UseParamAvailable:  _exists("COMPASS_USE3")
    property var  rgCompassUseParamAvailable: [ compass1UseParamAvailable, compass2UseParamAvailable, compass3UseParamAvailable ]
    property var  compass1UseFact:            compass1UseParamAvailable ? _fact("COMPASS_USE") : _noFact
    property var  compass2UseFact:            compass2UseParamAvailable ? _fact("COMPASS_USE2") : _noFact
    property var  compass3UseFact:            compass3UseParamAvailable ? _fact("COMPASS_USE3") : _noFact
    property var  rgCompassUseFact:           [ compass1UseFact, compass2UseFact, compass3UseFact ]
    property bool compass1Use:                compass1UseParamAvailable ? compass1UseFact.value : true
    property bool compass2Use:                compass2UseParamAvailable ? compass2UseFact.value : true
    property bool compass3Use:                compass3UseParamAvailable ? compass3UseFact.value : true

    property bool compass1ExternalParamAvailable:  _exists("COMPASS_EXTERNAL")
    property bool compass2ExternalParamAvailable:  _exists("COMPASS_EXTERN2")
    property bool compass3ExternalParamAvailable:  _exists("COMPASS_EXTERN3")
    property var  rgCompassExternalParamAvailable: [ compass1ExternalParamAvailable, compass2ExternalParamAvailable, compass3ExternalParamAvailable ]
    property var  compass1ExternalFact:            compass1ExternalParamAvailable ? _fact("COMPASS_EXTERNAL") : _noFact
    property var  compass2ExternalFact:            compass2ExternalParamAvailable ? _fact("COMPASS_EXTERN2") : _noFact
    property var  compass3ExternalFact:            compass3ExternalParamAvailable ? _fact("COMPASS_EXTERN3") : _noFact
    property bool compass1External:                !!compass1ExternalFact.rawValue
    property bool compass2External:                !!compass2ExternalFact.rawValue
    property bool compass3External:                !!compass3ExternalFact.rawValue
    property var  rgCompassExternal:               [ compass1External, compass2External, compass3External ]

    property var compass1OfsXFact: _fact("COMPASS_OFS_X")
    property var compass1OfsYFact: _fact("COMPASS_OFS_Y")
    property var compass1OfsZFact: _fact("COMPASS_OFS_Z")
    property var compass2OfsXFact: _fact("COMPASS_OFS2_X")
    property var compass2OfsYFact: _fact("COMPASS_OFS2_Y")
    property var compass2OfsZFact: _fact("COMPASS_OFS2_Z")
    property var compass3OfsXFact: _fact("COMPASS_OFS3_X")
    property var compass3OfsYFact: _fact("COMPASS_OFS3_Y")
    property var compass3OfsZFact: _fact("COMPASS_OFS3_Z")

    property bool compass1Calibrated:  compass1Available && compass1OfsXFact.value != 0 && compass1OfsYFact.value != 0 && compass1OfsZFact.value != 0
    property bool compass2Calibrated:  compass2Available && compass2OfsXFact.value != 0 && compass2OfsYFact.value != 0 && compass2OfsZFact.value != 0
    property bool compass3Calibrated:  compass3Available && compass3OfsXFact.value != 0 && compass3OfsYFact.value != 0 && compass3OfsZFact.value != 0
    property var  rgCompassCalibrated: [ compass1Calibrated, compass2Calibrated, compass3Calibrated ]

    property var declinationFact: _fact("COMPASS_DEC")
}
