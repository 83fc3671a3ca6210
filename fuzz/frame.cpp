// The frame decoder must cut the same frames out of a stream whether it
// arrives whole, byte by byte or in chunks of any size, and never report more
// bytes than it was given.
#include "fuzzcheck.h"

#include <wire/frame.h>

#include <QList>

using namespace kolvar;

namespace {

struct Outcome {
    QList<QByteArray> frames;
    bool error = false;
    qsizetype buffered = 0;
};

template <typename NextChunk> Outcome decode(QByteArrayView stream, qint64 maxFrame, NextChunk nextChunk)
{
    FrameDecoder decoder(maxFrame);
    Outcome out;
    qsizetype pos = 0;
    while (pos < stream.size()) {
        const qsizetype n = std::min(nextChunk(), stream.size() - pos);
        decoder.append(stream.sliced(pos, n));
        pos += n;
        while (auto frame = decoder.next()) {
            FUZZ_CHECK(frame->size() <= maxFrame);
            out.frames.append(*frame);
        }
    }
    out.error = decoder.hasError();
    out.buffered = decoder.bufferedBytes();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte seeds the chunk sizes, the second picks the frame limit
    // (small, so oversized lengths are met often).
    quint32 seed = data[0] | 1u;
    const qint64 maxFrame = data[1] == 0xff ? DefaultMaxFrameSize : qint64(data[1]) * 16;
    const QByteArrayView stream(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    const Outcome whole = decode(stream, maxFrame, [&] { return stream.size(); });
    const Outcome bytes = decode(stream, maxFrame, [] { return qsizetype(1); });
    const Outcome chunks = decode(stream, maxFrame, [&] {
        seed = seed * 1103515245u + 12345u;
        return qsizetype((seed >> 16) % 37 + 1);
    });

    for (const Outcome *o : {&bytes, &chunks}) {
        FUZZ_CHECK(o->frames == whole.frames);
        FUZZ_CHECK(o->error == whole.error);
        if (!whole.error)
            FUZZ_CHECK(o->buffered == whole.buffered);
    }
    // What came out, framed again, is exactly the front of the stream.
    QByteArray again;
    for (const QByteArray &f : whole.frames)
        again += encodeFrame(f);
    FUZZ_CHECK(again.size() <= stream.size());
    FUZZ_CHECK(stream.first(again.size()) == QByteArrayView(again));
    if (!whole.error)
        FUZZ_CHECK(again.size() + whole.buffered == stream.size());
    return 0;
}
