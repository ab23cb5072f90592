/*
 * Serves QML file dialogs with thin calls into QDir, QFile and QUrl. Listing and name completion
 * take the same wildcard filters, such as "*.txt": getFiles() hands them to QDir, while
 * fullyQualifiedFilename() picks the extensions out of them by itself and works on strings alone,
 * without looking at the disk. No call depends on an earlier one.
 */
#include "VntFileDialogController.h"

#include "VntLoggingCategory.h"

#include <QDir>
#include <QFile>

VNT_LOGGING_CATEGORY(VntFileDialogControllerLog, "VntFileDialogControllerLog")

QStringList VntFileDialogController::getFiles(const QString& directoryPath, const QStringList& nameFilters)
{
    qCDebug(VntFileDialogControllerLog) << "getFiles" << directoryPath << nameFilters;

    QDir dir(directoryPath);
    dir.setFilter(QDir::Files | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Name);
    // An empty filter list leaves the listing unrestricted, so all plain files of the folder come
    // back.
    dir.setNameFilters(nameFilters);
    const QStringList files = dir.entryList();
    for (const QString& file : files) {
        qCDebug(VntFileDialogControllerLog) << "getFiles found" << file;
    }
    return files;
}

QString VntFileDialogController::fullyQualifiedFilename(const QString& directoryPath, const QString& filename,
                                                        const QStringList& nameFilters)
{
    QString name = filename;
    // Without filters there is no extension to append, so the name counts as complete from the
    // start.
    bool found = true;
    QString firstExtension;

    if (!nameFilters.isEmpty()) {
        found = false;
        for (const QString& filter : nameFilters) {
            if (filter.startsWith(QLatin1String("*."))) {
                const QString extension = filter.mid(2);
                // "*.*" names no extension, so it is neither compared with the name nor kept as
                // the one to append.
                if (extension == QLatin1String("*")) {
                    continue;
                }
                // Keeps the first extension but goes on comparing the later ones: with "*.plan"
                // and "*.txt", "survey.txt" stays as it is, while "survey" becomes "survey.plan".
                if (firstExtension.isEmpty()) {
                    firstExtension = extension;
                }
                if (filename.endsWith(extension)) {
                    found = true;
                    break;
                }
            } else if (filter != QLatin1String("*")) {
                qCWarning(VntFileDialogControllerLog) << "unsupported name filter format" << filter;
            }
        }
    }

    if (!found) {
        name = QStringLiteral("%1.%2").arg(filename, firstExtension);
    }
    return directoryPath + QLatin1Char('/') + name;
}

bool VntFileDialogController::fileExists(const QString& filename)
{
    return QFile::exists(filename);
}

void VntFileDialogController::deleteFile(const QString& filename)
{
    QFile::remove(filename);
}

QString VntFileDialogController::urlToLocalFile(QUrl url)
{
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

QString VntFileDialogController::fullFolderPathToShortMobilePath(const QString& fullFolderPath)
{
    qCWarning(VntFileDialogControllerLog) << "VntFileDialogController::fullFolderPathToShortMobilePath should only be used in mobile builds";
    return fullFolderPath;
}
