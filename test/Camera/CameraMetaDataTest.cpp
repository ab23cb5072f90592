/*
 * Checks the built-in camera catalogue and the property behaviour of CameraMetaData with Qt Test.
 * One data-driven test compares chosen catalogue entries field by field, and another walks the
 * whole list for properties that single rows cannot show. The remaining tests build a camera
 * through the public constructor and look at its flags and change signals. Each test creates its
 * own objects, so none depends on the order in which they run.
 */
#include "CameraMetaData.h"

#include <QObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Qt Test finds the tests through the meta-object: it runs each private slot, treating one ending
// in _data as the row source for the slot of the same name.
class CameraMetaDataTest : public QObject
{
    Q_OBJECT

private slots:
    void builtInCatalogue_data();
    void builtInCatalogue();
    void builtInCatalogueShape();
    void userCameraIsCustomizedAndTurnable();
    void writeSignalsOnlyOnChange();
};

// Runs before builtInCatalogue, which is then called once per row. Values are streamed in the
// order of the addColumn calls, and each QFETCH must repeat a column's name and type.
void CameraMetaDataTest::builtInCatalogue_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("canonicalName");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("model");
    QTest::addColumn<double>("sensorWidth");
    QTest::addColumn<double>("sensorHeight");
    QTest::addColumn<double>("imageWidth");
    QTest::addColumn<double>("imageHeight");
    QTest::addColumn<double>("focalLength");
    QTest::addColumn<bool>("fixedOrientation");
    QTest::addColumn<double>("minTriggerInterval");
    // A flag is enough, because the deprecated name is expected to be either the canonical name or
    // empty.
    QTest::addColumn<bool>("hasDeprecatedName");

    // The first value is the position in the returned list, so inserting or reordering cameras
    // shifts the indexes of the rows behind the change.
    QTest::newRow("first")            << 0  << "Canon S100 PowerShot" << "Canon" << "S100 PowerShot" << 7.6 << 5.7 << 4000.0 << 3000.0 << 5.2 << false << 0.0 << true;
    QTest::newRow("Sequioa spelling") << 6  << "Parrot Sequioa Monochrome" << "Parrot" << "Sequioa Monochrome" << 4.8 << 3.6 << 1280.0 << 960.0 << 4.0 << false << 0.8 << true;
    QTest::newRow("no deprecated")    << 12 << "Sony a6000 35mm" << "Sony" << "a6000 35mm" << 23.5 << 15.6 << 6000.0 << 4000.0 << 35.0 << false << 2.0 << false;
    QTest::newRow("fixed a7R II")     << 15 << "Sony a7R II Zeiss 21mm f/2.8" << "Sony" << "a7R II Zeiss 21mm f/2.8" << 35.814 << 23.876 << 7952.0 << 5304.0 << 21.0 << true << 2.0 << true;
    QTest::newRow("a7r IV")           << 18 << "Sony a7r IV 35mm" << "Sony" << "a7r IV 35mm" << 35.7 << 23.8 << 9504.0 << 6336.0 << 35.0 << false << 2.0 << false;
    QTest::newRow("QX30U")            << 19 << "Sony DSC-QX30U @ 4.3mm f/3.5" << "Sony" << "DSC-QX30U @ 4.3mm f/3.5" << 7.82 << 5.865 << 5184.0 << 3888.0 << 4.3 << false << 2.0 << true;
    QTest::newRow("Yuneec E90")       << 28 << "Yuneec E90" << "Yuneec" << "E90" << 13.3056 << 8.656 << 5472.0 << 3648.0 << 8.29 << true << 1.3 << true;
    QTest::newRow("last")             << 29 << "Flir Duo R" << "Flir" << "Duo R" << 160.0 << 120.0 << 1920.0 << 1080.0 << 1.9 << false << 0.0 << true;
}

void CameraMetaDataTest::builtInCatalogue()
{
    QFETCH(int, index);
    QFETCH(QString, canonicalName);
    QFETCH(QString, brand);
    QFETCH(QString, model);
    QFETCH(double, sensorWidth);
    QFETCH(double, sensorHeight);
    QFETCH(double, imageWidth);
    QFETCH(double, imageHeight);
    QFETCH(double, focalLength);
    QFETCH(bool, fixedOrientation);
    QFETCH(double, minTriggerInterval);
    QFETCH(bool, hasDeprecatedName);

    // Parent of the cameras, so leaving the function deletes them, even when a check fails early.
    QObject owner;
    const QList<CameraMetaData*> cameras = CameraMetaData::builtInCameras(&owner);
    // A failed QCOMPARE returns from the function, so a shorter list never reaches at(index),
    // whose highest row value is 29.
    QCOMPARE(cameras.count(), 30);
    const CameraMetaData* camera = cameras.at(index);

    QCOMPARE(camera->parent(), &owner);
    QCOMPARE(camera->canonicalName(), canonicalName);
    QCOMPARE(camera->brand(), brand);
    QCOMPARE(camera->model(), model);
    QCOMPARE(camera->sensorWidth(), sensorWidth);
    QCOMPARE(camera->sensorHeight(), sensorHeight);
    QCOMPARE(camera->imageWidth(), imageWidth);
    QCOMPARE(camera->imageHeight(), imageHeight);
    QCOMPARE(camera->focalLength(), focalLength);
    QVERIFY(camera->landscape());
    QCOMPARE(camera->fixedOrientation(), fixedOrientation);
    // Doubles are compared with a relative tolerance, which shrinks to nothing at zero: a row
    // expecting 0.0 accepts only zero.
    QCOMPARE(camera->minTriggerInterval(), minTriggerInterval);
    // Row 12 has the flag false and expects an empty string; row 0 expects "Canon S100 PowerShot"
    // again.
    QCOMPARE(camera->deprecatedTranslatedName(), hasDeprecatedName ? canonicalName : QString());
    QVERIFY(!camera->isCustomized());
}

