// The console log file under a flood: it rotates once and stays bounded.

#include "AppLogModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The application's part towards the console model: file logging wanted, in a folder.
class LogFolderHost : public AppLogFileHost
{
public:
    explicit LogFolderHost(const QString& folder) : _folder(folder) {}

    bool    consoleLogFileWanted() const override { return true; }
    QString consoleLogFolder() const override { return _folder; }
    void    consoleLogFileOpenFailed(const QString& fileName, const QString& error) override
    {
        QFAIL(qPrintable(fileName + QStringLiteral(" : ") + error));
    }

private:
    QString _folder;
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ConsoleLogFileTest : public QObject
{
    Q_OBJECT

private slots:
    void floodRotatesOnce()
    {
        QTemporaryDir folder;
        LogFolderHost host(folder.path());
        constexpr qint64 limit = 4096;
        AppLogModel::setMaxLogFileBytes(limit);
        AppLogModel::setFileHost(&host);

        const QString logPath     = QDir(folder.path()).filePath(QString::fromLatin1(AppLogModel::consoleLogFileName));
        const QString rotatedPath = logPath + QLatin1String(AppLogModel::rotatedLogFileSuffix);

        // Small lines: the first file fills up, rotates, and the second starts.
        int line = 0;
        for (; line < 1000 && !QFile::exists(rotatedPath); line++) {
            AppLogModel::log(QStringLiteral("line %1 of the flood").arg(line, 5, 10, QLatin1Char('0')));
        }
        QVERIFY(QFile::exists(rotatedPath));
        QCOMPARE(AppLogModel::instance()->logFileName(), logPath);
        QVERIFY(QFileInfo(rotatedPath).size() <= limit);
        QVERIFY(readFile(rotatedPath).startsWith("line 00000 of the flood\n"));

        // A long flood: never more than two files, each within the limit, the
        // newest line last in the current file and nothing lost at the seam.
        for (; line < 2000; line++) {
            AppLogModel::log(QStringLiteral("line %1 of the flood").arg(line, 5, 10, QLatin1Char('0')));
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).count(), 2);
        QVERIFY(QFileInfo(logPath).size() <= limit);
        QVERIFY(QFileInfo(rotatedPath).size() <= limit);
        const QByteArray current = readFile(logPath);
        const QByteArray rotated = readFile(rotatedPath);
        QVERIFY(current.endsWith("line 01999 of the flood\n"));
        const QList<QByteArray> rotatedLines = rotated.trimmed().split('\n');
        const QList<QByteArray> currentLines = current.trimmed().split('\n');
        const int lastRotated  = rotatedLines.last().mid(5, 5).toInt();
        const int firstCurrent = currentLines.first().mid(5, 5).toInt();
        QCOMPARE(firstCurrent, lastRotated + 1);

        // A line longer than the limit still gets written, alone in its file.
        const QString longLine(int(limit) + 100, QLatin1Char('x'));
        AppLogModel::log(longLine);
        QCOMPARE(readFile(logPath), longLine.toUtf8() + '\n');
        AppLogModel::log(QStringLiteral("after the long line"));
        QCOMPARE(readFile(logPath), QByteArray("after the long line\n"));

        // The model keeps its own bound meanwhile.
        QVERIFY(AppLogModel::instance()->rowCount() <= AppLogModel::maxLines);
        AppLogModel::setFileHost(nullptr);
    }
};

QTEST_GUILESS_MAIN(ConsoleLogFileTest)
#include "ConsoleLogFileTest.moc"
