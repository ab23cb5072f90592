#pragma once

#include <QByteArray>
#include <QString>

// The LZW variant of TIFF (compression 5): codes read most significant bit
// first, Clear = 256, End of Information = 257, code widths growing from 9 to
// 12 bits one entry early, a table of 4096 entries.
//
// The table is held as (prefix code, last byte) pairs, so decoding never
// copies a table entry: each output string is written backwards into place.

struct DemLzwResult
{
    QByteArray bytes;   // what was decoded (possibly empty)
    bool       ok = true;
    QString    error;   // why decoding was refused, when !ok
};

// Decodes one strip or tile of length bytes. At most maxOutput bytes are kept
// (the chunk's expected size): anything a chunk would decode beyond them is
// never needed, and stopping there bounds what a hostile file can make us
// allocate. Refuses (ok false) a code that names no entry yet, a code other
// than a single byte right after Clear, and a table that would grow past its
// 4096 entries without a Clear.
DemLzwResult LZW_Decode(const char* bytes, int length, int maxOutput);
