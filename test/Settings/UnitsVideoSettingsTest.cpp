// The unit settings and the fact system's unit translators they drive, and the
// video settings' source choices, decoder choices and stream-configured answer.

#include "SettingsTestSupport.h"

#include "SettingsManager.h"
#include "UnitsSettings.h"
#include "SettingsFact.h"
#include "VideoSettings.h"

#include <QLocale>

using namespace SettingsTestSupport;

namespace {
// Checks how stored unit and video settings are loaded, offered, converted and written back, using
// a SettingsManager without a toolbox. A test that needs earlier content calls store() first, then
// builds the manager, then reads the facts; the order matters because stored values are corrected
// or moved as the settings load or are first read. Unit choices reach FactMetaData through the
// manager, and video choices decide what streamConfigured answers. The settings file and
// credential store are shared by the whole process, so they are emptied around each test. A child
// argument has no use here and just exits with 2.
int noChild(const QString&) { return 2; }

// Global because a Qt message handler is a plain function pointer and can't capture a list. The
// test that installs the handler clears it first.
QStringList loggedMessages;
void logMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    loggedMessages << message;
}
}

class UnitsVideoSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each data row as well, so a choice stored for one row
    // can't be loaded by the next.
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }

    void unitsDefaultsIgnoreLocale()
    {
        // A United States locale would suggest feet and Fahrenheit, yet the metric choices are
        // expected below. The default goes back to C before the comparisons, so later tests don't
        // inherit this one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        UnitsSettings* units = manager.unitsSettings();
        QLocale::setDefault(QLocale::c());

        QCOMPARE(units->horizontalDistanceUnits()->rawValue(), QVariant(1u));
        QCOMPARE(units->verticalDistanceUnits()->rawValue(),   QVariant(1u));
        QCOMPARE(units->areaUnits()->rawValue(),               QVariant(1u));
        QCOMPARE(units->speedUnits()->rawValue(),              QVariant(1u));
        QCOMPARE(units->temperatureUnits()->rawValue(),        QVariant(0u));
        QCOMPARE(units->weightUnits()->rawValue(),             QVariant(1u));

        Fact* speed = units->speedUnits();
        QCOMPARE(speed->shortDescription(), QStringLiteral("Speed units"));
        QCOMPARE(speed->enumStrings(), QStringList({ "Feet/second", "Meters/second", "Miles/hour", "Kilometers/hour", "Knots" }));
        QCOMPARE(speed->enumValues().last(), QVariant(4u));
        QVERIFY(speed->vntRebootRequired());
        QCOMPARE(units->temperatureUnits()->enumStrings(), QStringList({ "Celsius", "Farenheit" }));
        QCOMPARE(int(units->weightUnits()->type()), int(FactMetaData::valueTypeUint32));

        speed->setRawValue(3);
        QCOMPARE(storedValue("Units/speedUnits").toUInt(), 3u);
    }

    void unitSettingsDriveTranslators_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<uint>("choice");
        QTest::addColumn<QString>("rawUnits");
        QTest::addColumn<QString>("cookedUnits");
        QTest::addColumn<double>("raw");
        QTest::addColumn<double>("cooked");

        QTest::newRow("feet")       << "Units/horizontalDistanceUnits" << 0u << "m" << "ft" << 10.0 << 32.808398950131235;
        QTest::newRow("meters")     << "Units/horizontalDistanceUnits" << 1u << "m" << "m" << 10.0 << 10.0;
        // "vertical m" is a raw unit name of its own that picks the vertical setting, while "m"
        // follows the horizontal one. 3.048 / 0.3048 gives 10 ft.
        QTest::newRow("alt feet")   << "Units/verticalDistanceUnits" << 0u << "vertical m" << "ft" << 3.048 << 10.0;
        QTest::newRow("km/h")       << "Units/speedUnits" << 3u << "m/s" << "km/h" << 10.0 << 36.0;
        QTest::newRow("knots")      << "Units/speedUnits" << 4u << "m/s" << "kn" << 1852.0 / 3600.0 << 1.0;
        QTest::newRow("farenheit")  << "Units/temperatureUnits" << 1u << "C" << "F" << 100.0 << 212.0;
        QTest::newRow("hectares")   << "Units/areaUnits" << 3u << "m^2" << "ha" << 20000.0 << 2.0;
        QTest::newRow("pounds")     << "Units/weightUnits" << 3u << "g" << "lbs" << 453.592 << 1.0;
        // The speed choices end at 4, so 7 matches none of them, and both the value and the unit
        // name pass through unchanged.
        QTest::newRow("unlisted")   << "Units/speedUnits" << 7u << "m/s" << "m/s" << 10.0 << 10.0;
    }

    // Metadata built after the settings exist converts into the chosen units.
    void unitSettingsDriveTranslators()
    {
        QFETCH(QString, key);
        QFETCH(uint, choice);
        QFETCH(QString, rawUnits);
        QFETCH(QString, cookedUnits);
        QFETCH(double, raw);
        QFETCH(double, cooked);

        store(key, choice);
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);

        FactMetaData metaData(FactMetaData::valueTypeDouble);
        // Setting the raw units selects the translator, so this has to come after the manager is
        // set up. Rounding is why the result is compared within 1e-9.
        metaData.setRawUnits(rawUnits);
        QCOMPARE(metaData.cookedUnits(), cookedUnits);
        QVERIFY(qAbs(metaData.rawTranslator()(raw).toDouble() - cooked) < 1e-9);
    }

    // The direct conversions read the setting at every call.
    void conversionsFollowTheSettingAtOnce()
    {
        {
            // The inner block bounds the manager's life: once it is destroyed, the conversions
            // have to stop using its settings, and the feet chosen below must give way to metres.
            SettingsManager manager(nullptr, nullptr);
            manager.setToolbox(nullptr);
            QCOMPARE(FactMetaData::appSettingsHorizontalDistanceUnitsString(), QStringLiteral("m"));
            QCOMPARE(FactMetaData::metersToAppSettingsHorizontalDistanceUnits(1.0).toDouble(), 1.0);

            manager.unitsSettings()->horizontalDistanceUnits()->setRawValue(0);
            QCOMPARE(FactMetaData::appSettingsHorizontalDistanceUnitsString(), QStringLiteral("ft"));
            QVERIFY(qAbs(FactMetaData::metersToAppSettingsHorizontalDistanceUnits(0.3048).toDouble() - 1.0) < 1e-12);

            // The fact takes 9 as its raw value, but the conversion falls back to square metres,
            // so 5.0 stays 5.0 and the unit name agrees with it.
            manager.unitsSettings()->areaUnits()->setRawValue(9);   // no such choice
            QCOMPARE(FactMetaData::appSettingsAreaUnitsString(), QStringLiteral("m^2"));
            QCOMPARE(FactMetaData::squareMetersToAppSettingsAreaUnits(5.0).toDouble(), 5.0);
        }
        // Without the settings the built-in defaults answer again.
        QCOMPARE(FactMetaData::appSettingsHorizontalDistanceUnitsString(), QStringLiteral("m"));
    }

    void videoSourceChoices()
    {
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        VideoSettings* video = manager.videoSettings();

        QCOMPARE(video->videoSource()->enumStrings(), QStringList({ "Video Stream Disabled", "Custom Video Stream", "H12", "T10" }));
        // Sources are identified by their text, not by an index, so entry 2 has the value H12, and
        // renaming a choice would orphan values already stored.
        QCOMPARE(video->videoSource()->enumValues().at(2).toString(), QStringLiteral("H12"));
        QCOMPARE(video->videoSource()->rawValue().toString(), VideoSettings::videoDisabled);
        QCOMPARE(video->disabledVideoSource(), QStringLiteral("Video Stream Disabled"));
        QCOMPARE(video->property("udp265VideoSource").toString(), QStringLiteral("UDP h.265 Video Stream"));
    }

    void videoSourceNotOfferedFallsBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("loaded");
        // The texts are compared exactly: one saved under another language, or h12 in place of
        // H12, matches no offered choice and loads as disabled.
        QTest::newRow("old language") << "Flux vidéo désactivé" << "Video Stream Disabled";
        QTest::newRow("case differs") << "h12" << "Video Stream Disabled";
        QTest::newRow("offered")      << "T10" << "T10";
    }

    void videoSourceNotOfferedFallsBack()
    {
        QFETCH(QString, stored);
        QFETCH(QString, loaded);
        store("Video/videoSource", stored);
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        // This read comes first because it is what sets an unoffered value back; the next check
        // then shows that the file was corrected too.
        QCOMPARE(manager.videoSettings()->videoSource()->rawValue().toString(), loaded);
        QCOMPARE(storedValue("Video/videoSource").toString(), loaded);
    }

    void decoderChoices()
    {
        store("Video/forceVideoDecoder", 3);
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        auto* decoder = qobject_cast<SettingsFact*>(manager.videoSettings()->forceVideoDecoder());
        QVERIFY(decoder->visible());
        // 3 is missing from the offered values, so value and position differ: 4 sits at index 3.
        QCOMPARE(decoder->enumValues(), QVariantList({ 0u, 1u, 2u, 4u }));
        QCOMPARE(decoder->enumStrings(), QStringList({ "Default", "Force software decoder", "Force NVIDIA decoder", "Force DirectX3D 11 decoder" }));
        // Unlike an unoffered video source, the stored 3 is not replaced, although no listed
        // choice matches it.
        QCOMPARE(decoder->rawValue(), QVariant(3u));
    }

    void streamConfiguredSignals()
    {
        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        VideoSettings* video = manager.videoSettings();
        // The accessors make the connections on first use.
        video->videoSource(); video->udpPort(); video->rtspUrl(); video->tcpUrl(); video->forceVideoDecoder();
        QSignalSpy spy(video, &VideoSettings::streamConfiguredChanged);

        video->aspectRatio()->setRawValue(1.5);
        video->mainUrl()->setRawValue(QStringLiteral("rtsp://x"));
        QCOMPARE(spy.count(), 0);

        // The source changes to RTSP while its address is still empty, so the signal carries
        // false; it carries true once the address is set below.
        video->videoSource()->setRawValue(VideoSettings::videoSourceRTSP);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).toBool(), false);
        video->rtspUrl()->setRawValue(QStringLiteral("rtsp://192.168.0.10:554/live"));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.last().at(0).toBool(), true);
        // Each of these three changes signals, although none of them touches the RTSP source or
        // its address: 2 + 3 = 5.
        video->udpPort()->setRawValue(5601);
        video->tcpUrl()->setRawValue(QStringLiteral("tcp://h:1"));
        video->forceVideoDecoder()->setRawValue(1);
        QCOMPARE(spy.count(), 5);
    }

    void streamAddressesKeepPasswordsOutOfTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source");   // under which the address is logged; empty: never
        QTest::newRow("main stream") << "mainUrl" << QString();
        QTest::newRow("side stream") << "sideUrl" << QString();
        QTest::newRow("RTSP") << "rtspUrl" << VideoSettings::videoSourceRTSP;
        QTest::newRow("TCP") << "tcpUrl" << VideoSettings::videoSourceTCP;
    }

    // A stream address with an account: a plain one in an older settings
    // file moves to the credential store as the settings load, later changes
    // go there too, and the password reaches neither the file nor the log.
    void streamAddressesKeepPasswordsOutOfTheFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, source);
        const QString password = QStringLiteral("s3cr3t-pw-31337");
        const QString address = QStringLiteral("rtsp://pilot:%1@192.168.0.10:554/live").arg(password);
        const QString key = QStringLiteral("Video/") + name;
        store(key, address);
        // An unrelated value beside the address, to show at the end that moving the secret leaves
        // its neighbours in place.
        store(QStringLiteral("Video/aspectRatio"), 1.5);

        loggedMessages.clear();
        // Debug output is enabled and the handler installed before the manager is built, so
        // messages logged while the address is being moved are captured as well.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(logMessage);
        // Both checks are needed: the key must be gone, and the password must not sit under some
        // other key either. A failing QVERIFY leaves only the lambda, though the test still counts
        // as failed.
        const auto checkFile = [&password, &key]() {
            QVERIFY(!storedContains(key));
            QFile file(QSettings().fileName());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains(password.toUtf8()));
        };
        {
            SettingsManager manager(nullptr, nullptr);
            manager.setToolbox(nullptr);
            checkFile();
            Fact* fact = qvariant_cast<Fact*>(manager.videoSettings()->property(qPrintable(name)));
            QVERIFY(fact);
            QCOMPARE(fact->rawValue().toString(), address);
            if (!source.isEmpty()) {
                manager.videoSettings()->videoSource()->setRawValue(source);
                QVERIFY(manager.videoSettings()->streamConfigured());
            }
            // The appended 2 turns /live into /live2, so the next manager can get this address
            // only from the changed entry, not from the one moved at load.
            fact->setRawValue(address + QStringLiteral("2"));
            checkFile();
        }
        {
            // The next start reads the changed address from the store.
            SettingsManager manager(nullptr, nullptr);
            manager.setToolbox(nullptr);
            QCOMPARE(qvariant_cast<Fact*>(manager.videoSettings()->property(qPrintable(name)))->rawValue().toString(), address + QStringLiteral("2"));
            if (!source.isEmpty()) {
                // Not one of the offered choices: its first read sets it back.
                manager.videoSettings()->videoSource()->setRawValue(source);
                QVERIFY(manager.videoSettings()->streamConfigured());
            }
        }
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(storedValue(QStringLiteral("Video/aspectRatio")).toDouble(), 1.5);   // the rest stays in the file
        QCOMPARE(VntCredentialStore().value(SettingsFact::secretKey(QStringLiteral("Video"), name)), address + QStringLiteral("2"));
        // Rows without a source start as true because no logged address is required of them.
        bool addressLogged = source.isEmpty();
        for (const QString& message : qAsConst(loggedMessages)) {
            QVERIFY2(!message.contains(password), qPrintable(message));
            // The user name stays, while the password and its colon go. The changed address ending
            // in live2 matches too, since this is a substring test.
            addressLogged = addressLogged || message.contains(QLatin1String("rtsp://pilot@192.168.0.10:554/live"));
        }
        // The log still names the address, without the password.
        QVERIFY2(addressLogged, qPrintable(loggedMessages.join(QLatin1Char('\n'))));
    }

    void streamConfigured_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("udpPort");
        QTest::addColumn<QString>("rtspUrl");
        QTest::addColumn<QString>("tcpUrl");
        QTest::addColumn<bool>("configured");

        // Port and addresses are all filled in, yet a disabled source is not configured. In the
        // rows below only the chosen source's own setting counts: the UDP port has to be non-zero,
        // the RTSP address non-empty. Custom, H12 and T10 answer false whatever is filled in for
        // them here.
        QTest::newRow("disabled")       << "Video Stream Disabled" << 5600 << "rtsp://a" << "tcp://b" << false;
        QTest::newRow("no video")       << "No Video Available" << 5600 << "" << "" << false;
        QTest::newRow("udp264")         << "UDP h.264 Video Stream" << 5600 << "" << "" << true;
        QTest::newRow("udp265 port 0")  << "UDP h.265 Video Stream" << 0 << "" << "" << false;
        QTest::newRow("rtsp empty")     << "RTSP Video Stream" << 5600 << "" << "" << false;
        QTest::newRow("rtsp set")       << "RTSP Video Stream" << 5600 << "rtsp://a" << "" << true;
        QTest::newRow("tcp set")        << "TCP-MPEG2 Video Stream" << 5600 << "" << "tcp://b" << true;
        QTest::newRow("mpegts")         << "MPEG-TS (h.264) Video Stream" << 5600 << "" << "" << true;
        QTest::newRow("custom")         << "Custom Video Stream" << 5600 << "rtsp://a" << "tcp://b" << false;
        QTest::newRow("H12")            << "H12" << 5600 << "rtsp://a" << "" << false;
        QTest::newRow("T10")            << "T10" << 5600 << "" << "" << false;
    }

    void streamConfigured()
    {
        QFETCH(QString, source);
        QFETCH(int, udpPort);
        QFETCH(QString, rtspUrl);
        QFETCH(QString, tcpUrl);
        QFETCH(bool, configured);

        SettingsManager manager(nullptr, nullptr);
        manager.setToolbox(nullptr);
        VideoSettings* video = manager.videoSettings();
        // The accessor runs first and the new source is assigned afterwards, so a source outside
        // the offered choices is not set back by that first read.
        video->videoSource()->setRawValue(source);
        video->udpPort()->setRawValue(udpPort);
        video->rtspUrl()->setRawValue(rtspUrl);
        video->tcpUrl()->setRawValue(tcpUrl);
        QCOMPARE(video->streamConfigured(), configured);
    }
};

VNT_SETTINGS_TEST_MAIN(QGuiApplication, UnitsVideoSettingsTest, noChild)

#include "UnitsVideoSettingsTest.moc"
