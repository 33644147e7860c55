/*
 * Reads and writes WAVE files of 16-bit PCM as byte arrays, with every field little-endian.
 * readWav checks the 12-byte RIFF header and walks the chunks after it. It takes the channel count
 * and rate from the "fmt " chunk and the interleaved samples from the first "data" chunk after it,
 * failing with a reason text otherwise. writeWav lays out a fixed 44-byte header (RIFF header,
 * 16-byte format chunk, data header) and then the samples, always tagged as plain PCM.
 */
#include "platform/wav_file.h"

#include <QtEndian>
#include <cstring>

namespace platform {

namespace {
quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}
quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}
// Sets the reason only when the caller asked for one, and always answers nothing, so each failure
// is a single `return fail(...)`.
std::optional<PcmSound> fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}
} // namespace

std::optional<PcmSound> readWav(const QByteArray &bytes, QString *error)
{
    if (bytes.size() < 12 || std::memcmp(bytes.constData(), "RIFF", 4) != 0
        || std::memcmp(bytes.constData() + 8, "WAVE", 4) != 0)
        return fail(error, QStringLiteral("not a RIFF/WAVE file"));
    PcmSound sound;
    bool haveFormat = false;
    qsizetype at = 12;
    // Each chunk is an 8-byte header (4-byte id, 4-byte size) and then its body; the walk stops
    // once fewer than 8 bytes remain.
    while (at + 8 <= bytes.size()) {
        const char *chunk = bytes.constData() + at;
        const quint32 size = u32(chunk + 4);
        const qsizetype body = at + 8;
        // Summed in 64 bits so that a size near 2^32 cannot wrap around and pass the test; a chunk
        // reaching past the end fails rather than being cut short.
        if (quint64(body) + size > quint64(bytes.size()))
            return fail(error, QStringLiteral("chunk \"%1\" runs past the end of the file")
                                   .arg(QString::fromLatin1(chunk, 4)));
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16)
                return fail(error, QStringLiteral("format chunk too short"));
            const char *f = bytes.constData() + body;
            const quint16 tag = u16(f);
            sound.channels = u16(f + 2);
            sound.sampleRate = int(u32(f + 4));
            // The format body holds the tag at offset 0, the channels at 2, the rate at 4 and the
            // bits per sample at 14; the byte rate and block align between them are not read.
            const quint16 bits = u16(f + 14);
            // 1 is PCM; 0xFFFE (extensible) carries PCM in its sub-format.
            if ((tag != 1 && tag != 0xFFFE) || bits != 16)
                return fail(error, QStringLiteral("not 16-bit linear PCM"));
            if (sound.channels < 1 || sound.channels > 2 || sound.sampleRate <= 0)
                return fail(error, QStringLiteral("unsupported channel count or sample rate"));
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return fail(error, QStringLiteral("data before the format chunk"));
            // Only whole frames are kept: a 10-byte stereo body gives 10 / 2 = 5 samples, 5 / 2 =
            // 2 frames, so 4 samples, and the odd one is dropped.
            const qsizetype count = qsizetype(size / 2 / quint32(sound.channels)) * sound.channels;
            sound.samples.resize(count);
            for (qsizetype i = 0; i < count; ++i)
                sound.samples[i] = qFromLittleEndian<qint16>(bytes.constData() + body + 2 * i);
            return sound;
        }
        // A body of odd size is followed by a pad byte: a 3-byte body at offset 20 puts the next
        // chunk at 24, not 23.
        at = body + size + (size & 1);
    }
    // Reached when the chunks run out, including a file that has a format chunk but no data chunk.
    return fail(error, QStringLiteral("no data chunk"));
}

QByteArray writeWav(const PcmSound &sound)
{
    const quint32 dataBytes = quint32(sound.samples.size()) * 2;
    QByteArray out(44 + int(dataBytes), Qt::Uninitialized);
    char *p = out.data();
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, p + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, p + at); };
    std::memcpy(p, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: "WAVE" (4) + format chunk (24) + data
    // header (8) + samples, hence 36 + dataBytes.
    put32(4, 36 + dataBytes);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, quint16(sound.channels));
    put32(24, quint32(sound.sampleRate));
    // Bytes per second and bytes per frame: 44100 Hz stereo gives 44100 * 2 * 2 = 176400 and a
    // block align of 4.
    put32(28, quint32(sound.sampleRate * sound.channels * 2));
    put16(32, quint16(sound.channels * 2));
    put16(34, 16);
    std::memcpy(p + 36, "data", 4);
    put32(40, dataBytes);
    for (qsizetype i = 0; i < sound.samples.size(); ++i)
        qToLittleEndian<qint16>(sound.samples[i], p + 44 + 2 * i);
    return out;
}

} // namespace platform
