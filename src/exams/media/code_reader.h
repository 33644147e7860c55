#pragma once
// Reads codes (QR, Data Matrix, Aztec, PDF417 and the linear codes) in camera frames with
// ZXing-cpp, and numbers their formats as the camera exam names them (0 Aztec ... 16 UPC/EAN
// extension; see CameraCaptureRules::barcodeFormatToString).
#include <QImage>
#include <QList>
#include <QString>

struct DecodedCode
{
    QString text;
    int format = 9; // "Unknown" unless the format has a number of its own
};

namespace CodeReader {

QList<DecodedCode> decode(const QImage &frame);

} // namespace CodeReader
