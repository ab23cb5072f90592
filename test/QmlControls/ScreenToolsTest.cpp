// The ScreenTools singleton: the font-size setting rules at start-up and the
// sizes derived from the character size. Each case starts a fresh QML engine,
// so the singleton starts again with the stored setting.

#include "AppSettings.h"
#include "Fact.h"
#include "ScreenToolsController.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <cmath>
#include <memory>

// Runs the ScreenTools singleton in real QML engines and compares its properties with the stored
// font-size setting. The setting is shared by the whole application, so each case first writes the
// value it needs and only then creates an engine, because the singleton applies its start-up rules
// when it is first loaded. A tiny QML object holds a reference to the singleton, through which C++
// reads the sizes. The last case uses the C++ controller alone, without an engine.
class ScreenToolsTest : public QObject
{
    Q_OBJECT

private:
    static Fact* _fontSizeFact()
    {
        return vntApp()->toolbox()->settingsManager()->appSettings()->appFontPointSize();
    }

    // The singleton's values after start-up, read through a small document.
    static std::unique_ptr<QObject> _screenTools(QQmlEngine& engine)
    {
        engine.addImportPath(QStringLiteral("qrc:/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.15\n"
                          "import Vantora.ScreenTools 1.0\n"
                          "QtObject { property var tools: ScreenTools }\n",
                          QUrl(QStringLiteral("qrc:/qml/ScreenToolsSnippet.qml")));
        // The caller owns the holder and must declare it after the engine, so that it is destroyed
        // first. The component may go out of scope here, since the object it created does not
        // depend on it.
        std::unique_ptr<QObject> holder(component.create());
        if (!holder) {
            qWarning() << component.errorString();
            return nullptr;
        }
        return holder;
    }

    // The returned pointer is borrowed: the singleton belongs to the engine and is valid only as
    // long as that lives.
    static QObject* _tools(QObject* holder)
    {
        return holder->property("tools").value<QObject*>();
    }

private slots:
    void initTestCase()
    {
        VntTestApp::startUserInterface();
    }

    void fontSizeSetting_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("0 (first start)") << 0  << false;
        QTest::newRow("5 below minimum") << 5  << false;
        QTest::newRow("49 above maximum") << 49 << false;
        // Both limits are inclusive: 6 and 48 are kept, while 5 and 49 fall back to the platform
        // size just as 0 does.
        QTest::newRow("6 minimum")       << 6  << true;
        QTest::newRow("48 maximum")      << 48 << true;
    }

    void fontSizeSetting()
    {
        QFETCH(int, stored);
        QFETCH(bool, keeps);
        _fontSizeFact()->setRawValue(stored);

        QQmlEngine engine;
        auto holder = _screenTools(engine);
        QVERIFY(holder);
        QObject* tools = _tools(holder.get());
        QVERIFY(tools);

        const double platform = tools->property("platformFontPointSize").toDouble();
        QVERIFY(platform > 0);
        const double expected = keeps ? stored : platform;
        QCOMPARE(tools->property("defaultFontPointSize").toDouble(), expected);
        // A rejected value is also replaced in the setting itself: after starting with 5, the
        // setting holds the platform size.
        QCOMPARE(_fontSizeFact()->rawValue().toDouble(), expected);
        QCOMPARE(tools->property("largeFontPointSize").toDouble(), expected * 1.5);
    }

    // Sizes derive from the character size; a setting change re-derives them.
    void derivedSizes()
    {
        _fontSizeFact()->setRawValue(12);
        QQmlEngine engine;
        auto holder = _screenTools(engine);
        QVERIFY(holder);
        QObject* tools = _tools(holder.get());

        // The engine stays the same throughout the loop, so 9 and 17 prove that a live change
        // reaches the singleton. The first pass repeats the start-up value of 12.
        for (int pointSize : { 12, 9, 17 }) {
            _fontSizeFact()->setRawValue(pointSize);
            QCOMPARE(tools->property("defaultFontPointSize").toDouble(), double(pointSize));
            const double height = tools->property("defaultFontPixelHeight").toDouble();
            const double width = tools->property("defaultFontPixelWidth").toDouble();
            QVERIFY(height > 0 && width > 0);
            QCOMPARE(std::fmod(height, 2.0), 0.0);
            QCOMPARE(std::fmod(width, 2.0), 0.0);
            const double indicator = tools->property("checkBoxIndicatorSize").toDouble();
            // The indicator is always odd. For a height of 18 it is 2 * 9 + 1 = 19, the toolbar is
            // 54, the button round(28.8) = 29 and the dialog spacing 9.
            QCOMPARE(indicator, 2 * std::floor(height / 2) + 1);
            QCOMPARE(std::fmod(indicator, 2.0), 1.0);
            QCOMPARE(tools->property("toolbarHeight").toDouble(), height * 3);
            QCOMPARE(tools->property("implicitButtonHeight").toDouble(), std::round(height * 1.6));
            QCOMPARE(tools->property("defaultDialogControlSpacing").toDouble(), height / 2);
        }
    }

    void controllerFacts()
    {
        ScreenToolsController controller;
        QCOMPARE(controller.isMobile(), false);
        QCOMPARE(controller.isAndroid(), false);
        QCOMPARE(controller.isiOS(), false);
#ifdef Q_OS_LINUX
        QCOMPARE(controller.isLinux(), true);
        QCOMPARE(controller.isWindows(), false);
#endif
        QCOMPARE(controller.normalFontFamily(), QStringLiteral("opensans"));
        QCOMPARE(controller.boldFontFamily(), QStringLiteral("opensans-demibold"));
        QVERIFY(controller.defaultFontDescent(10) > 0);

        QSignalSpy spy(&controller, &ScreenToolsController::languageChanged);
        // Setting the current language again must not signal. The spy keeps counting, so the total
        // of 1 below comes from the switch to Korean alone.
        controller.setLanguageID(controller.languageID());
        QCOMPARE(spy.count(), 0);
        controller.setLanguageID(QLocale::Korean);
        QCOMPARE(spy.count(), 1);
    }
};

VNT_TEST_APP_MAIN(ScreenToolsTest)
#include "ScreenToolsTest.moc"
