import QtQuick 2.15
import QtTest 1.15

// The gallery of every control loads; under an X server a screenshot of it
// is kept as a test artefact.
TestCase {
    name:           "Gallery"
    when:           windowShown
    visible:        true
    width:          1600
    height:         1000

    Loader {
        id:     _loader
        source: "ControlsGallery.qml"
    }

    function test_loads() {
        compare(_loader.status, Loader.Ready)
        verify(_loader.item !== null)
        wait(200)
    }

    function test_screenshot() {
        if (!takeScreenshots) {
            skip("Screenshots are taken under xvfb-run only")   // the machine, not a peer: a skip under CI too
        }
        wait(500)
        var saved = false
        _loader.item.grabToImage(function(result) {
            saved = result.saveToFile(artefactFolder + "/ControlsGallery.png")
        })
        tryVerify(function() { return saved }, 5000)
    }
}
