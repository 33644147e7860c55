#include "exams/media/code_reader.h"

#include <ZXing/ReadBarcode.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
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

// Frames larger than this (in either direction) are read again shrunk.
constexpr int kShrinkAbove = 500;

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
    // The reader works on brightness alone. Its own conversion from colour goes pixel by pixel;
    // OpenCV's (the same weights) is several times faster on a camera frame.
    const QImage bgra = frame.format() == QImage::Format_ARGB32 || frame.format() == QImage::Format_RGB32
                            ? frame
                            : frame.convertToFormat(QImage::Format_ARGB32);
    cv::Mat grey;
    cv::cvtColor(cv::Mat(bgra.height(), bgra.width(), CV_8UC4, const_cast<uchar *>(bgra.constBits()),
                         size_t(bgra.bytesPerLine())),
                 grey, cv::COLOR_BGRA2GRAY);
    // A shrunk copy adds only the codes the larger picture did not read.
    const auto read = [&codes](const cv::Mat &picture, ZXing::BarcodeFormats formats, bool shrunk) {
        ZXing::DecodeHints hints;
        hints.setFormats(formats);
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        hints.setTryDownscale(false);
        const ZXing::ImageView view(picture.data, picture.cols, picture.rows, ZXing::ImageFormat::Lum,
                                    int(picture.step));
        for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints)) {
            const DecodedCode code{QString::fromStdString(r.text()), numberOf(r.format())};
            const bool known = shrunk && std::any_of(codes.begin(), codes.end(), [&code](const DecodedCode &c) {
                return c.format == code.format && c.text == code.text;
            });
            if (r.isValid() && !known)
                codes.append(code);
        }
    };
    read(grey, BarcodeFormat::Any, false);
    // Codes whose modules are too large for the reader at full size (one filling the frame) are
    // read on copies shrunk to a third, as the reader's own shrinking would, but for the
    // two-dimensional formats only: bar codes are read line by line and need no shrinking, and
    // reading every format again there cost a fifth of the time a frame.
    cv::Mat shrunk = grey;
    while (std::max(shrunk.cols, shrunk.rows) > kShrinkAbove && std::min(shrunk.cols, shrunk.rows) >= 3) {
        const cv::Mat whole = shrunk(cv::Rect(0, 0, shrunk.cols / 3 * 3, shrunk.rows / 3 * 3));
        cv::resize(whole, shrunk, cv::Size(whole.cols / 3, whole.rows / 3), 0, 0, cv::INTER_AREA);
        read(shrunk, BarcodeFormat::MatrixCodes, true);
    }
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