void CameraMetaDataTest::builtInCatalogueShape()
{
    QObject owner;
    const QList<CameraMetaData*> cameras = CameraMetaData::builtInCameras(&owner);
    QCOMPARE(cameras.count(), 30);

    QStringList fixed;
    QStringList withoutDeprecatedName;
    // A set drops duplicates, so its size equals the list's only if every canonical name is
    // unique.
    QSet<QString> names;
    for (const CameraMetaData* camera : cameras) {
        QVERIFY(!camera->isCustomized());
        names.insert(camera->canonicalName());
        if (camera->fixedOrientation()) {
            fixed.append(camera->canonicalName());
        }
        if (camera->deprecatedTranslatedName().isEmpty()) {
            withoutDeprecatedName.append(camera->canonicalName());
        }
    }
    QCOMPARE(names.count(), 30);
    // The lists are compared in catalogue order. The extra parentheses keep the macro from
    // splitting the braces at their commas.
    QCOMPARE(fixed, (QStringList{ "Sony a7R II Zeiss 21mm f/2.8", "Sony a7R II Sony 28mm f/2.0",
                                  "Yuneec CGOET", "Yuneec E10T", "Yuneec E50", "Yuneec E90" }));
    QCOMPARE(withoutDeprecatedName, (QStringList{ "Sony a6000 35mm", "Sony a7r III 35mm", "Sony a7r IV 35mm",
                                                  "Sony DSC-RX1R II 35mm" }));
}

void CameraMetaDataTest::userCameraIsCustomizedAndTurnable()
{
    QObject owner;
    // fixedOrientation goes in as true, yet the getter is expected to return false below, while
    // landscape stays true.
    auto* camera = new CameraMetaData("My cam", "My cam", "My cam", 10, 8, 4000, 3000, 12, true,
                                      true /* fixedOrientation */, 1.5, "My cam", &owner);
    QCOMPARE(camera->parent(), &owner);
    QVERIFY(camera->isCustomized());
    QVERIFY(!camera->fixedOrientation());
    QVERIFY(camera->landscape());
    // Read by property name: an unknown name would give an invalid QVariant, hence 0 rather than
    // 1.5.
    QCOMPARE(camera->property("minTriggerInterval").toDouble(), 1.5);
    QCOMPARE(camera->property("deprecatedTranslatedName").toString(), QStringLiteral("My cam"));
}

void CameraMetaDataTest::writeSignalsOnlyOnChange()
{
    // These starting values must agree with the sameValue entries in the table below.
    CameraMetaData camera("c", "b", "m", 10, 8, 4000, 3000, 12, true, false, 1, QString());

    struct Write {
        const char* property;
        QVariant    sameValue;
        QVariant    newValue;
        // SIGNAL() yields a string that is matched at run time, so a misspelt signal compiles but
        // leaves the spy counting nothing.
        const char* signal;
    };
    const Write writes[] = {
        { "canonicalName",      QString("c"), QString("d"), SIGNAL(canonicalNameChaned()) },
        { "sensorWidth",        10.0,         11.0,         SIGNAL(sensorWidthChaned()) },
        { "sensorHeight",       8.0,          9.0,          SIGNAL(sensorHeightChaned()) },
        { "imageWidth",         4000.0,       4100.0,       SIGNAL(imageWidthChaned()) },
        { "imageHeight",        3000.0,       3100.0,       SIGNAL(imageHeightChaned()) },
        { "focalLength",        12.0,         13.0,         SIGNAL(focalLengthChaned()) },
        { "minTriggerInterval", 1.0,          2.0,          SIGNAL(minTriggerIntervalChaned()) },
    };
    // The camera is shared by all rows, which works because each row writes a different property.
    for (const Write& write : writes) {
        QSignalSpy spy(&camera, write.signal);
        // setProperty returns true for a declared, writable property even if the value stays the
        // same, so the signal count is what shows that nothing changed.
        QVERIFY2(camera.setProperty(write.property, write.sameValue), write.property);
        QCOMPARE(spy.count(), 0);
        QVERIFY(camera.setProperty(write.property, write.newValue));
        // The spy still holds zero from the first write, so one means that the new value signalled
        // exactly once.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(camera.property(write.property), write.newValue);
    }
}

// Supplies a main() with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(CameraMetaDataTest)
#include "CameraMetaDataTest.moc"
