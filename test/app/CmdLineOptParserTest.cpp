/*
 * Checks the option parser and the search for a graphics switch, both of which work on a plain
 * argc and argv. Each table row gives its arguments as a string list, which Argv turns into
 * writable C strings behind a program name. The parse test hands over a table of flag pointers and
 * compares flags, argument text and the untouched pointer array; the graphics tests compare a
 * single returned value.
 */
#include "CmdLineOptParser.h"

#include <QtTest>

#include <string>
#include <vector>

class CmdLineOptParserTest : public QObject
{
    Q_OBJECT

private:
    // pointers refers to the strings in storage, so it is filled in a second loop once storage has
    // stopped growing. A copy of this object would still point into the original. The array has no
    // closing null, so code under test must stay within argc.
    struct Argv {
        explicit Argv(const QStringList& args)
        {
            storage.push_back("aerodesk");
            for (const QString& arg : args) {
                storage.push_back(arg.toStdString());
            }
            for (std::string& s : storage) {
                pointers.push_back(s.data());
            }
        }
        int    argc() const { return int(pointers.size()); }
        char** argv() { return pointers.data(); }

        std::vector<std::string> storage;
        std::vector<char*>       pointers;
    };

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        // One letter per option keeps the rows short: "cslfo" means all five, an empty string
        // none.
        QTest::addColumn<QString>("found");         // letters of the options found: c s l f o
        QTest::addColumn<QString>("loggingArg");

        QTest::newRow("none")                   << QStringList{}                                       << ""   << "";
        QTest::newRow("logging with argument")  << QStringList{ "--logging:full" }                     << "l"  << "full";
        QTest::newRow("logging list")           << QStringList{ "--logging:full,VehicleLog" }          << "l"  << "full,VehicleLog";
        QTest::newRow("logging alone")          << QStringList{ "--logging" }                          << "l"  << "";
        QTest::newRow("logging empty argument") << QStringList{ "--logging:" }                         << "l"  << "";
        // An option that takes no argument still matches when a colon and text follow; the text is
        // dropped.
        QTest::newRow("text after a flag")      << QStringList{ "--clear-settings:anything" }          << "c"  << "";
        QTest::newRow("all")                    << QStringList{ "--clear-settings", "--clear-cache", "--logging:X", "--fake-mobile", "--log-output" } << "cslfo" << "X";
        QTest::newRow("case sensitive")         << QStringList{ "--Clear-Settings", "--LOG-OUTPUT" }   << ""   << "";
        // The name must be followed by the end or a colon: neither a longer word nor a shortened
        // name counts.
        QTest::newRow("prefix is no match")     << QStringList{ "--clear-settingsX", "--log" }         << ""   << "";
        QTest::newRow("unknown ignored")        << QStringList{ "-swrast", "foo", "--fake-mobile" }    << "f"  << "";
        QTest::newRow("last argument wins")     << QStringList{ "--logging:A", "--logging:B" }         << "l"  << "B";
    }

    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, found);
        QFETCH(QString, loggingArg);

        // Flags start out true to show that the parser clears them first.
        bool clearSettings = true, clearCache = true, logging = true, fakeMobile = true, logOutput = true;
        QString loggingOptions;
        // Each entry names the option, the flag to set and, where an argument is accepted, the
        // string that receives it; nullptr means no argument is stored. The count of 5 passed
        // below has to match this table.
        CommandLineOption options[] = {
            { "--clear-settings", &clearSettings, nullptr },
            { "--clear-cache",    &clearCache,    nullptr },
            { "--logging",        &logging,       &loggingOptions },
            { "--fake-mobile",    &fakeMobile,    nullptr },
            { "--log-output",     &logOutput,     nullptr },
        };
        Argv argv(args);
        // Compares addresses, so it would notice an argument being removed or reordered.
        const std::vector<char*> before = argv.pointers;
        parseCommandLineOptions(argv.argc(), argv.argv(), options, 5);

        QCOMPARE(clearSettings, found.contains('c'));
        QCOMPARE(clearCache,    found.contains('s'));
        QCOMPARE(logging,       found.contains('l'));
        QCOMPARE(fakeMobile,    found.contains('f'));
        QCOMPARE(logOutput,     found.contains('o'));
        // The string starts out empty, so rows without an argument expect it to stay that way.
        QCOMPARE(loggingOptions, loggingArg);
        QVERIFY(argv.pointers == before);   // arguments are not removed
    }

    void graphicsSwitch_data()
    {
        QTest::addColumn<QStringList>("args");
        // The enum travels as int, which needs no meta type registration for the table column.
        QTest::addColumn<int>("expected");

        QTest::newRow("none")            << QStringList{ "--logging:full" }      << int(GraphicsSwitch::None);
        QTest::newRow("angle")           << QStringList{ "-angle" }              << int(GraphicsSwitch::Angle);
        QTest::newRow("swrast")          << QStringList{ "-swrast" }             << int(GraphicsSwitch::SoftwareRaster);
        // The position on the command line decides, not a ranking of the switches; the next row
        // shows the same with the order reversed.
        QTest::newRow("first one wins")  << QStringList{ "-swrast", "-angle" }   << int(GraphicsSwitch::SoftwareRaster);
        QTest::newRow("angle first")     << QStringList{ "-angle", "-swrast" }   << int(GraphicsSwitch::Angle);
        // Unlike the options above, a graphics switch allows no colon suffix, and a second dash
        // makes it a different word.
        QTest::newRow("exact only")      << QStringList{ "-angle:1", "--swrast" } << int(GraphicsSwitch::None);
    }

    void graphicsSwitch()
    {
        QFETCH(QStringList, args);
        QFETCH(int, expected);
        Argv argv(args);
        QCOMPARE(int(findGraphicsSwitch(argv.argc(), argv.argv())), expected);
    }

    void graphicsSwitchInProgramPath()
    {
        // The scan starts at index 0: a program called "-angle" would match too.
        std::string program = "-angle";
        std::string other = "-swrast";
        char* argv[] = { program.data(), other.data() };
        QCOMPARE(findGraphicsSwitch(2, argv), GraphicsSwitch::Angle);
    }
};

// Supplies main with a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(CmdLineOptParserTest)
#include "CmdLineOptParserTest.moc"
