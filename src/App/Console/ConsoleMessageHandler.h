#pragma once

#include <QString>
#include <QtGlobal>

class QMessageLogContext;

// The process-wide message handler of the console log. Every message becomes
// one line "[<type letter>] at <file>:<line> - \"<message>\"" that goes to the
// console model (except the "qt.quick*" categories) and to the handler it
// replaced; critical and fatal lines also reach the main window's critical
// banner, on the GUI thread whichever thread logged them. A message without a
// source position reads "[<letter>] - \"<message>\"", and a message that
// arrives quoted loses that pair of quotes. Failures of the speech output
// ("qt.speech*" categories) are kept once each, as warnings, and raise no banner.
namespace ConsoleMessageHandler
{
    // Installs the handler, keeping the one it replaces to chain to (installing
    // again over another handler chains to that one instead).
    void install();
    // Installs the handler with the console written in blocks
    // (VntBufferedConsole) in Qt's message format instead of chaining each
    // line to the handler it replaced. Fatal messages are written at once.
    void installBuffered();
    // Restores the handler it replaced.
    void uninstall();

    // "D" debug, "E" warning, "!" critical, "X" fatal, "I" info.
    QString typeLetter(QtMsgType type);
    QString formatLine(QtMsgType type, const QMessageLogContext& context, const QString& message);

    void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
}
