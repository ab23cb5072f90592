#pragma once

#include <QByteArray>
#include <QString>

class QXmlStreamReader;

// Bounds for XML files the station reads from its own folders. Those files may
// have been replaced or damaged (a firmware image writes them), so they are
// read whole only when small, and their nesting is checked while reading: a
// hostile file must not take gigabytes or freeze the window.
namespace VntXmlLimits
{
    // Far above any metadata file the station ships or caches (about 2 MB).
    constexpr qint64 maxMetaDataFileBytes = 16 * 1024 * 1024;
    // The metadata formats nest a handful of levels deep.
    constexpr int maxMetaDataDepth = 16;

    // Reads the whole file into bytes when it holds at most maxBytes. On
    // failure bytes is empty and error says why ("Unable to open file: ...",
    // "File too large: N bytes").
    bool readFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString& error);

    // False when an element of the document nests deeper than maxDepth. A
    // separate pass over the bytes, so that readers that skip through
    // elements (readElementText) need no bookkeeping; a document with an
    // XML error before that depth passes and its reader reports the error.
    bool nestingWithin(const QByteArray& bytes, int maxDepth = maxMetaDataDepth);

    // Follows the element depth of a reader that sees every start and end
    // element (no readElementText): call it after every readNext().
    class DepthGuard
    {
    public:
        explicit DepthGuard(int maxDepth = maxMetaDataDepth) : _maxDepth(maxDepth) {}
        // True once an element nests deeper than the limit.
        bool tooDeep(const QXmlStreamReader& xml);

    private:
        int _maxDepth;
        int _depth = 0;
    };
}
