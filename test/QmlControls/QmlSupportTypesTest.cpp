// The small native types of the QML controls: file-name completion of the
// file dialogs, the decimal-limited validator, the placeholder image and the
// tool-strip actions.

#include "MyDoubleValidator.h"
#include "ToolStripAction.h"
#include "ToolStripActionList.h"
#include "VntApplication.h"
#include "VntFileDialogController.h"
#include "VntImageProvider.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Checks each small type directly from C++, without showing a window, except for the action list,
// which is built from a QML snippet. The path, validation and fixup cases are table-driven: a slot
// ending in _data fills the rows, and Qt Test runs the slot of the same name once per row with a
// fresh object. The metatype declaration lets a validator state be a column of such a table. The
// user interface is started once beforehand, and the placeholder image is then taken from the
// running application's toolbox.
Q_DECLARE_METATYPE(QValidator::State)

class QmlSupportTypesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VntTestApp::startUserInterface();
    }

    void fullyQualifiedFilename_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("expected");

        QTest::newRow("has extension")        << "a.plan" << QStringList{ "*.plan" } << "/d/a.plan";
        QTest::newRow("extension added")      << "a"      << QStringList{ "*.plan" } << "/d/a.plan";
        // The extension is compared case-sensitively, so ".PLAN" does not satisfy "*.plan" and a
        // second extension is appended.
        QTest::newRow("case-sensitive")       << "a.PLAN" << QStringList{ "*.plan" } << "/d/a.PLAN.plan";
        QTest::newRow("second filter")        << "x.shp"  << QStringList{ "*.kml", "*.shp" } << "/d/x.shp";
        // When no filter matches, the extension comes from the first usable filter, here "kml"
        // rather than "shp".
        QTest::newRow("first extension")      << "x"      << QStringList{ "*.kml", "*.shp" } << "/d/x.kml";
        // A bare "*" yields an empty extension, yet the dot is still added, so the expected path
        // ends in "x.".
        QTest::newRow("only star")            << "x"      << QStringList{ "*" } << "/d/x.";
        QTest::newRow("star dot star skipped") << "x"     << QStringList{ "*.*", "*.kml" } << "/d/x.kml";
        QTest::newRow("unsupported filter")   << "x"      << QStringList{ "Plans (*.plan)" } << "/d/x.";
        // With no filters there is nothing to match or append, so the name is only joined to the
        // directory.
        QTest::newRow("no filters")           << "x.any"  << QStringList{} << "/d/x.any";
    }

    void fullyQualifiedFilename()
    {
        QFETCH(QString, filename);
        QFETCH(QStringList, filters);
        VntFileDialogController controller;
        // The expected warning has to be announced before the call that logs it. Qt Test also
        // fails the row if an announced message never arrives, so this is limited to the one row
        // that triggers it.
        if (filters.contains("Plans (*.plan)")) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unsupported name filter format"));
        }
        QTEST(controller.fullyQualifiedFilename("/d", filename, filters), "expected");
    }

    void fileOperations()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The files are created out of alphabetical order so that the listing below also proves
        // sorting. The hidden file and the directory "sub.plan" both match "*.plan" but must be
        // left out.
        for (const char* name : { "b.plan", "a.plan", "c.kml", ".hidden.plan" }) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dir.path()).mkdir("sub.plan"));

        VntFileDialogController controller;
        QCOMPARE(controller.getFiles(dir.path(), { "*.plan" }), QStringList({ "a.plan", "b.plan" }));
        QCOMPARE(controller.getFiles(dir.path() + "/missing", { "*.plan" }), QStringList());
        QVERIFY(controller.fileExists(dir.filePath("a.plan")));
        controller.deleteFile(dir.filePath("a.plan"));
        QVERIFY(!controller.fileExists(dir.filePath("a.plan")));
        // Deleting a file that does not exist has to be harmless; there is no result to compare,
        // only that the call returns.
        controller.deleteFile(dir.filePath("never.plan"));
        QCOMPARE(controller.urlToLocalFile(QUrl::fromLocalFile("/tmp/x.plan")), QStringLiteral("/tmp/x.plan"));
        // A URL that is not a local file gives an empty string instead of its path part.
        QCOMPARE(controller.urlToLocalFile(QUrl("https://example.org/x.plan")), QString());
    }

    void validate_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QValidator::State>("expected");
        QTest::newRow("empty")          << ""      << QValidator::Intermediate;
        // A minus sign alone already counts as acceptable, whereas empty input is only
        // intermediate.
        QTest::newRow("lone minus")     << "-"     << QValidator::Acceptable;
        QTest::newRow("word")           << "abc"   << QValidator::Invalid;
        QTest::newRow("too many")       << "5.123" << QValidator::Invalid;
        QTest::newRow("two decimals")   << "5.12"  << QValidator::Acceptable;
        // A value outside -10 to 10 stays intermediate rather than invalid, so typing may go on
        // and fixup can clamp it later. Too many decimals, as in "5.123", are refused at once.
        QTest::newRow("above top")      << "12"    << QValidator::Intermediate;
        QTest::newRow("below bottom")   << "-11"   << QValidator::Intermediate;
        QTest::newRow("leading point")  << ".125"  << QValidator::Acceptable;
    }

    void validate()
    {
        QFETCH(QString, input);
        MyDoubleValidator validator;
        validator.setRange(-10, 10, 2);
        int pos = 0;
        QTEST(validator.validate(input, pos), "expected");
    }

    void fixup_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("above top")       << "12"      << "10";
        QTest::newRow("below bottom")    << "-11"     << "-10";
        // The limit of two decimals shortens 3.14159 to 3.14, while "3.1" in the next row is not
        // padded to "3.10".
        QTest::newRow("cut decimals")    << "3.14159" << "3.14";
        QTest::newRow("in range")        << "3.1"     << "3.1";
        QTest::newRow("no number is 0")  << "x"       << "x";
    }

    void fixup()
    {
        QFETCH(QString, input);
        MyDoubleValidator validator;
        validator.setRange(-10, 10, 2);
        validator.fixup(input);
        QTEST(input, "expected");
    }

    // Text that is no number is treated as 0. In the range -10 to 10 that needs no clamping, so
    // "x" stays as typed; here 0 lies below 1.5, so the text is replaced by the bottom value.
    void fixupOfNoNumberBelowBottom()
    {
        MyDoubleValidator validator;
        validator.setRange(1.5, 10, 2);
        QString input = QStringLiteral("x");
        validator.fixup(input);
        QCOMPARE(input, QStringLiteral("1.5"));
    }

    void placeholderImage()
    {
        VntImageProvider* provider = vntApp()->toolbox()->imageProvider();
        QSize size;
        const QImage first = provider->requestImage(QStringLiteral("any"), &size, QSize(10, 10));
        // A different id, a null size pointer and an empty requested size must still give the same
        // picture. The first call asks for 10 x 10 and gets 320 x 240 too, so the requested size
        // has no effect.
        const QImage second = provider->requestImage(QStringLiteral("other/id"), nullptr, QSize());
        QCOMPARE(size, QSize(320, 240));
        QCOMPARE(first.size(), QSize(320, 240));
        QCOMPARE(first, second);
        QCOMPARE(first.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(first.pixelColor(319, 239), QColor(Qt::black));

        // The white text sits in the middle band and nowhere near the edges.
        int whiteInMiddle = 0;
        // The scanned block is 120 x 40, or 4800 pixels. Requiring just over 20 bright ones proves
        // that text was drawn without depending on the exact font rendering.
        for (int y = 100; y < 140; y++) {
            for (int x = 100; x < 220; x++) {
                whiteInMiddle += first.pixelColor(x, y).lightness() > 200 ? 1 : 0;
            }
        }
        QVERIFY(whiteInMiddle > 20);
        for (int x = 0; x < 320; x++) {
            QCOMPARE(first.pixelColor(x, 20), QColor(Qt::black));
        }
    }

    void toolStripAction()
    {
        ToolStripAction action;
        QSignalSpy textSpy(&action, &ToolStripAction::textChanged);
        QSignalSpy enabledSpy(&action, &ToolStripAction::enabledChanged);
        QSignalSpy componentSpy(&action, &ToolStripAction::dropPanelComponentChanged);
        QCOMPARE(action.enabled(), true);
        QCOMPARE(action.visible(), true);
        QCOMPARE(action.checkable(), false);

        action.setText(QStringLiteral("Takeoff"));
        action.setText(QStringLiteral("Takeoff"));
        QCOMPARE(textSpy.count(), 1);
        // The action starts enabled, so setting true again is no change and must not signal.
        action.setEnabled(true);
        QCOMPARE(enabledSpy.count(), 0);
        action.setDropPanelComponent(nullptr);
        // Unlike the text and enabled setters, this one signals on every call, even when null
        // replaces null; hence two signals.
        action.setDropPanelComponent(nullptr);
        QCOMPARE(componentSpy.count(), 2);
    }

    void toolStripActionList()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qml"));
        QQmlComponent component(&engine);
        // The snippet copies the list's length and the second action's text into plain properties,
        // which C++ can read by name without knowing the list type.
        component.setData("import QtQuick 2.15\n"
                          "import Vantora.Controls 1.0\n"
                          "ToolStripActionList {\n"
                          "    model: [ ToolStripAction { text: \"one\" }, ToolStripAction { text: \"two\" } ]\n"
                          "    property int count: model.length\n"
                          "    property string second: model[1].text\n"
                          "}\n", QUrl(QStringLiteral("qrc:/qml/ListSnippet.qml")));
        // Declared after the engine, the created object is destroyed before it. On a QML error the
        // pointer is null and the component's error text becomes the failure message.
        QScopedPointer<QObject> list(component.create());
        QVERIFY2(list, qPrintable(component.errorString()));
        QCOMPARE(list->property("count").toInt(), 2);
        QCOMPARE(list->property("second").toString(), QStringLiteral("two"));
    }
};

VNT_TEST_APP_MAIN(QmlSupportTypesTest)
#include "QmlSupportTypesTest.moc"
