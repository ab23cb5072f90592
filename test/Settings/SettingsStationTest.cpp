// The settings inside the running station: the toolbox's settings manager
// builds the save folder tree on a fresh start and the language setting is
// applied by the application object.

#include "VntTestApp.h"

#include "AppSettings.h"
#include "QBreakpadHandler.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// Checks, inside the running application object, that start-up creates the save folder with its
// subfolders and points the crash-dump writer at the crash folder, and that changing the language
// fact switches the application's language. Both tests reach the settings through the
// application's toolbox, so they work on the live objects and not on a manager of their own.
class SettingsStationTest : public QObject
{
    Q_OBJECT

private:
    AppSettings* _appSettings() const { return vntApp()->toolbox()->settingsManager()->appSettings(); }

private slots:
    void freshStartBuildsSaveFolderTree()
    {
        AppSettings* app = _appSettings();
        QVERIFY(app);
        const QString expected = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                     .filePath(QGuiApplication::applicationDisplayName());
        QCOMPARE(app->savePath()->rawValue().toString(), expected);
        for (const char* sub : { "Parameters", "Telemetry", "Missions", "Logs", "Video", "Photo", "CrashLogs", "SrtmHgt", "Setting" }) {
            QVERIFY2(QDir(expected).exists(QString::fromLatin1(sub)), sub);
        }
        // The dump writer must already hold the same folder as the settings, or a crash would
        // leave its dump elsewhere.
        QCOMPARE(QBreakpadHandler::instance()->dumpPath(), app->crashSavePath());
    }

    void languageSettingIsApplied()
    {
        // The spy counts from here, so each assignment has to add exactly one signal: 1 after
        // French, 2 after English.
        QSignalSpy spy(vntApp(), &VntApplication::languageChanged);
        Fact* language = _appSettings()->language();

        language->setRawValue(6);   // French
        QCOMPARE(spy.count(), 1);
        QCOMPARE(vntApp()->getCurrentLanguage().language(), QLocale::French);

        language->setRawValue(4);   // English
        QCOMPARE(spy.count(), 2);
        QCOMPARE(vntApp()->getCurrentLanguage().language(), QLocale::English);
    }
};

VNT_TEST_APP_MAIN(SettingsStationTest)

#include "SettingsStationTest.moc"
