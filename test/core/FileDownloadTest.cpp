#include "VntFileDownload.h"
#include "VntTemporaryFile.h"
#include "../common/VntPeerSkip.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// A throw-away self-signed key pair for the loopback TLS server of this test only.
const char kTestCertificate[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBkDCCATagAwIBAgIUBZcKBm+rnLGux2VQ3mm/5aYggJYwCgYIKoZIzj0EAwIw\n"
    "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNDA1NTQwOFoYDzIxMjYxMTIw\n"
    "MDU1NDA4WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAASiWvsA8Pe+XFkI1RIUpULqa6/KP/GDBTLCqBwM8FBILVML/H7B/eFD\n"
    "963SZ/4EGvhX8dJU1rUT40oFfXXhnInao2QwYjAdBgNVHQ4EFgQUudcErqav0cvc\n"
    "KILtyQKIEu4BuGwwHwYDVR0jBBgwFoAUudcErqav0cvcKILtyQKIEu4BuGwwDwYD\n"
    "VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC\n"
    "IQCt8PKP2mVoBJ62tBWBx9ZAWqO09XkOtchpDk+kcLez5QIgZOHSahRaY1lLg3mi\n"
    "icUx7hJrHpVBRfIfxTbpD8GNCU4=\n"
    "-----END CERTIFICATE-----\n";
const char kTestPrivateKey[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgUMIqi72JYWspwvD+\n"
    "YZURVHdIn2HqCZSl7tjMugdU4kKhRANCAASiWvsA8Pe+XFkI1RIUpULqa6/KP/GD\n"
    "BTLCqBwM8FBILVML/H7B/eFD963SZ/4EGvhX8dJU1rUT40oFfXXhnIna\n"
    "-----END PRIVATE KEY-----\n";

struct Response {
    int        status = 200;
    QByteArray location;
    QByteArray body;
};

// A minimal HTTP/1.1 server on a loopback ephemeral port: one request per
// connection, answered by the route function, then closed.
class TestHttpServer : public QTcpServer
{
public:
    using Route = std::function<Response(const QByteArray& path)>;

    TestHttpServer(bool tls, Route route) : _tls(tls), _route(std::move(route))
    {
        listen(QHostAddress::LocalHost, 0);
    }

    QString baseUrl() const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(_tls ? "https" : "http").arg(serverPort());
    }

    QList<QByteArray> requests;

protected:
    void incomingConnection(qintptr socketDescriptor) override
    {
        auto socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(socketDescriptor)) {
            delete socket;
            return;
        }
        auto buffer = QSharedPointer<QByteArray>::create();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer]() {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n")) {
                return;
            }
            const QByteArray path = buffer->split(' ').value(1);
            requests.append(path);
            const Response response = _route(path);
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
            if (!response.location.isEmpty()) {
                reply += "Location: " + response.location + "\r\n";
            }
            reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
            socket->write(reply + response.body);
            socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        if (_tls) {
            socket->setLocalCertificate(QSslCertificate(kTestCertificate));
            socket->setPrivateKey(QSslKey(kTestPrivateKey, QSsl::Ec));
            socket->startServerEncryption();
        }
    }

private:
    bool  _tls;
    Route _route;
};

struct Result {
    bool    finished = false;
    QString remoteFile;
    QString localFile;
    QString errorMsg;
    int     progressSignals = 0;
};

} // namespace

class FileDownloadTest : public QObject
{
    Q_OBJECT

private:
    QStringList _privateFolders;
    QTemporaryDir _sourceDir;

    Result runDownload(const QString& remoteFile)
    {
        VntFileDownload downloader;
        QSignalSpy completeSpy(&downloader, &VntFileDownload::downloadComplete);
        QSignalSpy progressSpy(&downloader, &VntFileDownload::downloadProgress);
        Result result;
        if (!downloader.download(remoteFile) || !completeSpy.wait(kVntWaitMs)) {
            return result;
        }
        result.finished        = completeSpy.count() == 1;
        result.remoteFile      = completeSpy.at(0).at(0).toString();
        result.localFile       = completeSpy.at(0).at(1).toString();
        result.errorMsg        = completeSpy.at(0).at(2).toString();
        result.progressSignals = progressSpy.count();
        if (!result.localFile.isEmpty()) {
            _privateFolders.append(QFileInfo(result.localFile).absolutePath());
        }
        return result;
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The file lies in a folder of its own directly inside the temporary folder.
    static bool inPrivateFolder(const QString& localFile)
    {
        const QFileInfo info(localFile);
        const QString tempPath = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).canonicalPath();
        const QFileInfo folder(info.canonicalPath());
        return info.exists() && folder.canonicalPath() == tempPath && folder.fileName().contains("-download-")
               && QFile(folder.canonicalFilePath()).permissions() == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    }

