#include "exams/media/live_code_reader.h"

#include "exams/media/code_reader.h"

#include <QMetaObject>

LiveCodeReader::LiveCodeReader(QObject *parent) : QObject(parent) {}

LiveCodeReader::~LiveCodeReader() { stop(); }

bool LiveCodeReader::useFrontCamera()
{
    const auto device = platform::cameras().defaultVideoDevice();
    m_camera = device ? device->uniqueID : QString();
    return device.has_value();
}

bool LiveCodeReader::start()
{
    stop();
    platform::CaptureSettings settings;
    settings.preset = platform::CapturePreset::hd1280x720;
    if (!platform::cameras().supportsPreset(m_camera, settings.preset))
        settings.preset = platform::CapturePreset::vga640x480;
    settings.focusMode = m_focusMode;
    m_stream = platform::cameras().openStream(m_camera, settings, QStringLiteral("CodeReaderQueue"));
    if (!m_stream)
        return false;
    auto live = std::make_shared<std::atomic<bool>>(true);
    m_live = live;
    // stop() waits for a running handler, so the reader outlives every call of it; a result
    // queued before stop() is dropped by the liveness flag, or with the reader itself. Frames are
    // handled one at a time, so the sightings need no lock.
    auto sightings = std::make_shared<CodeReader::Sightings>();
    m_stream->setFrameHandler([this, live, sightings](const QImage &frame) {
        for (const DecodedCode &code : sightings->next(CodeReader::decode(frame))) {
            QMetaObject::invokeMethod(
                this,
                [this, live, code] {
                    if (*live)
                        emit codeRead(code.text, code.format);
                },
                Qt::QueuedConnection);
        }
    });
    m_stream->start();
    return true;
}

void LiveCodeReader::stop()
{
    if (m_live)
        *m_live = false;
    if (m_stream)
        m_stream->stop();
    m_stream.reset();
    m_live.reset();
}
