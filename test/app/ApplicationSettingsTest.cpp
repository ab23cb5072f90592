/*
 * Checks how the application treats its settings file and its options by running one executable in
 * two roles. The Qt Test side prepares a temporary home, starts itself again with "--station"
 * through _runStation, and compares the returned JSON and the files left on disk with the row. The
 * station side, runStation, builds the application, collects its answers while the services still
 * live, shuts everything down and prints the report as its last step. A crash during teardown
 * therefore reaches the test as an empty report, and each check of the station's files comes after
 * that process has ended.
 */
#include "AppLogModel.h"
#include "ConsoleMessageHandler.h"
#include "LinkManager.h"
#include "TCPLink.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntMapEngine.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "../common/VntPeerSkip.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <QVideoFrame>
#include <QStandardPaths>

#include <atomic>
#include <QtTest>

// What the application object does with the settings file and its command line
// at construction. Each row runs this program again as the station
// ("--station <options>") with its own empty home, so every row starts a real
// VntApplication on a settings file prepared by the row.
class ApplicationSettingsTest : public QObject
{
    Q_OBJECT

private:
    // The paths must agree with what the station derives from the environment set in _runStation;
    // settingsReset compares the ini path with the reported one. The directory is deleted with
    // this object, so a Home has to outlive both the station run and the reading of its files.
    struct Home {
        QTemporaryDir dir;
        QString configDir() const { return dir.path() + QStringLiteral("/.config"); }
        QString settingsFile() const { return configDir() + QStringLiteral("/aerodesk.org/Aerodesk.ini"); }
        QString paramCacheDir() const { return configDir() + QStringLiteral("/aerodesk.org/ParamCache"); }
        // Joins a file name to the folder of the ini file. plainSecretsMoveAtStart uses it for the
        // credentials file too, so it is not limited to metadata.
        QString metaDataFile(const char* name) const { return configDir() + QStringLiteral("/aerodesk.org/") + QLatin1String(name); }
    };

    // Runs the station in home with options; returns what it reported.
    QJsonObject _runStation(const Home& home, const QStringList& options, const QString& workingDir = QString())
    {
        // An empty object is the single failure signal, whether the station hung, ended with an
        // error or printed no report. Callers test isEmpty() first, because a missing key would
        // otherwise read as false, 0 or an empty string.
        QProcess station;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME and the XDG folders all point below the temporary home, which keeps the user's real
        // settings and caches out of the run. The rest of the system environment is inherited.
        env.insert(QStringLiteral("HOME"), home.dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.configDir());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.dir.path() + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.dir.path() + QStringLiteral("/.local/share"));
        // A fixed locale makes the "system language" rows independent of the machine. LC_ALL
        // overrides LANG and the individual LC_ variables.
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        station.setProcessEnvironment(env);
        station.setWorkingDirectory(workingDir.isEmpty() ? home.dir.path() : workingDir);
        // "--station" has to come first: main looks for it in argv[1], and runStation takes the
        // remaining options from index 2 on.
        station.start(QCoreApplication::applicationFilePath(), QStringList{ QStringLiteral("--station") } + options);
        // A whole run of the station, its window included: longer than most
        // waits (about 30 s in the sanitizer build on a busy machine).
        if (!station.waitForFinished(4 * kVntWaitMs)) {
            // kill() merely asks for the end of the process; the second wait collects it before
            // the QProcess object is destroyed.
            station.kill();
            station.waitForFinished();
            return QJsonObject();
        }
        const QByteArray out = station.readAllStandardOutput();
        // Other output may precede the report, so the marker is searched for rather than expected
        // at the start.
        const int start = out.indexOf("REPORT:");
        if (station.exitCode() != 0 || start < 0) {
            qWarning() << "station failed" << station.exitCode() << station.readAllStandardError().right(2000);
            return QJsonObject();
        }
        // The 7 is the length of "REPORT:". Everything after it is parsed, so the station must
        // print nothing but white space behind the JSON: trailing text makes fromJson return a
        // null document, and the result would be an empty object.
        return QJsonDocument::fromJson(out.mid(start + 7)).object();
    }

    // The QSettings destructor writes the file, so it is complete when this returns and the
    // station can start. A slash in a key makes a group, as in "LoggingFilters/LocalizationLog".
    // An empty map sets nothing, which leaves the home without a settings file.
    static void _writeSettings(const Home& home, const QVariantMap& values)
    {
        QSettings settings(home.settingsFile(), QSettings::IniFormat);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            settings.setValue(it.key(), it.value());
        }
    }

