/*
 * Runs VntZlib::inflateGzipFile on files in a temporary directory and checks both its return value
 * and what it leaves at the output path. A table of named inputs drives one test body: rows marked
 * ok compare the output with the expected bytes, the others require that no output file remains.
 * Separate tests cover the output limit and an absent input. The tests share one directory, so the
 * table's test body resets its output file before the call.
 */
#include "VntTestGzip.h"
#include "VntZlib.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

namespace {

QByteArray gzip(const QByteArray& data, int level = Z_DEFAULT_COMPRESSION)
{
    return vntTestGzip(data, level);
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    // The fixed seed gives the same bytes on each run, so a failing row can be repeated.
    QRandomGenerator generator(42);
    for (char& b : bytes) {
        b = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

} // namespace

class ZlibTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;

    QString writeFile(const QString& name, const QByteArray& content)
    {
        QFile file(_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            return QString();
        }
        // Returning destroys file, which flushes and closes it, so the content is complete before
        // the caller uses the path.
        return file.fileName();
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void inflate_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray text = QByteArray("{\"fileType\": \"FactMetaData\"}\n").repeated(2000);
        const QByteArray noise = randomBytes(5120 * 7 + 13);
        const QByteArray exact = randomBytes(5120 * 4);
        const QByteArray textGz = gzip(text);
        const QByteArray noiseGz = gzip(noise);

        QTest::newRow("text")             << textGz << true << text;
        QTest::newRow("incompressible")   << noiseGz << true << noise;
        QTest::newRow("stored blocks")    << gzip(exact, 0) << true << exact;
        QTest::newRow("empty payload")    << gzip(QByteArray()) << true << QByteArray();
        QTest::newRow("empty file")       << QByteArray() << true << QByteArray();
        QTest::newRow("trailing bytes")   << textGz + "garbage" << true << text;
        // A gzip stream ends with a 4-byte CRC-32 and a 4-byte length, so this cut removes just
        // the length.
        QTest::newRow("truncated tail")   << textGz.left(textGz.size() - 4) << false << QByteArray();
        QTest::newRow("truncated middle") << noiseGz.left(noiseGz.size() / 2) << false << QByteArray();
        QTest::newRow("header only")      << textGz.left(10) << false << QByteArray();
        QTest::newRow("not gzip")         << QByteArray("plain text, not compressed") << false << QByteArray();

        QByteArray corrupt = textGz;
        // The CRC sits at size - 8 to size - 5, so this inverts its third byte and leaves the
        // compressed data intact.
        corrupt[corrupt.size() - 6] = static_cast<char>(corrupt[corrupt.size() - 6] ^ 0xff);   // crc
        QTest::newRow("bad crc")          << corrupt << false << QByteArray();
    }

    void inflate()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, ok);
        QFETCH(QByteArray, expected);

        const QString in = writeFile("in.gz", input);
        const QString out = _dir.filePath("out.json");
        QFile::remove(out);
        // Old content at the output path: success has to replace it and failure has to remove it.
        writeFile("out.json", "stale content");

        if (!ok) {
            // Must be registered before the call; QtTest also fails the row if the warning does
            // not come.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VntZlib::inflateGzipFile: "));
        }
        QCOMPARE(VntZlib::inflateGzipFile(in, out), ok);
        if (ok) {
            QCOMPARE(readFile(out), expected);
        } else {
            // No partial output may pass for the real file.
            QVERIFY(!QFile::exists(out));
        }
    }

    // A small archive from outside must not fill the disk: output above the
    // limit fails and leaves nothing.
    void outputLimit()
    {
        const QByteArray text = QByteArray(100000, 'a');
        const QString in = writeFile("big.gz", gzip(text));
        const QString out = _dir.filePath("big.out");

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VntZlib::inflateGzipFile: output larger than"));
        QVERIFY(!VntZlib::inflateGzipFile(in, out, 1000));
        QVERIFY(!QFile::exists(out));

        // A limit equal to the output size, 100000 bytes, still has to succeed: the bound is
        // inclusive.
        QVERIFY(VntZlib::inflateGzipFile(in, out, text.size()));
        QCOMPARE(readFile(out), text);
    }

    void missingInput()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VntZlib::inflateGzipFile: open input file failed"));
        QVERIFY(!VntZlib::inflateGzipFile(_dir.filePath("absent.gz"), _dir.filePath("absent.out")));
        QVERIFY(!QFile::exists(_dir.filePath("absent.out")));
    }
};

QTEST_GUILESS_MAIN(ZlibTest)
#include "ZlibTest.moc"
