#include "exams/media/face_detector.h"

#include <QFileInfo>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>

namespace {

// Frames are searched at this width at most; a face filling a fifth of a 1280-pixel frame is
// still 64 pixels wide there, more than twice the cascade's smallest window.
constexpr int kSearchWidth = 320;
// Faces narrower than this share of the searched picture are not looked for: a person before the
// Mac's camera fills far more, and the smallest windows are the bulk of the search (the cascade
// scans the picture shrunk by each window size in turn). A tenth is half the width of the face
// the search is made for.
constexpr int kSmallestFaceShare = 10;

cv::Mat viewOf(const QImage &bgra)
{
    return cv::Mat(bgra.height(), bgra.width(), CV_8UC4, const_cast<uchar *>(bgra.constBits()),
                   size_t(bgra.bytesPerLine()));
}

// The picture in grey with its histogram equalised, scaled by `scale` (at most 1). Made grey
// first, so that the scaling averages one channel instead of four.
cv::Mat greyOf(const cv::Mat &bgra, double scale)
{
    cv::Mat grey;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    if (scale < 1.0)
        cv::resize(grey, grey, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::equalizeHist(grey, grey);
    return grey;
}

// Eyes are searched in the upper half of a face brought to this width, and are at least this
// share of that width (an eye is about a fifth of a face's width).
constexpr int kEyeSearchWidth = 240;
constexpr int kSmallestEyeShare = 8;

} // namespace

struct FaceDetector::Cascades
{
    cv::CascadeClassifier face;
    cv::CascadeClassifier eye;
    QString error;
};

QString FaceDetector::defaultCascadeFolder()
{
    return QStringLiteral(TESSIV_HAAR_CASCADES);
}

FaceDetector::FaceDetector(const QString &cascadeFolder) : m(std::make_unique<Cascades>())
{
    const QString folder = cascadeFolder.isEmpty() ? defaultCascadeFolder() : cascadeFolder;
    for (const auto &[classifier, file] : {std::pair{&m->face, "haarcascade_frontalface_default.xml"},
                                           std::pair{&m->eye, "haarcascade_eye.xml"}}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(file);
        bool loaded = false;
        try {
            loaded = QFileInfo::exists(path) && classifier->load(path.toStdString());
        } catch (const cv::Exception &) {
            loaded = false;
        }
        if (!loaded && m->error.isEmpty())
            m->error = QStringLiteral("cannot load the cascade %1").arg(path);
    }
}

FaceDetector::~FaceDetector() = default;

bool FaceDetector::isReady() const { return m->error.isEmpty(); }
QString FaceDetector::loadError() const { return m->error; }

QList<FaceFeature> FaceDetector::detect(const QImage &frame)
{
    QList<FaceFeature> features;
    if (!isReady() || frame.isNull())
        return features;
    const QImage bgra = frame.format() == QImage::Format_ARGB32 || frame.format() == QImage::Format_RGB32
                            ? frame
                            : frame.convertToFormat(QImage::Format_ARGB32);
    const cv::Mat view = viewOf(bgra);
    const double scale = std::min(1.0, double(kSearchWidth) / frame.width());
    const cv::Mat grey = greyOf(view, scale);
    const double toFrame = 1.0 / scale;

    std::vector<cv::Rect> faces;
    const int smallestFace = std::max(24, grey.cols / kSmallestFaceShare);
    m->face.detectMultiScale(grey, faces, 1.2, 5, cv::CASCADE_DO_CANNY_PRUNING, cv::Size(smallestFace, smallestFace));
    const cv::Rect whole(0, 0, view.cols, view.rows);
    for (const cv::Rect &f : faces) {
        FaceFeature feature;
        feature.bounds = QRectF(f.x * toFrame, f.y * toFrame, f.width * toFrame, f.height * toFrame);
        // Eyes lie in the upper half of the face, one on each side of its middle; they are small,
        // so they are searched in the full frame's picture of that half.
        const cv::Rect upper = cv::Rect(int(f.x * toFrame), int(f.y * toFrame), int(f.width * toFrame),
                                        int(f.height * toFrame / 2)) & whole;
        if (upper.area() == 0) {
            features.append(feature);
            continue;
        }
        const double eyeScale = std::min(1.0, double(kEyeSearchWidth) / upper.width);
        const cv::Mat half = greyOf(view(upper), eyeScale);
        std::vector<cv::Rect> eyes;
        m->eye.detectMultiScale(half, eyes, 1.1, 3, 0, cv::Size(half.cols / kSmallestEyeShare, half.cols / kSmallestEyeShare));
        const double middle = half.cols / 2.0;
        std::optional<cv::Rect> left, right;
        for (const cv::Rect &e : eyes) {
            auto &side = (e.x + e.width / 2.0 < middle) ? left : right;
            if (!side || e.area() > side->area())
                side = e;
        }
        auto centre = [&](const cv::Rect &e) {
            return QPointF(upper.x + (e.x + e.width / 2.0) / eyeScale, upper.y + (e.y + e.height / 2.0) / eyeScale);
        };
        if (left)
            feature.leftEye = centre(*left);
        if (right)
            feature.rightEye = centre(*right);
        features.append(feature);
    }
    return features;
}
