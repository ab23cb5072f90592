#pragma once

// Shared set-up of the settings tests: an INI settings file of the test's own
// (in the empty home folder CTest gives every test), a clean slate per test
// function, and a main() that can also run a child-process mode.

#include "FactMetaData.h"
#include "Fact.h"
#include "VntCredentialStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

namespace SettingsTestSupport {

// Every QSettings of the process reads and writes this test's INI file.
inline void initApplicationNames(const char* appName)
{
    QCoreApplication::setOrganizationName(QStringLiteral("aerodesk.org"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("aerodesk.org"));
    QCoreApplication::setApplicationName(QString::fromLatin1(appName));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

// An empty settings file and credential store, and no leftover hooks.
inline void resetSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
    QFile::remove(VntCredentialStore::defaultFilePath());
    Fact::setSettingsMetaDataHook(Fact::SettingsMetaDataHook());
    FactMetaData::setUnitsSettingsReader(FactMetaData::UnitsSettingsReader());
}

inline QVariant storedValue(const QString& key)
{
    QSettings settings;
    return settings.value(key);
}

inline bool storedContains(const QString& key)
{
    QSettings settings;
    return settings.contains(key);
}

inline void store(const QString& key, const QVariant& value)
{
    QSettings settings;
    settings.setValue(key, value);
}

// Runs this test binary again with one argument and waits (bounded) for it.
struct ChildResult {
    bool                 finished = false;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int                  exitCode = 0;
    QByteArray           stdErr;
};

inline ChildResult runChild(const QString& argument, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                            int timeoutMsecs = kVntWaitMs)
{
    ChildResult result;
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), { argument });
    if (!child.waitForStarted(timeoutMsecs)) {
        return result;
    }
    result.finished = child.waitForFinished(timeoutMsecs);
    if (!result.finished) {
        child.kill();
        child.waitForFinished(2000);
        return result;
    }
    result.exitStatus = child.exitStatus();
    result.exitCode   = child.exitCode();
    result.stdErr     = child.readAllStandardError();
    return result;
}

} // namespace SettingsTestSupport

// main() of a settings test. CHILD_MAIN(argument) is called when the binary is
// started with one argument beginning with "--child-"; it returns the exit code.
#define VNT_SETTINGS_TEST_MAIN(APP_CLASS, TEST_CLASS, CHILD_MAIN)                 \
    int main(int argc, char* argv[])                                            \
    {                                                                           \
        APP_CLASS app(argc, argv);                                              \
        SettingsTestSupport::initApplicationNames(#TEST_CLASS);                 \
        if (argc == 2 && QByteArray(argv[1]).startsWith("--child-")) {           \
            return CHILD_MAIN(QString::fromLatin1(argv[1]));                    \
        }                                                                       \
        TEST_CLASS test;                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                              \
        return QTest::qExec(&test, argc, argv);                                 \
    }
