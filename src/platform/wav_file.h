#pragma once
// Reading and writing RIFF/WAVE files of 16-bit linear PCM (the players and the tone maker).
#include <QByteArray>
#include <QString>
#include <QVector>
#include <optional>

namespace platform {

struct PcmSound
{
    int sampleRate = 0;
    int channels = 0;
    QVector<qint16> samples; // interleaved frames
    int frames() const { return channels > 0 ? int(samples.size() / channels) : 0; }
};

// Nothing, and the reason in `error`, when the bytes are not a 16-bit PCM WAVE file.
std::optional<PcmSound> readWav(const QByteArray &bytes, QString *error = nullptr);
QByteArray writeWav(const PcmSound &sound);

} // namespace platform