private slots:
    void settingsReset_data()
    {
        QTest::addColumn<QVariantMap>("before");
        QTest::addColumn<QStringList>("options");
        // cleared means the user's keys are gone; wereReset means the application reports a reset
        // because of an outdated version. A deletion that was asked for clears without being
        // reported as a reset.
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<bool>("wereReset");
        QTest::addColumn<bool>("paramCacheAfter");     // the parameter cache folder exists (and is empty) afterwards

        // UserKey stands for any stored preference: whether it survives tells whether the file was
        // cleared. The maps below are copies, so each adds its own keys without changing the
        // others.
        const QVariantMap userKey{ { "UserKey", 42 } };
        QVariantMap v8 = userKey;          v8["SettingsVersion"] = 8;
        QVariantMap v9 = userKey;          v9["SettingsVersion"] = 9;
        QVariantMap deleteAll = v9;        deleteAll["DeleteAllSettingsNextBoot"] = true;

        QTest::newRow("fresh file")                 << QVariantMap()  << QStringList{}                     << false << false << true;
        // A file without a version key does not count as outdated, unlike one that names version
        // 8.
        QTest::newRow("no version key: kept")       << userKey        << QStringList{}                     << false << false << true;
        QTest::newRow("version 9: kept")            << v9             << QStringList{}                     << false << false << true;
        QTest::newRow("version 8: cleared")         << v8             << QStringList{}                     << true  << true  << true;
        QTest::newRow("delete all next boot")       << deleteAll      << QStringList{}                     << true  << false << true;
        QTest::newRow("--clear-settings")           << v9             << QStringList{ "--clear-settings" } << true  << false << true;
        // The requested deletion takes precedence over the version check: the file held version 8,
        // yet no reset is reported.
        QTest::newRow("--clear-settings on v8")     << v8             << QStringList{ "--clear-settings" } << true  << false << true;
        // Cache and settings are separate matters here: UserKey stays, while the parameter cache
        // folder and both metadata files go.
        QTest::newRow("--clear-cache")              << v9             << QStringList{ "--clear-cache" }    << false << false << false;
    }

    void settingsReset()
    {
        QFETCH(QVariantMap, before);
        QFETCH(QStringList, options);
        QFETCH(bool, cleared);
        QFETCH(bool, wereReset);
        QFETCH(bool, paramCacheAfter);

        Home home;
        QVERIFY(home.dir.isValid());
        _writeSettings(home, before);
        // A parameter cache with a file in it, and the two metadata caches.
        QVERIFY(QDir().mkpath(home.paramCacheDir()));
        // Opening for writing creates an empty file, and the temporary QFile closes it at the end
        // of the statement. That is enough, since the checks look at existence and not at content.
        // mkpath above has also made the parent folder that the two metadata files need.
        QFile(home.paramCacheDir() + "/1_1.v2").open(QIODevice::WriteOnly);
        QFile(home.metaDataFile("ParameterFactMetaData.xml")).open(QIODevice::WriteOnly);
        QFile(home.metaDataFile("PX4AirframeFactMetaData.xml")).open(QIODevice::WriteOnly);

        const QJsonObject report = _runStation(home, options);
        QVERIFY(!report.isEmpty());
        // Shows that the station worked on the prepared file; otherwise the checks below would
        // examine a file it never touched.
        QCOMPARE(report["settingsFile"].toString(), home.settingsFile());
        QCOMPARE(report["settingsWereReset"].toBool(), wereReset);

        QSettings after(home.settingsFile(), QSettings::IniFormat);
        // Version 9 is expected in every row, so starting also stamps a fresh file and one that
        // had no version key.
        QCOMPARE(after.value("SettingsVersion").toInt(), 9);
        // UserKey must remain if it was there and nothing was cleared. For "version 9: kept" that
        // is true && !false, so it stays; for "version 8: cleared" true && !true, so it is gone;
        // "fresh file" never had it.
        QCOMPARE(after.contains("UserKey"), before.contains("UserKey") && !cleared);
        // The request must not outlive the start that carried it out, or the settings would be
        // deleted again at the next one.
        QVERIFY(!after.contains("DeleteAllSettingsNextBoot"));

        // A version reset leaves the parameter cache alone. For "version 8: cleared" this gives
        // true && !true, so 1_1.v2 must still be there; for "delete all next boot" it gives true
        // && !false, and the folder must be empty.
        const bool cacheTouched = cleared && !wereReset;   // delete-all and --clear-settings empty it
        QCOMPARE(QDir(home.paramCacheDir()).exists(), paramCacheAfter);
        if (paramCacheAfter) {
            QCOMPARE(QDir(home.paramCacheDir()).isEmpty(), cacheTouched);
        }
        // The metadata files depend on this one option; clearing the settings does not remove
        // them.
        const bool clearCache = options.contains("--clear-cache");
        QCOMPARE(QFile::exists(home.metaDataFile("ParameterFactMetaData.xml")), !clearCache);
        QCOMPARE(QFile::exists(home.metaDataFile("PX4AirframeFactMetaData.xml")), !clearCache);
    }

    void resetMessageOnceWindowExists()
    {
        // Version 8 triggers the reset during construction, before there is a window. "--ui" then
        // starts the user interface, and the dialog lines the station collects show that the
        // message was kept until it could be displayed.
        Home home;
        _writeSettings(home, { { "SettingsVersion", 8 } });
        const QJsonObject report = _runStation(home, { "--ui" });
        QVERIFY(!report.isEmpty());
        const QString messages = report["windowMessages"].toString();
        QVERIFY2(messages.contains("Message dialog: Aerodesk - The format for Aerodesk saved settings has been modified. "
                                   "Your saved settings have been reset to defaults."), qPrintable(messages));

        // No reset message for a file that is already current.
        Home current;
        _writeSettings(current, { { "SettingsVersion", 9 } });
        const QJsonObject quiet = _runStation(current, { "--ui" });
        QVERIFY(!quiet["windowMessages"].toString().contains("saved settings"));
    }

    void options_data()
    {
        QTest::addColumn<QVariantMap>("before");
        QTest::addColumn<QStringList>("options");
        // Each row looks at a single key of the report. The expected variant needs the type that
        // JSON gives back, a bool or a string.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("no options")        << QVariantMap() << QStringList{}                  << "fakeMobile"       << QVariant(false);
        QTest::newRow("--fake-mobile")     << QVariantMap() << QStringList{ "--fake-mobile" } << "fakeMobile"       << QVariant(true);
        QTest::newRow("--log-output")      << QVariantMap() << QStringList{ "--log-output" }  << "consoleLogToFile" << QVariant(true);
        QTest::newRow("no --log-output")   << QVariantMap() << QStringList{}                  << "consoleLogToFile" << QVariant(false);
        // The order of the rules is part of the expectation: in Qt's filter rules a later match
        // overrides an earlier one, so the general "off" line has to precede the lines that switch
        // categories on.
        QTest::newRow("no filters")        << QVariantMap{ { "SettingsVersion", 9 } } << QStringList{}
            << "filterRules" << QVariant("*Log.debug=false\nGStreamerAPILog.debug=true\n");
        QTest::newRow("--logging")         << QVariantMap{ { "SettingsVersion", 9 } } << QStringList{ "--logging:VehicleLog,LinkManagerLog" }
            << "filterRules" << QVariant("*Log.debug=false\nVehicleLog.debug=true\nLinkManagerLog.debug=true\nGStreamerAPILog.debug=true\n");
        // "full" turns into a second wildcard line that overrides the first. The category named
        // beside it still gets its own line, although the wildcard already covers it.
        QTest::newRow("--logging full")    << QVariantMap{ { "SettingsVersion", 9 } } << QStringList{ "--logging:full,VehicleLog" }
            << "filterRules" << QVariant("*Log.debug=false\n*Log.debug=true\nVehicleLog.debug=true\nGStreamerAPILog.debug=true\n");
        QTest::newRow("LoggingFilters")    << QVariantMap{ { "SettingsVersion", 9 }, { "LoggingFilters/LocalizationLog", true } } << QStringList{}
            << "filterRules" << QVariant("*Log.debug=false\nLocalizationLog.debug=true\nGStreamerAPILog.debug=true\n");
        // Filters from the settings come before those from the command line. VideoAllLog is a
        // group: it brings its own line and those of three further categories.
        QTest::newRow("filters and option") << QVariantMap{ { "SettingsVersion", 9 }, { "LoggingFilters/LocalizationLog", true } } << QStringList{ "--logging:VideoAllLog" }
            << "filterRules" << QVariant("*Log.debug=false\nLocalizationLog.debug=true\nVideoAllLog.debug=true\nVideoManagerLog.debug=true\n"
                                         "VideoReceiverLog.debug=true\nGStreamerLog.debug=true\nGStreamerAPILog.debug=true\n");
        QTest::newRow("system language")   << QVariantMap{ { "SettingsVersion", 9 } } << QStringList{} << "locale" << QVariant("en_US");
        QTest::newRow("language English")  << QVariantMap{ { "SettingsVersion", 9 }, { "language", 4 } } << QStringList{} << "locale" << QVariant("en_US");
        QTest::newRow("language Korean")   << QVariantMap{ { "SettingsVersion", 9 }, { "language", 12 } } << QStringList{} << "locale" << QVariant("ko_KR");
        QTest::newRow("language German")   << QVariantMap{ { "SettingsVersion", 9 }, { "language", 7 } } << QStringList{} << "locale" << QVariant("de_DE");
        // An index outside the language list falls back to the system language, which _runStation
        // fixes to en_US.
        QTest::newRow("language out of range") << QVariantMap{ { "SettingsVersion", 9 }, { "language", 21 } } << QStringList{} << "locale" << QVariant("en_US");
        // Compares QLocale() before and after construction in the station: English leaves the
        // process-wide default as it was, Korean replaces it.
        QTest::newRow("default locale kept for English") << QVariantMap{ { "SettingsVersion", 9 }, { "language", 4 } } << QStringList{} << "defaultLocaleChanged" << QVariant(false);
        QTest::newRow("default locale set for Korean")   << QVariantMap{ { "SettingsVersion", 9 }, { "language", 12 } } << QStringList{} << "defaultLocaleChanged" << QVariant(true);
    }

    void options()
    {
        QFETCH(QVariantMap, before);
        QFETCH(QStringList, options);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);

        Home home;
        _writeSettings(home, before);
        const QJsonObject report = _runStation(home, options);
        QVERIFY(!report.isEmpty());
        QCOMPARE(report[key].toVariant(), expected);
    }

    // The program's texts are English: English needs no translation files and
    // says nothing about them; another language without its files says so in
    // one debug line of its logging category, never as a warning.
    void missingTranslations_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("localizationLog");
        QTest::addColumn<int>("lines");

        QTest::newRow("system English")                   << 0  << true  << 0;
        QTest::newRow("English")                          << 4  << true  << 0;
        // The files are missing in this row as well, but with the category switched off the debug
        // line must not appear.
        QTest::newRow("Korean")                           << 12 << false << 0;
        QTest::newRow("Korean with its logging category") << 12 << true  << 1;
    }

    void missingTranslations()
    {
        QFETCH(int, language);
        QFETCH(bool, localizationLog);
        QFETCH(int, lines);

        Home home;
        _writeSettings(home, { { "SettingsVersion", 9 }, { "language", language }, { "LoggingFilters/LocalizationLog", localizationLog } });
        const QJsonObject report = _runStation(home, {});
        QVERIFY(!report.isEmpty());
        // The console text is the station's log model joined with line feeds, so splitting it
        // restores single lines whose first characters give the level.
        const QStringList console = report["console"].toString().split(QLatin1Char('\n'));
        // The fonts are compiled in: Korean and the application fonts load.
        QVERIFY(console.filter("Could not load /fonts/").isEmpty());
        const QStringList localizationLines = console.filter("localization for");
        QCOMPARE(localizationLines.count(), lines);
        for (const QString& line : localizationLines) {
            QVERIFY2(line.startsWith("[D]"), qPrintable(line));
        }
    }

    // Secrets that an older settings file holds in clear leave it when the
    // station starts, and the links still find their passwords.
    void plainSecretsMoveAtStart()
    {
        Home home;
        const QString password = QStringLiteral("ntrip-pw-1234");
        const QString token    = QStringLiteral("mapbox-tok-5678");
        // The link has to load as a TCPConfiguration, because the station collects passwords from
        // that class alone, under the link's name.
        _writeSettings(home, {
            { "SettingsVersion", 9 },
            { "mapboxToken", token },
            { "LinkConfigurations/count", 1 },
            { "LinkConfigurations/Link0/type", 2 },
            { "LinkConfigurations/Link0/name", "Caster" },
            { "LinkConfigurations/Link0/host", "127.0.0.1" },
            { "LinkConfigurations/Link0/port", 2101 },
            { "LinkConfigurations/Link0/ntripPassword", password },
        });
        // "--ui" is needed although no window is examined: the station fills ntripPasswords in
        // that branch.
        const QJsonObject report = _runStation(home, { "--ui" });
        QVERIFY(!report.isEmpty());
        QCOMPARE(report["ntripPasswords"].toObject()["Caster"].toString(), password);

        QFile settingsFile(home.settingsFile());
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        const QByteArray settingsText = settingsFile.readAll();
        // The link itself must still be in the file; without this check, a wiped settings file
        // would also pass the two that follow.
        QVERIFY(settingsText.contains("Caster"));
        QVERIFY(!settingsText.contains(password.toUtf8()));
        QVERIFY(!settingsText.contains(token.toUtf8()));
        QFile credentials(home.metaDataFile("Aerodesk.credentials"));
        QVERIFY(credentials.open(QIODevice::ReadOnly));
        const QByteArray stored = credentials.readAll();
        QVERIFY(stored.contains(password.toUtf8()));
        QVERIFY(stored.contains(token.toUtf8()));
        // Moving the values must not leave a trace in the log either.
        const QString console = report["console"].toString();
        QVERIFY(!console.contains(password));
        QVERIFY(!console.contains(token));
    }

    void consoleLogFile()
    {
        Home home;
        QTemporaryDir workDir;
        _writeSettings(home, { { "SettingsVersion", 9 } });
        // The working directory differs from the home, so a log file that falls back to it can be
        // told from one in the save path.
        const QJsonObject report = _runStation(home, { "--log-output" }, workDir.path());
        QVERIFY(!report.isEmpty());
        // In the crash-logs folder of the save path; in the working directory without one.
        const QString folder = report["consoleLogFolder"].toString();
        QFile log(folder.isEmpty() ? workDir.filePath("VntConsole.log") : QDir(folder).filePath("VntConsole.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // runStation logs "station constructed" directly after the constructor returns, while
        // "Settings location" belongs to the time before the toolbox and must be absent.
        QVERIFY(text.contains("[D] at "));
        // Lines from the moment the toolbox exists on.
        QVERIFY(text.contains("station constructed"));
        QVERIFY(!text.contains("Settings location"));

        // Without the option no file is written.
        QVERIFY(log.remove());
        QTemporaryDir otherDir;
        _runStation(home, {}, otherDir.path());
        QVERIFY(!QFile::exists(otherDir.filePath("VntConsole.log")));
        QVERIFY(!log.exists());
    }

    // The services shut down while a live stream plays: the receivers go
    // with them, so their threads hand the application no picture more, and
    // the application's own destruction, which follows, meets no thread
    // still calling it.
    void shutdownEndsVideoThreads()
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffmpeg is not installed (Debian package ffmpeg): no stream to play");
        }
        // Binding to port 0 lets the system pick a free port. The inner block closes the probe
        // again, because the station has to listen on that port itself.
        quint16 port = 0;
        {
            QUdpSocket probe;
            QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), quint16(0)));
            port = probe.localPort();
        }
        Home home;
        {
            // The block ends the QSettings object and so writes the file before the station is
            // started.
            QSettings settings(home.settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("SettingsVersion"), 9);
            settings.setValue(QStringLiteral("Video/videoSource"), QStringLiteral("Custom Video Stream"));
            settings.setValue(QStringLiteral("Video/mainUrl"), QStringLiteral("udp://127.0.0.1:%1").arg(port));
        }
        QProcess sender;
        sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The test source has no end and "-re" sends it at its real rate, so the stream is still
        // live when the station shuts down. UDP needs no listener, so the sender may start first.
        // With 25 pictures a second, "-g 25" gives about one key frame per second, which lets a
        // receiver that joins late begin decoding soon.
        sender.start(ffmpeg, { "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                               "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "25", "-pix_fmt",
                               "yuv420p", "-f", "mpegts", QStringLiteral("udp://127.0.0.1:%1").arg(port) });
        QVERIFY(sender.waitForStarted(kVntWaitMs));
        const QJsonObject report = _runStation(home, { QStringLiteral("--ui"), QStringLiteral("--video") });
        // Stopped ahead of the checks, since a failing QVERIFY2 returns from the function at once.
        sender.kill();
        sender.waitForFinished(kVntWaitMs);
        // Without its report the station died on its way out (the receivers
        // left to the application's destruction: "double free or corruption").
        QVERIFY2(!report.isEmpty(), "the station ended without its report (see its output above)");
        // Pictures must have arrived before the shutdown; otherwise a count of zero after it would
        // prove nothing.
        QVERIFY2(report.value("picturesPlaying").toBool(), qPrintable(QJsonDocument(report).toJson()));
        // The default of -1 makes a missing value fail instead of passing as zero.
        QCOMPARE(report.value("picturesAfterShutdown").toInt(-1), 0);
    }
};

