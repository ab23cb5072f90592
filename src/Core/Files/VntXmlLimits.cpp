/*
 * Bounds XML input twice: by bytes while loading it from disk, and by element depth in a trial
 * parse that builds nothing. The depth count lives in DepthGuard, which nestingWithin feeds one
 * token at a time, stopping at the first element that is too deep.
 */
#include "VntXmlLimits.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

namespace VntXmlLimits
{

bool readFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString& error)
{
    bytes.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Unable to open file: %1").arg(file.errorString());
        return false;
    }
    if (file.size() > maxBytes) {
        error = QStringLiteral("File too large: %1 bytes").arg(file.size());
        return false;
    }
    // Read one byte past the limit: a file that grows while read is refused too.
    bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        bytes.clear();
        error = QStringLiteral("File too large: more than %1 bytes").arg(maxBytes);
        return false;
    }
    return true;
}

bool nestingWithin(const QByteArray& bytes, int maxDepth)
{
    QXmlStreamReader xml(bytes);
    DepthGuard       depth(maxDepth);
    while (!xml.atEnd()) {
        xml.readNext();
        if (depth.tooDeep(xml)) {
            return false;
        }
    }
    return true;
}

bool DepthGuard::tooDeep(const QXmlStreamReader& xml)
{
    // The root counts as depth 1, so with a limit of 16 the sixteenth nested element passes and
    // the seventeenth fails.
    if (xml.isStartElement()) {
        ++_depth;
    } else if (xml.isEndElement()) {
        --_depth;
    }
    return _depth > _maxDepth;
}

} // namespace VntXmlLimits
