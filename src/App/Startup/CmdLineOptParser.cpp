/*
 * Matches argv against a caller-supplied option table, writing results through the table's
 * pointers, and separately scans argv for the first graphics switch.
 */
#include "CmdLineOptParser.h"

#include <QByteArray>
#include <QString>

void parseCommandLineOptions(int argc, char* argv[], CommandLineOption* prgOpts, size_t cOpts)
{
    // Clearing first leaves each flag defined even without arguments. The optionArg strings are
    // not reset, so a caller's default survives.
    for (size_t i = 0; i < cOpts; i++) {
        *prgOpts[i].optionFound = false;
    }

    for (int iArg = 1; iArg < argc; iArg++) {
        const QString arg = QString::fromLocal8Bit(argv[iArg]);
        for (size_t iOpt = 0; iOpt < cOpts; iOpt++) {
            const QString option = QString::fromLatin1(prgOpts[iOpt].optionStr);
            if (arg.startsWith(QStringLiteral("%1:").arg(option))) {
                *prgOpts[iOpt].optionFound = true;
                // The extra 1 drops the colon: "--logging:abc" has 13 characters and the option 9,
                // so the last 3 remain.
                if (prgOpts[iOpt].optionArg) {
                    *prgOpts[iOpt].optionArg = arg.right(arg.length() - option.length() - 1);
                }
            } else if (arg == option) {
                *prgOpts[iOpt].optionFound = true;
            }
        }
    }
}

GraphicsSwitch findGraphicsSwitch(int argc, char* argv[])
{
    for (int i = 0; i < argc; i++) {
        if (qstrcmp(argv[i], "-angle") == 0) {
            return GraphicsSwitch::Angle;
        }
        if (qstrcmp(argv[i], "-swrast") == 0) {
            return GraphicsSwitch::SoftwareRaster;
        }
    }
    return GraphicsSwitch::None;
}
