// The two platform layers of the settings: the credential store that keeps
// secrets out of the settings file, and the crash-dump writer.

#include "SettingsTestSupport.h"

#include "QBreakpadHandler.h"

#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>

using namespace SettingsTestSupport;

namespace {

// Exercises the credential store and the crash-dump writer on real files in temporary folders,
// expecting both to produce files only their owner can read or write. The store tests write
// through one object and read through the same one or a second on the same path. The crash tests
// start this binary again through runChild: main() passes the argument to childMain, which takes
// the dump folder from the environment and dies, and the parent then inspects the exit status and
// the folder.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// For a 0600 file Qt can report 0x6600, owner plus user bits; the mask 0x7077 leaves 0x6000, which
// equals kOwnerOnly. Unmasked, the exact comparisons would fail.
QFileDevice::Permissions modeOf(const QString& path)
{
    // Owner, group and other bits only (Qt adds the "user" bits for the owner).
    return QFileInfo(path).permissions() & QFileDevice::Permissions(0x7077);
}

// Child mode: crash with the signal named in the argument, dumps going to VNT_DUMP_DIR.
int childMain(const QString& argument)
{
    // Has to come before the crash, which ends the process. An unset or empty variable gives an
    // empty path.
    QBreakpadHandler::instance()->setDumpPath(qEnvironmentVariable("VNT_DUMP_DIR"));
    if (argument == QLatin1String("--child-segv")) {
        std::raise(SIGSEGV);
    } else if (argument == QLatin1String("--child-abort")) {
        std::abort();
    } else if (argument == QLatin1String("--child-fpe")) {
        std::raise(SIGFPE);
    } else if (argument == QLatin1String("--child-null")) {
        // The pointer is itself volatile, so the optimiser has to load it and can't assume null,
        // and the volatile target keeps the read from being dropped. The result is a real fault,
        // not a raised signal.
        volatile int* volatile nowhere = nullptr;
        return *nowhere;
    }
    // Reached for an unknown argument; the parent then sees a normal exit, which fails its
    // CrashExit check.
    return 3;
}

} // namespace

class SettingsPlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void credentialStoreRoundTrip()
    {
        QTemporaryDir temp;
        // Neither sub nor folder exists yet, so the first setValue has to create them.
        const QString path = QDir(temp.path()).filePath("sub/folder/test.credentials");
        VntCredentialStore store(path);

        QVERIFY(!store.contains("a"));
        QCOMPARE(store.value("a", "fallback"), QStringLiteral("fallback"));
        QVERIFY(store.setValue("a", "one"));
        QVERIFY(store.setValue("b/c", "two words, ünïcode"));
        QCOMPARE(modeOf(path), kOwnerOnly);

        VntCredentialStore again(path);
        QCOMPARE(again.value("a"), QStringLiteral("one"));
        QCOMPARE(again.value("b/c"), QStringLiteral("two words, ünïcode"));

        // Removal through one object has to show in the other, so a store can't go on answering
        // from values it read earlier. Removing an absent key counts as success.
        QVERIFY(again.remove("a"));
        QVERIFY(!store.contains("a"));
        QVERIFY(store.contains("b/c"));
        QVERIFY(store.remove("not there"));

        // No temporary files are left next to the store.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList({ "test.credentials" }));
    }

    // A store whose mode was widened by hand is narrowed again by the next write.
    void credentialStoreRestrictsModeOnRewrite()
    {
        QTemporaryDir temp;
        const QString path = QDir(temp.path()).filePath("test.credentials");
        VntCredentialStore store(path);
        QVERIFY(store.setValue("k", "v1"));
        QVERIFY(QFile::setPermissions(path, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QVERIFY(store.setValue("k", "v2"));
        QCOMPARE(modeOf(path), kOwnerOnly);
        QCOMPARE(store.value("k"), QStringLiteral("v2"));
    }

    void credentialStoreDamagedFile()
    {
        QTemporaryDir temp;
        const QString path = QDir(temp.path()).filePath("test.credentials");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"k\": \"secret-value\"");   // truncated
        file.close();

        VntCredentialStore store(path);
        // Expected warnings are registered before the call that logs them, and one that never
        // comes fails the test. Two are needed: the read warns, and so does the write that
        // replaces the damaged content.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged"));
        QCOMPARE(store.value("k"), QString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged"));
        QVERIFY(store.setValue("k", "fresh"));
        QCOMPARE(store.value("k"), QStringLiteral("fresh"));
    }

    void credentialStoreDefaultsNextToSettings()
    {
        QCOMPARE(QFileInfo(VntCredentialStore::defaultFilePath()).absolutePath(),
                 QFileInfo(QSettings().fileName()).absolutePath());
        // The base name is the application name, which main() sets from the name of the test
        // class.
        QVERIFY(VntCredentialStore::defaultFilePath().endsWith(QStringLiteral("SettingsPlatformTest.credentials")));
    }

    void crashDumpWritten_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("signalLine");
        QTest::newRow("segv")    << "--child-segv"  << QByteArray("signal: 11 (SIGSEGV)");
        QTest::newRow("null")    << "--child-null"  << QByteArray("signal: 11 (SIGSEGV)");
        QTest::newRow("abort")   << "--child-abort" << QByteArray("signal: 6 (SIGABRT)");
        QTest::newRow("fpe")     << "--child-fpe"   << QByteArray("signal: 8 (SIGFPE)");
    }

    // The child dies of its signal, leaving one dump behind.
    void crashDumpWritten()
    {
        QFETCH(QString, argument);
        QFETCH(QByteArray, signalLine);

        QTemporaryDir dumps;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VNT_DUMP_DIR", dumps.path());
        environment.insert("QT_LOGGING_RULES", "*=false");
        const ChildResult child = runChild(argument, environment);
        // Checked first because a child that failed to start or timed out keeps the default
        // NormalExit. CrashExit then shows that the process still died of its signal after writing
        // the dump.
        QVERIFY(child.finished);
        QCOMPARE(child.exitStatus, QProcess::CrashExit);

        const QStringList files = QDir(dumps.path()).entryList({ "crash-*.txt" }, QDir::Files);
        QCOMPARE(files.count(), 1);
        QFile dump(QDir(dumps.path()).filePath(files.first()));
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QByteArray text = dump.readAll();
        QVERIFY2(text.contains(signalLine), text.constData());
        QVERIFY(text.contains("backtrace:\n"));
        QVERIFY(text.contains("pid: "));
        QVERIFY(text.count('\n') > 6);   // some frames
        QCOMPARE(modeOf(dump.fileName()), kOwnerOnly);
    }

    void noDumpWithoutFolder()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The empty value reaches setDumpPath as an empty path; the child still has to die of its
        // signal.
        environment.insert("VNT_DUMP_DIR", QString());
        const ChildResult child = runChild("--child-segv", environment);
        QVERIFY(child.finished);
        QCOMPARE(child.exitStatus, QProcess::CrashExit);
    }
};

VNT_SETTINGS_TEST_MAIN(QCoreApplication, SettingsPlatformTest, childMain)

#include "SettingsPlatformTest.moc"