    static Response route(const QByteArray& path)
    {
        if (path == "/loop") {
            return { 302, "/loop", {} };
        }
        if (path == "/rel/start") {
            return { 302, "../files/list.txt", {} };
        }
        if (path == "/to-file") {
            return { 302, "file:///etc/hostname", {} };
        }
        if (path == "/to-dotdot") {
            return { 302, "/x/..", {} };
        }
        if (path == "/missing") {
            return { 404, {}, "nothing here" };
        }
        return { 200, {}, "payload " + path };
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName("FileDownloadTest");
    }

    void cleanupTestCase()
    {
        for (const QString& folder : qAsConst(_privateFolders)) {
            QDir(folder).removeRecursively();
        }
    }

    void localFile()
    {
        const QString source = _sourceDir.filePath("x.json");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"a\": 1}");
        file.close();

        const Result result = runDownload(source);
        QVERIFY(result.finished);
        QCOMPARE(result.errorMsg, QString());
        QCOMPARE(result.remoteFile, source);
        QCOMPARE(QFileInfo(result.localFile).fileName(), QStringLiteral("x.json"));
        QVERIFY(inPrivateFolder(result.localFile));
        QCOMPARE(readFile(result.localFile), QByteArray("{\"a\": 1}"));

        const Result missing = runDownload(_sourceDir.filePath("absent.json"));
        QVERIFY(missing.finished);
        QVERIFY(!missing.errorMsg.isEmpty());
        QCOMPARE(missing.localFile, QString());
    }

    void badRequests()
    {
        VntFileDownload downloader;
        QTest::ignoreMessage(QtWarningMsg, "downloadFile empty");
        QVERIFY(!downloader.download(QString()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Remote URL is invalid"));
        QVERIFY(!downloader.download("http://exa mple.com/%zz"));
    }

    void http_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("plain")          << "/files/x.json"          << "x.json"         << QByteArray("payload /files/x.json");
        QTest::newRow("query cut")      << "/files/list.txt?lang=en" << "list.txt"      << QByteArray("payload /files/list.txt?lang=en");
        QTest::newRow("trailing slash") << "/files/"                << "DownloadedFile" << QByteArray("payload /files/");
        QTest::newRow("relative redirect") << "/rel/start"          << "list.txt"       << QByteArray("payload /files/list.txt");
        QTest::newRow("encoded slashes") << "/a/..%2F..%2Fescape"   << "escape"         << QByteArray("payload /a/..%2F..%2Fescape");
        QTest::newRow("encoded dots")   << "/a/%2E%2E"              << "DownloadedFile" << QByteArray();
        QTest::newRow("redirect to ..") << "/to-dotdot"             << "DownloadedFile" << QByteArray();
    }

    void http()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, body);

        TestHttpServer server(false, &FileDownloadTest::route);
        QVERIFY(server.isListening());
        const QString url = server.baseUrl() + path;

        if (fileName == QLatin1String("DownloadedFile")) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unabled to parse filename from remote url"));
        }
        const Result result = runDownload(url);
        QVERIFY(result.finished);
        QCOMPARE(result.errorMsg, QString());
        QCOMPARE(result.remoteFile, url);                       // redirects keep the first address
        QCOMPARE(QFileInfo(result.localFile).fileName(), fileName);
        QVERIFY(inPrivateFolder(result.localFile));
        if (!body.isEmpty()) {
            QCOMPARE(readFile(result.localFile), body);
        }
        QVERIFY(result.progressSignals > 0);
    }

    void sameNameTwiceReplacesNothing()
    {
        TestHttpServer server(false, &FileDownloadTest::route);
        const Result first = runDownload(server.baseUrl() + "/files/a.bin");
        const Result second = runDownload(server.baseUrl() + "/other/a.bin");
        QVERIFY(first.finished && second.finished);
        QVERIFY(first.localFile != second.localFile);
        QCOMPARE(readFile(first.localFile), QByteArray("payload /files/a.bin"));
        QCOMPARE(readFile(second.localFile), QByteArray("payload /other/a.bin"));
    }

    void httpErrors()
    {
        TestHttpServer server(false, &FileDownloadTest::route);

        const Result missing = runDownload(server.baseUrl() + "/missing");
        QVERIFY(missing.finished);
        QCOMPARE(missing.errorMsg, QStringLiteral("Error: File Not Found"));
        QCOMPARE(missing.localFile, QString());

        // A redirect loop stops after the bound: the first request and ten redirects.
        const Result loop = runDownload(server.baseUrl() + "/loop");
        QVERIFY(loop.finished);
        QVERIFY2(loop.errorMsg.contains("too many redirects"), qPrintable(loop.errorMsg));
        QCOMPARE(loop.localFile, QString());
        QCOMPARE(server.requests.count(QByteArray("/loop")), VntFileDownload::maxRedirects + 1);

        // A server may not send the station to its own files.
        const Result toFile = runDownload(server.baseUrl() + "/to-file");
        QVERIFY(toFile.finished);
        QVERIFY2(toFile.errorMsg.contains("refused"), qPrintable(toFile.errorMsg));
        QCOMPARE(toFile.localFile, QString());
    }

    void httpsNeverFollowedToHttp()
    {
        if (!QSslSocket::supportsSsl()) {
            VNT_SKIP_WITHOUT_PEER("no TLS support");
        }
        // The test server's certificate is self-signed; trust is not under test here.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        QSslConfiguration::setDefaultConfiguration(config);

        TestHttpServer plain(false, &FileDownloadTest::route);
        const QByteArray plainTarget = (plain.baseUrl() + "/files/x.json").toUtf8();
        TestHttpServer secure(true, [plainTarget](const QByteArray& path) -> Response {
            if (path == "/down") {
                return { 302, plainTarget, {} };
            }
            if (path == "/across") {
                return { 302, "/files/y.txt", {} };
            }
            return route(path);
        });

        const Result down = runDownload(secure.baseUrl() + "/down");
        QVERIFY(down.finished);
        QVERIFY2(down.errorMsg.contains("https to http refused"), qPrintable(down.errorMsg));
        QCOMPARE(down.localFile, QString());
        QVERIFY(plain.requests.isEmpty());

        const Result across = runDownload(secure.baseUrl() + "/across");
        QVERIFY(across.finished);
        QCOMPARE(across.errorMsg, QString());
        QCOMPARE(readFile(across.localFile), QByteArray("payload /files/y.txt"));
    }

    void temporaryFile_data()
    {
        QTest::addColumn<QString>("fileTemplate");
        QTest::addColumn<QString>("pattern");

        QTest::newRow("placeholder") << "FlightDataXXXXXX.mavlink" << "^FlightData\\d{6}\\.mavlink$";
        QTest::newRow("appended")    << "FlightData.tlog"          << "^FlightData\\.tlog\\d{6}$";
        QTest::newRow("twice")       << "aXXXXXXbXXXXXX"           << "^a(\\d{6})b\\1$";
    }

    void temporaryFile()
    {
        QFETCH(QString, fileTemplate);
        QFETCH(QString, pattern);

        QString path;
        {
            VntTemporaryFile file(fileTemplate);
            file.setAutoRemove(true);
            QVERIFY(file.open(QIODevice::WriteOnly));
            path = file.fileName();
            QCOMPARE(QFileInfo(path).absolutePath(), QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).absolutePath());
            QVERIFY2(QRegularExpression(pattern).match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
            QVERIFY(file.write("abc") == 3);
            file.close();
            QVERIFY(QFile::exists(path));

            // A second file from the same template gets another name.
            VntTemporaryFile other(fileTemplate);
            QVERIFY(other.open(QIODevice::WriteOnly));
            QVERIFY(other.fileName() != path);
            other.close();
            QVERIFY(other.remove());
        }
        QVERIFY(!QFile::exists(path));   // auto-remove
    }

    // The telemetry log gives a template with a folder of its own, and a name
    // already taken there is never opened again.
    void temporaryFileInOwnFolder()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        VntTemporaryFile file(folder.filePath("FlightDataXXXXXX.mavlink"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(QFileInfo(file.fileName()).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
        QVERIFY(QRegularExpression("^FlightData\\d{6}\\.mavlink$").match(QFileInfo(file.fileName()).fileName()).hasMatch());

        VntTemporaryFile other(folder.filePath("FlightDataXXXXXX.mavlink"));
        QVERIFY(other.open(QIODevice::ReadWrite));
        QVERIFY(other.fileName() != file.fileName());
    }
};

QTEST_GUILESS_MAIN(FileDownloadTest)
#include "FileDownloadTest.moc"
