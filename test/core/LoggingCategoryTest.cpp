/*
 * Checks the register of logging categories: which names it holds, and the filter rule text it
 * builds from stored settings and command-line style options. The tests share one register
 * instance and one QSettings store, so state left by one test reaches the next unless it is reset.
 * The store is chosen and emptied before anything is read, and the rule tests clear it again for
 * themselves.
 */
#include "VntLoggingCategory.h"

#include <QCoreApplication>
#include <QSettings>
#include <QtTest>

VNT_LOGGING_CATEGORY(LoggingCategoryTestLog, "LoggingCategoryTestLog")

class LoggingCategoryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These names select the store that a default QSettings opens, so they must be set before
        // the first one is created.
        QCoreApplication::setOrganizationName("aerodesk.org");
        QCoreApplication::setApplicationName("LoggingCategoryTest");
        QSettings().clear();
    }

    void registersBeforeMain()
    {
        const QStringList names = VntLoggingCategoryRegister::instance()->registeredCategories();
        QVERIFY(names.contains("LoggingCategoryTestLog"));
        QVERIFY(names.contains("LocalizationLog"));
        QVERIFY(std::is_sorted(names.begin(), names.end()));
    }

    void filterRules_data()
    {
        QTest::addColumn<QString>("enabledSetting");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("rules");

        // Qt lets a later matching rule override an earlier one, so the blanket off rule has to
        // come first.
        QTest::newRow("nothing on") << "" << ""
            << "*Log.debug=false\nGStreamerAPILog.debug=true\n";
        QTest::newRow("full then one") << "" << "full,VehicleLog"
            << "*Log.debug=false\n*Log.debug=true\nVehicleLog.debug=true\nGStreamerAPILog.debug=true\n";
        QTest::newRow("video expansion from option") << "" << "VideoAllLog"
            << "*Log.debug=false\nVideoAllLog.debug=true\nVideoManagerLog.debug=true\n"
               "VideoReceiverLog.debug=true\nGStreamerLog.debug=true\nGStreamerAPILog.debug=true\n";
        // The wildcard from "full" already matches the three other video names, so they are not
        // listed again.
        QTest::newRow("full skips video expansion") << "" << "full,VideoAllLog"
            << "*Log.debug=false\n*Log.debug=true\nVideoAllLog.debug=true\nGStreamerAPILog.debug=true\n";
        QTest::newRow("setting on") << "LoggingCategoryTestLog" << ""
            << "*Log.debug=false\nLoggingCategoryTestLog.debug=true\nGStreamerAPILog.debug=true\n";
        QTest::newRow("video expansion from setting") << "VideoAllLog" << ""
            << "*Log.debug=false\nVideoAllLog.debug=true\nVideoManagerLog.debug=true\n"
               "VideoReceiverLog.debug=true\nGStreamerLog.debug=true\nGStreamerAPILog.debug=true\n";
    }

    void filterRules()
    {
        QFETCH(QString, enabledSetting);
        QFETCH(QString, options);
        QFETCH(QString, rules);

        // A fresh register per row would need a second instance; reset the stored options instead.
        QSettings().clear();
        auto* reg = VntLoggingCategoryRegister::instance();
        if (!enabledSetting.isEmpty()) {
            reg->setCategoryLoggingOn(enabledSetting, true);
            QVERIFY(reg->categoryLoggingOn(enabledSetting));
        }
        // An empty argument would keep earlier options, as the last test shows, so "," is passed
        // to replace those of the previous row.
        reg->setFilterRulesFromSettings(options.isEmpty() ? QStringLiteral(",") : options);
        // "," is a non-empty list of empty names: strip their rules to compare the rest
        QString actual = reg->filterRules();
        // Splitting "," gives two empty names, hence two nameless rules in a row.
        actual.remove(QStringLiteral(".debug=true\n.debug=true\n"));
        QCOMPARE(actual, rules);
    }

    void emptyArgumentKeepsCommandLine()
    {
        QSettings().clear();
        auto* reg = VntLoggingCategoryRegister::instance();
        reg->setFilterRulesFromSettings(QStringLiteral("VehicleLog"));
        // The null string must leave VehicleLog from the call before in force.
        reg->setFilterRulesFromSettings(QString());
        QVERIFY(reg->filterRules().contains(QStringLiteral("VehicleLog.debug=true\n")));
    }
};

QTEST_GUILESS_MAIN(LoggingCategoryTest)
#include "LoggingCategoryTest.moc"
