#pragma once

struct AVPacket;

// Joins again the pieces of one H.264 or H.265 picture that FFmpeg's parser
// handed over as separate packets, so that the decoder gets whole pictures.
//
// Why: many RTSP cameras and servers cut each picture into several slices
// and repeat the parameter sets (SPS, PPS, and VPS for H.265) before every
// slice of a key picture. FFmpeg's parser takes each parameter set for the
// start of a new picture and cuts the picture there; the decoder, given one
// slice as a whole picture, fills the rest of it from its neighbours
// ("concealing 3120 DC, 3120 AC, 3120 MV errors in I frame") and the picture
// shows smeared.
//
// How: a key picture's packet, or one that begins with parameter sets (where
// the parser cuts), is held back until the next packet comes. A next packet whose first slice does
// not begin a picture (H.264 first_mb_in_slice > 0, H.265
// first_slice_segment_in_pic_flag 0) is the rest of the held picture and is
// joined to it; any other packet releases the held one first. Only packets in
// Annex B form (start codes, as RTSP, RTP and MPEG-TS give them) are looked
// at; others, and other codecs, pass unchanged. Other pictures (most of a
// stream) pass at once, so only key pictures wait, for one picture interval.
//
// Not thread-safe: used by the decoding worker's read loop only.
class VideoPictureJoiner
{
public:
    VideoPictureJoiner();
    ~VideoPictureJoiner();
    VideoPictureJoiner(const VideoPictureJoiner&) = delete;
    VideoPictureJoiner& operator=(const VideoPictureJoiner&) = delete;

    // The codec of the packets to come (an AVCodecID); drops every packet still inside.
    void reset(int codecId);

    // Takes the packet just read: its reference moves into the joiner and
    // the packet is left blank.
    void push(AVPacket* packet);
    // Moves the next whole picture to decode into out (blank before); false
    // when none is ready. Call until false after each push.
    bool pop(AVPacket* out);

    // Packets joined to a held picture since the last reset.
    int joinedPieces() const { return _joined; }

    // What a packet in Annex B form holds, for the codec: whether its first
    // unit is a parameter set, and whether its first slice begins a picture.
    struct Look {
        bool parameterSetsFirst = false;
        enum { NoSlice, Begins, Continues } slice = NoSlice;
    };
    static Look look(int codecId, const unsigned char* data, int size);

private:
    void _release();

    int       _codec = 0;            // AV_CODEC_ID_NONE
    AVPacket* _held = nullptr;       // a picture waiting for its possible rest; null when none
    AVPacket* _ready[2] = {};        // whole pictures to hand out, in order
    int       _readyCount = 0;
    int       _joined = 0;
};
