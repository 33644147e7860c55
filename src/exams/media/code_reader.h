#pragma once
// Reads codes (QR, Data Matrix, Aztec, PDF417 and the linear codes) in camera frames with
// ZXing-cpp, and numbers their formats as the camera exam names them (0 Aztec ... 16 UPC/EAN
// extension; see CameraCaptureRules::barcodeFormatToString).
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

struct DecodedCode
{
    QString text;
    int format = 9; // "Unknown" unless the format has a number of its own
};

namespace CodeReader {

// Reads hard: every line of the frame, rotated too. Ordinary product barcodes in a photo (small,
// tilted, off the middle) are read only so; it costs more time a frame, and the live reader drops
// the frames that come while it is busy.
QList<DecodedCode> decode(const QImage &frame);

// Which codes of a stream of frames came into view: a code in view is read frame after frame, but
// counts once, until it has not been read for kGoneAfterFrames frames in a row.
class Sightings
{
public:
    static constexpr int kGoneAfterFrames = 15;
    // The codes of the next frame that were not in view before it.
    QList<DecodedCode> next(const QList<DecodedCode> &frameCodes);

private:
    qint64 m_frame = 0;
    QHash<QString, qint64> m_lastRead; // format and text -> the last frame that read it
};

} // namespace CodeReader
