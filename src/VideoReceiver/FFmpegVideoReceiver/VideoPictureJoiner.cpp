#include "VideoPictureJoiner.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

namespace {
// H.264 unit types (ITU-T H.264 table 7-1): slices 1 to 5, SPS 7, PPS 8.
bool h264Slice(int type) { return type >= 1 && type <= 5; }
bool h264ParameterSet(int type) { return type == 7 || type == 8; }
// H.265 unit types (ITU-T H.265 table 7-1): slices 0 to 31, VPS 32, SPS 33, PPS 34.
bool hevcSlice(int type) { return type >= 0 && type <= 31; }
bool hevcParameterSet(int type) { return type >= 32 && type <= 34; }

// The offset of the unit after the start code at or after from; -1 when none.
int nextUnit(const unsigned char* data, int size, int from)
{
    for (int i = from; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            return i + 3;
        }
    }
    return -1;
}
} // namespace

VideoPictureJoiner::VideoPictureJoiner() = default;

VideoPictureJoiner::~VideoPictureJoiner()
{
    _release();
}

void VideoPictureJoiner::_release()
{
    av_packet_free(&_held);
    for (AVPacket*& packet : _ready) {
        av_packet_free(&packet);
    }
    _readyCount = 0;
}

void VideoPictureJoiner::reset(int codecId)
{
    _release();
    _codec = codecId;
    _joined = 0;
}

VideoPictureJoiner::Look VideoPictureJoiner::look(int codecId, const unsigned char* data, int size)
{
    Look result;
    const bool h264 = codecId == AV_CODEC_ID_H264;
    if ((!h264 && codecId != AV_CODEC_ID_HEVC) || !data) {
        return result;
    }
    // Annex B only: the packet begins with a start code.
    const bool annexB = size >= 4 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || (data[2] == 0 && data[3] == 1));
    if (!annexB) {
        return result;
    }
    bool first = true;
    for (int unit = nextUnit(data, size, 0); unit >= 0 && unit < size; unit = nextUnit(data, size, unit)) {
        const int type = h264 ? (data[unit] & 0x1f) : ((data[unit] >> 1) & 0x3f);
        if (first) {
            result.parameterSetsFirst = h264 ? h264ParameterSet(type) : hevcParameterSet(type);
            first = false;
        }
        if (h264 ? h264Slice(type) : hevcSlice(type)) {
            // H.264: first_mb_in_slice, ue(v) right after the one-byte header,
            // is 0 exactly when its first bit is 1. H.265:
            // first_slice_segment_in_pic_flag is the first bit after the
            // two-byte header.
            const int flagByte = unit + (h264 ? 1 : 2);
            if (flagByte < size) {
                result.slice = (data[flagByte] & 0x80) ? Look::Begins : Look::Continues;
            }
            break;
        }
    }
    return result;
}

void VideoPictureJoiner::push(AVPacket* packet)
{
    const Look seen = look(_codec, packet->data, packet->size);
    if (_held && seen.slice == Look::Continues) {
        const int heldSize = _held->size;
        if (av_grow_packet(_held, packet->size) == 0) {
            std::memcpy(_held->data + heldSize, packet->data, static_cast<size_t>(packet->size));
            _held->flags |= packet->flags & AV_PKT_FLAG_CORRUPT;
            ++_joined;
            av_packet_unref(packet);
            return;
        }
    }
    if (_held && _readyCount < 2) {
        _ready[_readyCount++] = _held;
        _held = nullptr;
    }
    AVPacket* taken = av_packet_alloc();
    if (!taken) {
        av_packet_unref(packet);
        return;
    }
    av_packet_move_ref(taken, packet);
    // Key pictures are the ones cut: their slices follow parameter sets.
    const bool mayContinue = seen.slice != Look::NoSlice && (seen.parameterSetsFirst || (taken->flags & AV_PKT_FLAG_KEY));
    if (mayContinue && !_held && av_packet_make_writable(taken) == 0) {
        _held = taken;
    } else if (_readyCount < 2) {
        _ready[_readyCount++] = taken;
    } else {
        av_packet_free(&taken);
    }
}

bool VideoPictureJoiner::pop(AVPacket* out)
{
    if (_readyCount == 0) {
        return false;
    }
    av_packet_move_ref(out, _ready[0]);
    av_packet_free(&_ready[0]);
    _ready[0] = _ready[1];
    _ready[1] = nullptr;
    --_readyCount;
    return true;
}
