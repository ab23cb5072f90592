#include "VntTemporaryFile.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace {

// Another process may create the chosen name between the check and the open;
// a few fresh names make that harmless.
constexpr int kOpenAttempts = 16;

} // namespace

VntTemporaryFile::VntTemporaryFile(const QString& fileTemplate, QObject* parent)
    : QFile(parent)
    , _template(fileTemplate)
{
}

VntTemporaryFile::~VntTemporaryFile()
{
    if (_autoRemove) {
        remove();
    }
}

bool VntTemporaryFile::open(OpenMode openMode)
{
    // When writing, insist on a new file so that nothing planted under the name
    // (a file or a link) is written through.
    const bool writing = openMode & WriteOnly;
    if (writing) {
        openMode |= NewOnly;
    }
    for (int attempt = 0; attempt < kOpenAttempts; attempt++) {
        setFileName(uniqueTempFilePath(_template));
        if (QFile::open(openMode)) {
            return true;
        }
        if (!writing || !exists()) {
            return false;
        }
    }
    return false;
}

QString VntTemporaryFile::uniqueTempFilePath(const QString& fileTemplate)
{
    const QString tempPath = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QDir tempDir(tempPath);
    const QString placeholder = QStringLiteral("XXXXXX");

    QString fileName;
    do {
        QString digits;
        for (int i = 0; i < 6; i++) {
            digits += QChar(QLatin1Char('0' + static_cast<char>(static_cast<quint32>(QRandomGenerator::global()->generate64()) % 10)));
        }
        if (fileTemplate.contains(placeholder)) {
            fileName = fileTemplate;
            fileName.replace(placeholder, digits);
        } else {
            fileName = fileTemplate + digits;
        }
    } while (tempDir.exists(fileName));

    return tempDir.filePath(fileName);
}
