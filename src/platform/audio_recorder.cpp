// The recorder: what the speaker test prepares is the file, a CAF header describing linear PCM
// with an empty data chunk. Recording itself is never started by the program.
#include "platform/audio.h"

#include <QFile>
#include <QtEndian>

namespace platform {

namespace {

class CafRecorder : public AudioRecorder
{
public:
    CafRecorder(QString path, const AudioRecorderSettings &settings) : m_path(std::move(path)), m_settings(settings) {}

    bool prepareToRecord() override
    {
        QByteArray header;
        auto u16 = [&](quint16 v) { header.append(reinterpret_cast<const char *>(&(v = qToBigEndian(v))), 2); };
        auto u32 = [&](quint32 v) { header.append(reinterpret_cast<const char *>(&(v = qToBigEndian(v))), 4); };
        auto i64 = [&](qint64 v) { header.append(reinterpret_cast<const char *>(&(v = qToBigEndian(v))), 8); };
        const quint32 bytesPerFrame = m_settings.channels * m_settings.bitDepth / 8;
        header.append("caff", 4);
        u16(1); // version
        u16(0); // flags
        header.append("desc", 4);
        i64(32);
        const quint64 rate = std::bit_cast<quint64>(m_settings.sampleRate);
        i64(qint64(rate));
        u32(m_settings.formatID);
        u32((m_settings.isFloat ? 1u : 0u) | (m_settings.bigEndian ? 0u : 2u)); // float, little-endian
        u32(bytesPerFrame);
        u32(1);
        u32(m_settings.channels);
        u32(m_settings.bitDepth);
        header.append("data", 4);
        i64(4);
        u32(0); // edit count; no sound yet
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(header) == header.size();
    }
    void stop() override {}
    bool isRecording() const override { return false; }
    QString path() const override { return m_path; }

private:
    QString m_path;
    AudioRecorderSettings m_settings;
};

} // namespace

std::unique_ptr<AudioRecorder> makeAudioRecorder(const QString &path, const AudioRecorderSettings &settings)
{
    return std::make_unique<CafRecorder>(path, settings);
}

} // namespace platform
