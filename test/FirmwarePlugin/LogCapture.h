#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every log line of its lifetime instead of printing it, so that a test
// can look for the line a case must give (debug lines of the readers included).
class LogCapture
{
public:
    LogCapture() : _previous(qInstallMessageHandler(_capture)) { _lines.clear(); }
    ~LogCapture() { qInstallMessageHandler(_previous); }

    static bool contains(const QString& text)
    {
        for (const QString& line : qAsConst(_lines)) {
            if (line.contains(text)) {
                return true;
            }
        }
        return false;
    }

    static const QStringList& lines() { return _lines; }

private:
    static void _capture(QtMsgType, const QMessageLogContext&, const QString& message) { _lines.append(message); }

    static inline QStringList _lines;
    QtMessageHandler          _previous;
};