// The station side of a row: build the application as main does, report, shut down.
static int runStation(int argc, char** argv)
{
    // Both are in place before the application exists, so that messages from its constructor can
    // be caught for the report.
    ConsoleMessageHandler::install();
    AppLogModel::instance();

    QStringList args;
    for (int i = 2; i < argc; i++) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    // These two switches steer the station itself. removeAll takes them out of the list, so the
    // application never sees them, and its count tells whether they were given.
    const bool ui = args.removeAll(QStringLiteral("--ui")) > 0;
    const bool video = args.removeAll(QStringLiteral("--video")) > 0;
    // storage owns the text and appArgv points into it. The pointers are taken in a second loop
    // because a growing vector may move its strings and leave earlier pointers dangling.
    std::vector<std::string> storage{ argv[0] };
    for (const QString& arg : args) {
        storage.push_back(arg.toStdString());
    }
    std::vector<char*> appArgv;
    for (std::string& s : storage) {
        appArgv.push_back(s.data());
    }
    // The closing null follows the convention for argv and is not counted: "--station --ui
    // --log-output" leaves two strings, so appArgc is 2 and appArgv has three entries. Qt's
    // application classes keep using argc and argv, so these locals must live until after the
    // delete below.
    appArgv.push_back(nullptr);
    int appArgc = int(storage.size());

    // Taken before construction, which may replace the default locale.
    const QLocale defaultLocale;
    // Created on the heap so that its destruction can be placed between the shutdown and the
    // report.
    auto* app = new VntApplication(appArgc, appArgv.data());
    qDebug() << "station constructed";

    QJsonObject report;
    report["settingsFile"]         = QSettings().fileName();
    report["settingsWereReset"]    = app->settingsWereReset();
    report["fakeMobile"]           = app->fakeMobile();
    report["consoleLogToFile"]     = app->consoleLogToFile();
    report["filterRules"]          = VntLoggingCategoryRegister::instance()->filterRules();
    report["locale"]               = app->getCurrentLanguage().name();
    report["defaultLocaleChanged"] = QLocale() != defaultLocale;
    report["consoleLogFolder"]     = app->consoleLogFolder();

    if (ui) {
        VntTestApp::startUserInterface();
        VntTestApp::waitForConsoleLine(QStringLiteral("Message dialog:"), 2000);
        // Keeps the event loop running a little longer, so that a further dialog line can still
        // arrive before the lines are collected.
        QTest::qWait(300);
        report["windowMessages"] = VntTestApp::consoleLines(QStringLiteral("Message dialog:")).join('\n');
        QJsonObject ntripPasswords;
        for (const SharedLinkConfigurationPtr& configuration : app->toolbox()->linkManager()->configurations()) {
            // Links of other types give a null pointer here and are left out.
            if (auto* tcp = qobject_cast<TCPConfiguration*>(configuration.get())) {
                ntripPasswords[tcp->name()] = tcp->ntripPassword();
            }
        }
        report["ntripPasswords"] = ntripPasswords;
    }
    // The pictures the receivers hand to the application, counted on their
    // own threads: none may come once the services are shut down.
    std::atomic<int> pictures{ 0 };
    if (video) {
        // A direct connection runs the lambda in the thread that emits. A queued one would wait
        // for this thread's event loop, which does not run during the sleep after the shutdown,
        // and late pictures would go unnoticed.
        QObject::connect(app, &VntApplication::ffmpegVideoFrameChanged, app, [&pictures](QVideoFrame) { ++pictures; },
                         Qt::DirectConnection);
        // Ten pictures are 0.4 s of the sender's stream, enough to show that it is really playing
        // when the shutdown begins.
        report["picturesPlaying"] = QTest::qWaitFor([&pictures]() { return pictures >= 10; }, 4 * kVntWaitMs);
    }
    // Delivers what is still queued for this thread before the console text is copied.
    QCoreApplication::processEvents();
    report["console"] = AppLogModel::instance()->stringList().join('\n');

    app->_shutdownServices();
    if (video) {
        // The count is taken once the shutdown has returned, so pictures that came while it ran
        // are not held against it. At the sender's 25 per second, a receiver still at work would
        // add about 25 during the one-second sleep.
        const int atShutdown = pictures;
        QThread::msleep(1000);
        report["picturesAfterShutdown"] = pictures - atShutdown;
    }
    delete app;
    // As main does: the map cache's worker thread ends before the process
    // does, not during the destruction of Qt's globals that it still uses.
    destroyVntMapEngine();
    ConsoleMessageHandler::uninstall();

    // Printed after all teardown, so reaching this line shows that every step above survived.
    // Standard output is a pipe here and therefore buffered; the flush hands the report over
    // before the process ends.
    printf("REPORT:%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
    fflush(stdout);
    return 0;
}

int main(int argc, char** argv)
{
    // The station branch must come before any application object is created, since a process can
    // hold just one and runStation builds its own. The test side needs no more than a
    // QCoreApplication to run processes.
    if (argc >= 2 && qstrcmp(argv[1], "--station") == 0) {
        return runStation(argc, argv);
    }
    QCoreApplication app(argc, argv);
    ApplicationSettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ApplicationSettingsTest.moc"
