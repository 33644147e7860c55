#include "exams/media/code_reader.h"

#include <ZXing/ReadBarcode.h>

#include <array>

namespace {

using ZXing::BarcodeFormat;

// Index = the format's number. 9 (MaxiCode) and formats without a number read "Unknown".
constexpr std::array<BarcodeFormat, 16> kNumbered{
    BarcodeFormat::Aztec,     BarcodeFormat::Codabar,    BarcodeFormat::Code39, BarcodeFormat::Code93,
    BarcodeFormat::Code128,   BarcodeFormat::DataMatrix, BarcodeFormat::EAN8,   BarcodeFormat::EAN13,
    BarcodeFormat::ITF,       BarcodeFormat::MaxiCode,   BarcodeFormat::PDF417, BarcodeFormat::QRCode,
    BarcodeFormat::DataBar,   BarcodeFormat::DataBarExpanded, BarcodeFormat::UPCA, BarcodeFormat::UPCE};

// MicroQR has no number in the exam's list; it reads "Unknown" like MaxiCode.
constexpr int kUnnumbered = 17;

int numberOf(BarcodeFormat format)
{
    for (size_t i = 0; i < kNumbered.size(); ++i)
        if (kNumbered[i] == format)
            return int(i);
    return kUnnumbered;
}

} // namespace

namespace CodeReader {

QList<DecodedCode> decode(const QImage &frame)
{
    QList<DecodedCode> codes;
    if (frame.isNull())
        return codes;
    const QImage bgra = frame.format() == QImage::Format_ARGB32 || frame.format() == QImage::Format_RGB32
                            ? frame
                            : frame.convertToFormat(QImage::Format_ARGB32);
    const ZXing::ImageView view(bgra.constBits(), bgra.width(), bgra.height(), ZXing::ImageFormat::BGRX,
                                int(bgra.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(BarcodeFormat::Any);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints))
        if (r.isValid())
            codes.append({QString::fromStdString(r.text()), numberOf(r.format())});
    return codes;
}

QList<DecodedCode> Sightings::next(const QList<DecodedCode> &frameCodes)
{
    ++m_frame;
    QList<DecodedCode> appeared;
    for (const DecodedCode &code : frameCodes) {
        const QString key = QString::number(code.format) + QLatin1Char(':') + code.text;
        const auto last = m_lastRead.constFind(key);
        if (last == m_lastRead.constEnd() || m_frame - *last > kGoneAfterFrames)
            appeared.append(code);
        m_lastRead.insert(key, m_frame);
    }
    // Codes long gone are forgotten, so a reader that runs for hours keeps no more than what is in view.
    m_lastRead.removeIf([this](const auto &entry) { return m_frame - entry.value() > kGoneAfterFrames; });
    return appeared;
}

} // namespace CodeReader
