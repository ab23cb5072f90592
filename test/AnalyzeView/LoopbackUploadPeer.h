/*
 * Plays the server side of an HTTP upload on the local machine, so that a client's handling of
 * each outcome can be checked along with the exact bytes it sent. Each accepted socket collects
 * its bytes in its own buffer until one request is complete; the request is then split into form
 * parts, recorded, and treated as the current mode says. Recording comes before the reply, so a
 * client that has its answer already finds its request listed. Everything runs on signals of the
 * server's thread, which therefore needs a running event loop.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A flight-log service on loopback (plain HTTP): reads each POST whole (by
// its Content-Length), records it with its multipart form parts in order,
// and answers with the status set, closes without an answer, holds the
// connection open without answering, or redirects.
class LoopbackUploadPeer : public QTcpServer
{
public:
    // Answer is the one mode that uses the status given to setMode(); Redirect uses the location
    // given to setRedirect().
    enum class Mode { Answer, Close, Hold, Redirect };

    struct Part {
        QByteArray name;
        QByteArray fileName;     // empty for plain fields
        QByteArray contentType;
        QByteArray body;
    };
    // The path is the request line's second word, so it still holds a query string if one was
    // sent.
    struct Request {
        QByteArray  method;
        QByteArray  path;
        QList<Part> parts;
    };

    // Port 0 lets the system pick a free port, so url() is of use only after this returned true.
    bool start() { return listen(QHostAddress::LocalHost, 0); }
    QString url(const QString& path = QStringLiteral("/upload")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

    // The mode is read when a request is complete, so a change also applies to requests still
    // arriving.
    void setMode(Mode mode, int status = 200) { _mode = mode; _status = status; }
    // Sets the target alone; setMode(Mode::Redirect) is needed as well.
    void setRedirect(const QByteArray& location) { _location = location; }

    QList<Request> requests() const { return _requests; }
    // Connections accepted so far (a request may still be arriving).
    int connections() const { return _connections; }

protected:
    // Takes the descriptor over itself and queues nothing, so nextPendingConnection() has nothing
    // to hand out.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        _connections++;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() { _read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    // Runs on every readyRead, and a request may come in many pieces: until it is whole this
    // returns and leaves the bytes in the buffer for the next call.
    void _read(QTcpSocket* socket)
    {
        QByteArray& buffer = _buffers[socket];
        buffer.append(socket->readAll());
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off. The request line goes through the loop too but matches neither key.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        int length = 0;
        QByteArray boundary;
        for (const QByteArray& raw : lines) {
            const QByteArray line = raw.trimmed();
            const int colon = line.indexOf(':');
            const QByteArray key = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (key == "content-length") {
                length = value.toInt();
            } else if (key == "content-type") {
                const int at = value.indexOf("boundary=");
                if (at >= 0) {
                    // Skips the 9 characters of "boundary=". The value may be quoted in the
                    // header, while the delimiters in the body carry no quotes.
                    boundary = value.mid(at + 9);
                    boundary.replace('"', "");
                }
            }
        }
        // The 4 is the blank line's "\r\n\r\n": with headerEnd at 120 and a length of 500, parsing
        // waits for 624 bytes. Without a Content-Length the request ends with its headers.
        if (buffer.size() < headerEnd + 4 + length) {
            return;
        }
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path   = first.value(1);
        request.parts  = _parts(buffer.mid(headerEnd + 4, length), boundary);
        _requests.append(request);
        // Ends the life of the buffer reference, so nothing below may use it.
        _buffers.remove(socket);

        switch (_mode) {
        case Mode::Answer: {
            const QByteArray body = QByteArrayLiteral("{\"url\":\"/plot_app?log=1\"}");
            socket->write("HTTP/1.1 " + QByteArray::number(_status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the bytes written above have been sent.
            socket->disconnectFromHost();
            break;
        }
        case Mode::Redirect:
            // Status 307 makes a client that follows it repeat the same method and body at the new
            // location.
            socket->write("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + _location
                          + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            break;
        case Mode::Close:
            socket->disconnectFromHost();
            break;
        case Mode::Hold:
            break;
        }
    }

    static QList<Part> _parts(const QByteArray& body, const QByteArray& boundary)
    {
        QList<Part> parts;
        // An empty boundary would make the delimiter a bare "--", which could match anywhere in
        // the body.
        if (boundary.isEmpty()) {
            return parts;
        }
        const QByteArray delimiter = "--" + boundary;
        int at = body.indexOf(delimiter);
        while (at >= 0) {
            const int start = at + delimiter.size();
            // The delimiter followed by "--" marks the end of the form.
            if (body.mid(start, 2) == "--") {
                break;
            }
            const int next = body.indexOf(delimiter, start);
            // A part with no delimiter after it was cut short and is not recorded.
            if (next < 0) {
                break;
            }
            // "\r\n" headers "\r\n\r\n" body "\r\n"
            const QByteArray raw = body.mid(start + 2, next - start - 4);
            const int split = raw.indexOf("\r\n\r\n");
            Part part;
            for (const QByteArray& line : raw.left(split).split('\n')) {
                const QByteArray trimmed = line.trimmed();
                if (trimmed.toLower().startsWith("content-type:")) {
                    part.contentType = trimmed.mid(13).trimmed();
                } else if (trimmed.toLower().startsWith("content-disposition:")) {
                    part.name     = _quoted(trimmed, "name=\"");
                    part.fileName = _quoted(trimmed, "filename=\"");
                }
            }
            part.body = raw.mid(split + 4);
            parts.append(part);
            // The delimiter that ended this part also opens the next one.
            at = next;
        }
        return parts;
    }

    static QByteArray _quoted(const QByteArray& line, const QByteArray& key)
    {
        // The leading "; " keeps a search for name=" from matching inside filename=".
        int at = line.indexOf("; " + key);
        if (at < 0) {
            return {};
        }
        // Steps over "; " and the key. In Content-Disposition: form-data; name="email" the match
        // is at 30 and the key has 6 characters, so the value starts at 38 and runs 5 characters
        // to the closing quote.
        at += key.size() + 2;
        return line.mid(at, line.indexOf('"', at) - at);
    }

    Mode           _mode   = Mode::Answer;
    int            _status = 200;
    QByteArray     _location;
    QList<Request> _requests;
    int            _connections = 0;
    // Bytes of requests not yet whole, kept per socket so that parallel uploads do not mix.
    QHash<QTcpSocket*, QByteArray> _buffers;
};
