#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

// File services of the station's own QML file dialogs: listing a folder,
// completing a file name with an extension from the dialog's name filters,
// and small file operations. Holds no state.
class VntFileDialogController : public QObject
{
    Q_OBJECT

public:
    explicit VntFileDialogController(QObject* parent = nullptr) : QObject(parent) {}

    // Names (without path) of the plain files in directoryPath that match a
    // wildcard filter, sorted by name; empty for a missing folder.
    Q_INVOKABLE QStringList getFiles(const QString& directoryPath, const QStringList& nameFilters);

    // directoryPath/filename, with ".<ext>" of the first "*.<ext>" filter
    // appended when filename ends with none of the filters' extensions
    // (compared case-sensitively). With no filters the name stays as it is.
    Q_INVOKABLE QString fullyQualifiedFilename(const QString& directoryPath, const QString& filename,
                                               const QStringList& nameFilters = QStringList());

    Q_INVOKABLE bool    fileExists(const QString& filename);
    // The outcome is not reported.
    Q_INVOKABLE void    deleteFile(const QString& filename);
    // Empty for a URL that is not a local file.
    Q_INVOKABLE QString urlToLocalFile(QUrl url);
    // Desktop builds have no short mobile paths: the argument, with a warning.
    Q_INVOKABLE QString fullFolderPathToShortMobilePath(const QString& fullFolderPath);
};
