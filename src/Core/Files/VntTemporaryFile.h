#pragma once

#include <QFile>

// A file opened under a fresh unique name in the system's temporary folder,
// made from a name template: every "XXXXXX" is replaced by six random digits, or
// the digits are appended when the template has none. An absolute template
// names its own folder instead (the telemetry log keeps its folder that way). Opening for writing never
// takes over a file that already exists. With autoRemove set the destructor
// removes the file.
class VntTemporaryFile : public QFile
{
    Q_OBJECT

public:
    explicit VntTemporaryFile(const QString& fileTemplate, QObject* parent = nullptr);
    ~VntTemporaryFile() override;

    // Picks a new unique name and opens the file under it.
    bool open(OpenMode openMode = ReadWrite) override;

    void setAutoRemove(bool autoRemove) { _autoRemove = autoRemove; }
    bool autoRemove() const { return _autoRemove; }

    // Full path in the temporary folder of a name that no file uses yet.
    static QString uniqueTempFilePath(const QString& fileTemplate);

private:
    QString _template;
    bool    _autoRemove = false;
};
