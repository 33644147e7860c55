#include "exams/media/face_detector.h"

#include "exams/media/far_face_search.h"

#include <QFileInfo>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr int kSmallestWindow = 24; // the face cascade's own window

cv::Mat viewOf(const QImage &bgra)
{
    return cv::Mat(bgra.height(), bgra.width(), CV_8UC4, const_cast<uchar *>(bgra.constBits()),
                   size_t(bgra.bytesPerLine()));
}

// A grey picture at `width` at most, its histogram equalised.
cv::Mat shrunk(const cv::Mat &grey, int width)
{
    cv::Mat picture;
    if (grey.cols > width)
        cv::resize(grey, picture, cv::Size(), double(width) / grey.cols, double(width) / grey.cols, cv::INTER_AREA);
    else
        picture = grey.clone();
    cv::equalizeHist(picture, picture);
    return picture;
}

// The picture in grey with its histogram equalised, scaled to `width` at most. Made grey first, so
// that the scaling averages one channel instead of four.
cv::Mat greyOf(const cv::Mat &bgra, int width)
{
    cv::Mat grey;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    return shrunk(grey, width);
}

cv::Rect2d scaled(const cv::Rect &r, double by) { return {r.x * by, r.y * by, r.width * by, r.height * by}; }
cv::Rect scaledDown(const cv::Rect2d &r, double by)
{
    return {int(r.x / by), int(r.y / by), int(r.width / by), int(r.height / by)};
}

// Faces do not overlap: a finding that overlaps a face found already is that face again, or a
// part of it (an ear beside a near face).
bool overlaps(const cv::Rect2d &a, const cv::Rect2d &b) { return (a & b).area() > 0; }
bool overlapsAny(const std::vector<cv::Rect2d> &faces, const cv::Rect2d &f)
{
    return std::any_of(faces.begin(), faces.end(), [&](const cv::Rect2d &g) { return overlaps(g, f); });
}

// Every hit of `cascade` from `smallest` to `largest` pixels wide in `picture`, as one
// detectMultiScale() call with `scaleStep` finds them, but searched an octave at a time: the cascade
// moves its window two pixels at a time while it is less than twice its own size and one pixel at a
// time beyond, so the levels of large faces (or eyes) hold most of the windows of a search. Each
// octave is searched in a copy halved once more, where its windows again step two pixels. The hits
// are not grouped, so that a face between two octaves keeps all its neighbours.
std::vector<cv::Rect> hitsByOctaves(cv::CascadeClassifier &cascade, const cv::Mat &picture, int smallest, int largest,
                                    double scaleStep)
{
    const int window = cascade.getOriginalWindowSize().width;
    std::vector<cv::Rect> hits;
    cv::Mat octave = picture;
    for (int scale = 1; octave.cols >= window && octave.rows >= window && largest >= window * scale; scale *= 2) {
        std::vector<cv::Rect> found;
        cascade.detectMultiScale(octave, found, scaleStep, 0, 0, cv::Size(std::max(window, smallest / scale), 0),
                                 cv::Size(std::min(2 * window - 1, largest / scale), octave.rows));
        for (const cv::Rect &f : found)
            hits.emplace_back(f.x * scale, f.y * scale, f.width * scale, f.height * scale);
        cv::Mat half;
        cv::resize(octave, half, cv::Size(octave.cols / 2, octave.rows / 2), 0, 0, cv::INTER_AREA);
        octave = half;
    }
    return hits;
}

// What `cascade` finds within `region` of `picture`, from `smallest` to `largest` pixels wide, taken
// with `neighbours` hits; in the picture's pixels.
std::vector<cv::Rect> foundIn(cv::CascadeClassifier &cascade, const cv::Mat &picture, cv::Rect region, int smallest,
                              int largest, int neighbours, double scaleStep)
{
    std::vector<cv::Rect> found;
    region &= cv::Rect(0, 0, picture.cols, picture.rows);
    if (region.width < smallest || region.height < smallest)
        return found;
    cascade.detectMultiScale(picture(region), found, scaleStep, neighbours, 0, cv::Size(smallest, smallest),
                             cv::Size(largest, largest));
    for (cv::Rect &f : found)
        f += region.tl();
    return found;
}

// The near search. Every frame is searched whole at this width at most for faces of at least this
// share of it: a face filling a fifth of a 1280-pixel frame is still 64 pixels wide there, more
// than twice the cascade's smallest window, and the smallest windows are the bulk of a search (the
// cascade scans the picture shrunk by each window size in turn). Smaller faces are the far
// search's, which goes over every size once a sweep: searching down to a tenth here too made every
// frame a tenth to a sixth dearer, only to find such a face sooner where it sat away from the
// frame's edges. The picture is searched an octave at a time (see hitsByOctaves()), and a face is taken
// with as many neighbours as this.
constexpr int kSearchWidth = 320;
constexpr int kSmallestFaceShare = 8;
constexpr double kScaleStep = 1.2;
constexpr int kFaceNeighbours = 5;
constexpr double kFaceGroupEps = 0.2;
// A face taken is searched again around where it is at the sizes of the ladder this share either
// side of its own (see refined()).
constexpr double kRefineSizeShare = 1.75;

// A face taken from the octave search searched again around where it is, at the sizes of the scale
// ladder next to its own, with the window stepping as a search of the whole picture steps it, so
// that its bounds are those such a search gives (and the eyes are looked for where they are). The
// face as it was found when the search around it finds nothing.
cv::Rect refined(cv::CascadeClassifier &cascade, const cv::Mat &picture, const cv::Rect &face)
{
    // Even, so that windows stepping two pixels land where they land in the whole picture.
    const int x = std::max(0, (face.x - face.width / 2) & ~1);
    const int y = std::max(0, (face.y - face.height / 2) & ~1);
    const cv::Rect around = cv::Rect(x, y, face.br().x + face.width / 2 - x, face.br().y + face.height / 2 - y)
        & cv::Rect(0, 0, picture.cols, picture.rows);
    std::vector<cv::Rect> found;
    cascade.detectMultiScale(picture(around), found, kScaleStep, kFaceNeighbours, 0,
                             cv::Size(int(face.width / kRefineSizeShare), 0),
                             cv::Size(int(face.width * kRefineSizeShare), picture.rows));
    const auto best = std::max_element(found.begin(), found.end(), [&](const cv::Rect &a, const cv::Rect &b) {
        return ((a + around.tl()) & face).area() < ((b + around.tl()) & face).area();
    });
    return best == found.end() || ((*best + around.tl()) & face).area() == 0 ? face : *best + around.tl();
}

// The faint search. The octave search gives a soft face (one small in its own picture and
// enlarged) too few hits to be taken with kFaceNeighbours. Every other group of hits (grouped with
// this closeness) is searched again as one cascade call over the region around it (this share of
// its largest hit on each side), at the sizes of its hits and this share either side: the window
// then steps as over a whole picture (one pixel from twice its size up), where such a face gathers
// the hits it needs. A face found so is taken with fewer neighbours, and only when the second
// cascade finds it too.
constexpr double kFaintGroupEps = 0.4;
constexpr double kFaintSizeShare = 1.44;
constexpr double kFaintMarginShare = 0.25;
constexpr double kFaintScaleStep = 1.2;
constexpr int kFaintFaceNeighbours = 3;

// The far search: the plain search of a picture twice as wide as the near search's (a person
// sitting back from the Mac fills a tenth to a twentieth of the width, a twenty-fourth is about
// the cascade's window there), every window size from the cascade's own up to the picture's, with
// the cascade's usual settings (a window a tenth larger at each step, grouped as
// detectMultiScale() groups its hits with this many neighbours), split across the frames of a
// sweep (see FarFaceSearch): each frame searches its share of the windows, and once a sweep has
// looked at every window, its hits are grouped as that search groups them. Every group is taken
// that the second cascade finds a face in too, whatever its size and wherever it is. So a still
// face that the plain search of the picture and the second cascade find is found within one
// sweep, also one the near search (a smaller picture, its own steps and more neighbours) passes
// over: a face at the frame's edges, whose windows the edge cuts, or one with dark glasses. A
// face in a picture the camera films (a poster, a robot's head) that both cascades find is found
// too: it is still a picture a working camera took.
//
// A far face found is looked for in the next frame by the second cascade around where it was (see
// confirmed()); when that loses it, the second cascade looks again where the first one found it (a
// still face's group is the same), then the first one searches within a face's width around it (a
// face that moved) with the far search's scale step and neighbours, so that it stays found while
// it is in view. The sizes it searches run from its width divided by kFarAroundSizeShare (never
// below the cascade's own window) to its width times it (never below a kFarLargestShare-th of the
// picture's width): a face up to about 31 pixels of the far picture is searched from the
// cascade's own window up, a wider one from its own width / 1.3 up, not from the smallest windows.
// (Searched from the cascade's own window up, the region around a face of a third of the width is
// most of the picture, at every small window size: several frames' time, to find nothing of that
// size.)
constexpr int kFarSearchWidth = 640;
constexpr int kFarLargestShare = 7;
constexpr double kFarAroundSizeShare = 1.3;
constexpr int kFarFaceNeighbours = 3;

// The second cascade's check. A faint or far face is taken only when a second face cascade, of
// other features, finds it too in the frame's own pixels around it (this share of its width on
// each side), within this share of its width: those searches take faces with few neighbours and
// look at many more small windows than the octave search, and a single cascade finds faces in a
// hand, a car's bumper or a shirt's folds there. The second one is run thoroughly (finer scale
// steps, as many neighbours as the near search), on the face brought to a width where a soft one
// still shows its features. A small one (a far face of a 640-pixel frame is about 30 pixels wide)
// is enlarged by half, so that the second cascade has windows enough around it; enlarged further,
// it finds faces in the soft shapes of an enlarged picture (a sudoku's digits).
constexpr double kCheckScaleStep = 1.1;
constexpr int kCheckNeighbours = 5;
constexpr double kCheckSizeShare = 1.3;
constexpr double kCheckMarginShare = 0.25;
constexpr double kCheckFaceWidth = 60;
constexpr double kCheckLargestEnlargement = 1.5;

// The eyes. They are searched in the upper half of a face brought to this width, and are at least
// this share of that width (an eye is about a fifth of a face's width).
constexpr int kEyeSearchWidth = 240;
constexpr int kSmallestEyeShare = 8;
constexpr double kEyeScaleStep = 1.1;
constexpr int kEyeNeighbours = 3;
constexpr double kEyeGroupEps = 0.2;

// One frame's pictures, made once for every search.
struct Pictures
{
    explicit Pictures(const cv::Mat &bgra) : view(bgra)
    {
        cv::cvtColor(view, grey, cv::COLOR_BGRA2GRAY);
        near = shrunk(grey, kSearchWidth);
        nearToFrame = double(view.cols) / near.cols;
        smallestNear = std::max(kSmallestWindow, near.cols / kSmallestFaceShare);
        far = shrunk(grey, kFarSearchWidth);
        farToFrame = double(view.cols) / far.cols;
        largestFar = far.cols / kFarLargestShare;
    }
    cv::Mat view; // the frame, BGRA
    cv::Mat grey; // the frame in grey
    cv::Mat near; // the near search's picture
    double nearToFrame;
    int smallestNear;
    cv::Mat far; // the far search's picture
    double farToFrame;
    int largestFar;
};

} // namespace

struct FaceDetector::Cascades
{
    cv::CascadeClassifier face;
    cv::CascadeClassifier eye;
    cv::CascadeClassifier check; // the second face cascade
    QString error;
    // The far search: the frame size it runs on, its sweep, and the far faces of the last frame,
    // each where it is and where the first cascade found it (in the far picture's pixels).
    QSize frameSize;
    FarFaceSearch farSearch{FaceDetector::kFramesPerSweep};
    struct FarFace
    {
        cv::Rect at;
        cv::Rect found;
    };
    std::vector<FarFace> farFaces;

    std::vector<cv::Rect> nearFaces(const Pictures &p, std::vector<cv::Rect2d> &faces);
    void faintFaces(const Pictures &p, const std::vector<cv::Rect> &hits, std::vector<cv::Rect2d> &faces);
    void farFacesOf(const Pictures &p, const QSize &frameSize, std::vector<cv::Rect2d> &faces);
    FaceFeature withEyes(const Pictures &p, const cv::Rect2d &face);
    std::optional<cv::Rect2d> confirmed(const cv::Mat &grey, const cv::Rect2d &found);
};

// The faces the near search takes in the whole frame, in frame pixels; returns the search's hits
// (in the near picture's pixels), where the faint search looks for more.
std::vector<cv::Rect> FaceDetector::Cascades::nearFaces(const Pictures &p, std::vector<cv::Rect2d> &faces)
{
    const std::vector<cv::Rect> hits =
        hitsByOctaves(face, p.near, p.smallestNear, std::max(p.near.cols, p.near.rows), kScaleStep);
    std::vector<cv::Rect> sure = hits;
    cv::groupRectangles(sure, kFaceNeighbours, kFaceGroupEps);
    for (const cv::Rect &f : sure)
        faces.push_back(scaled(refined(face, p.near, f), p.nearToFrame));
    return hits;
}

// The faint faces among the near search's `hits`: each group of them no face taken holds, searched
// again around it.
void FaceDetector::Cascades::faintFaces(const Pictures &p, const std::vector<cv::Rect> &hits,
                                        std::vector<cv::Rect2d> &faces)
{
    // Grouped only when there are hits: cv::partition() takes a reference to the first element of
    // the list it is given, which an empty list has not.
    if (hits.empty())
        return;
    std::vector<int> groupOf;
    const int groups = cv::partition(hits, groupOf, cv::SimilarRects(kFaintGroupEps));
    for (int g = 0; g < groups; ++g) {
        cv::Rect box;
        int smallest = p.near.cols, largest = 0;
        for (size_t i = 0; i < hits.size(); ++i) {
            if (groupOf[i] != g)
                continue;
            box = box.empty() ? hits[i] : (box | hits[i]);
            smallest = std::min(smallest, hits[i].width);
            largest = std::max(largest, hits[i].width);
        }
        const cv::Point2d middle = (cv::Point2d(box.tl()) + cv::Point2d(box.br())) * (p.nearToFrame / 2);
        if (std::any_of(faces.begin(), faces.end(), [&](const cv::Rect2d &f) { return f.contains(middle); }))
            continue;
        const int lowest = std::max(p.smallestNear, int(smallest / kFaintSizeShare));
        const int highest = int(largest * kFaintSizeShare);
        const int margin = int(highest * kFaintMarginShare);
        const cv::Rect region(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin);
        for (const cv::Rect &f : foundIn(face, p.near, region, lowest, highest, kFaintFaceNeighbours, kFaintScaleStep)) {
            const cv::Rect2d inFrame = scaled(f, p.nearToFrame);
            if (!overlapsAny(faces, inFrame) && confirmed(p.grey, inFrame))
                faces.push_back(inFrame);
        }
    }
}

// The far faces of this frame: those of the frame before held where they are or found again, then
// the faces of the sweep this frame ended, if it ended one.
void FaceDetector::Cascades::farFacesOf(const Pictures &p, const QSize &size, std::vector<cv::Rect2d> &faces)
{
    if (size != frameSize) {
        frameSize = size;
        farFaces.clear();
        farSearch.plan(p.far.size(), face.getOriginalWindowSize());
    }
    // A far face of the last frame that the second cascade still finds where it was is held there.
    std::vector<FarFace> lost;
    std::vector<FarFace> held;
    for (const FarFace &f : farFaces) {
        const cv::Rect2d inFrame = scaled(f.at, p.farToFrame);
        if (overlapsAny(faces, inFrame))
            continue;
        if (const std::optional<cv::Rect2d> still = confirmed(p.grey, inFrame)) {
            faces.push_back(*still);
            held.push_back({scaledDown(*still, p.farToFrame), f.found});
        } else {
            lost.push_back(f);
        }
    }
    farFaces = std::move(held);
    const auto take = [&](const std::vector<cv::Rect> &found) {
        bool taken = false;
        for (const cv::Rect &f : found) {
            const cv::Rect2d inFrame = scaled(f, p.farToFrame);
            if (overlapsAny(faces, inFrame) || !confirmed(p.grey, inFrame))
                continue;
            faces.push_back(inFrame);
            farFaces.push_back({f, f});
            taken = true;
        }
        return taken;
    };
    // One it lost is looked for where the first cascade found it, then within a face's width around it.
    for (const FarFace &f : lost) {
        const int smallest = std::max(kSmallestWindow, int(f.at.width / kFarAroundSizeShare));
        const int largest = std::max(p.largestFar, int(f.at.width * kFarAroundSizeShare));
        if (!take({f.found}) && largest >= smallest) {
            const cv::Rect around(f.at.x - f.at.width, f.at.y - f.at.height, 3 * f.at.width, 3 * f.at.height);
            take(foundIn(face, p.far, around, smallest, largest, kFarFaceNeighbours, FarFaceSearch::kScaleStep));
        }
    }
    if (!farSearch.searchNextPart(face, p.far))
        return;
    std::vector<cv::Rect> groups = farSearch.sweepFaces(kFarFaceNeighbours);
    // The smallest first: a face is taken before a group of the head around it, which the second
    // cascade may find a face in too.
    std::sort(groups.begin(), groups.end(), [](const cv::Rect &a, const cv::Rect &b) { return a.width < b.width; });
    take(groups);
}

// The face with its eyes: they lie in the upper half of the face, one on each side of its middle;
// they are small, so they are searched in the full frame's picture of that half.
FaceFeature FaceDetector::Cascades::withEyes(const Pictures &p, const cv::Rect2d &f)
{
    FaceFeature feature;
    feature.bounds = QRectF(f.x, f.y, f.width, f.height);
    const cv::Rect upper = cv::Rect(int(f.x), int(f.y), int(f.width), int(f.height / 2))
        & cv::Rect(0, 0, p.view.cols, p.view.rows);
    if (upper.area() == 0)
        return feature;
    const cv::Mat half = greyOf(p.view(upper), kEyeSearchWidth);
    const double eyeScale = double(half.cols) / upper.width;
    std::vector<cv::Rect> eyes =
        hitsByOctaves(eye, half, half.cols / kSmallestEyeShare, std::max(half.cols, half.rows), kEyeScaleStep);
    cv::groupRectangles(eyes, kEyeNeighbours, kEyeGroupEps);
    const double middle = half.cols / 2.0;
    std::optional<cv::Rect> left, right;
    for (const cv::Rect &e : eyes) {
        auto &side = (e.x + e.width / 2.0 < middle) ? left : right;
        if (!side || e.area() > side->area())
            side = e;
    }
    const auto centre = [&](const cv::Rect &e) {
        return QPointF(upper.x + (e.x + e.width / 2.0) / eyeScale, upper.y + (e.y + e.height / 2.0) / eyeScale);
    };
    if (left)
        feature.leftEye = centre(*left);
    if (right)
        feature.rightEye = centre(*right);
    return feature;
}

// The face the second cascade finds at about the size of `found` (frame pixels) around it in the
// frame's grey picture, in frame pixels; none when it finds none.
std::optional<cv::Rect2d> FaceDetector::Cascades::confirmed(const cv::Mat &grey, const cv::Rect2d &found)
{
    const cv::Rect around = cv::Rect(int(found.x - found.width * kCheckMarginShare),
                                     int(found.y - found.height * kCheckMarginShare),
                                     int(found.width * (1 + 2 * kCheckMarginShare)),
                                     int(found.height * (1 + 2 * kCheckMarginShare)))
        & cv::Rect(0, 0, grey.cols, grey.rows);
    const double scale = std::min(kCheckLargestEnlargement, kCheckFaceWidth / found.width);
    const int smallest = int(found.width * scale / kCheckSizeShare);
    const int largest = int(found.width * scale * kCheckSizeShare);
    if (around.empty())
        return std::nullopt;
    cv::Mat picture;
    cv::resize(grey(around), picture, cv::Size(), scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    if (picture.cols < smallest || picture.rows < smallest)
        return std::nullopt;
    cv::equalizeHist(picture, picture);
    std::vector<cv::Rect> faces;
    check.detectMultiScale(picture, faces, kCheckScaleStep, kCheckNeighbours, 0, cv::Size(smallest, smallest),
                           cv::Size(largest, largest));
    std::optional<cv::Rect2d> best;
    for (const cv::Rect &f : faces) {
        const cv::Rect2d inFrame(around.x + f.x / scale, around.y + f.y / scale, f.width / scale, f.height / scale);
        if (!best || (inFrame & found).area() > (*best & found).area())
            best = inFrame;
    }
    return best;
}

QString FaceDetector::defaultCascadeFolder()
{
    return QStringLiteral(TESSIV_HAAR_CASCADES);
}

FaceDetector::FaceDetector(const QString &cascadeFolder) : m(std::make_unique<Cascades>())
{
    const QString folder = cascadeFolder.isEmpty() ? defaultCascadeFolder() : cascadeFolder;
    for (const auto &[classifier, file] : {std::pair{&m->face, "haarcascade_frontalface_default.xml"},
                                           std::pair{&m->eye, "haarcascade_eye.xml"},
                                           std::pair{&m->check, "haarcascade_frontalface_alt.xml"}}) {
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

namespace {

QImage bgraOf(const QImage &frame)
{
    return frame.format() == QImage::Format_ARGB32 || frame.format() == QImage::Format_RGB32
        ? frame
        : frame.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

bool FaceDetector::secondCascadeFinds(const QImage &frame, const QRectF &face)
{
    if (!isReady() || frame.isNull())
        return false;
    const QImage bgra = bgraOf(frame);
    cv::Mat grey;
    cv::cvtColor(viewOf(bgra), grey, cv::COLOR_BGRA2GRAY);
    return m->confirmed(grey, cv::Rect2d(face.x(), face.y(), face.width(), face.height())).has_value();
}

QList<FaceFeature> FaceDetector::detect(const QImage &frame)
{
    QList<FaceFeature> features;
    if (!isReady() || frame.isNull())
        return features;
    const QImage bgra = bgraOf(frame);
    const Pictures pictures(viewOf(bgra));
    std::vector<cv::Rect2d> faces; // in frame pixels
    const std::vector<cv::Rect> nearHits = m->nearFaces(pictures, faces);
    m->faintFaces(pictures, nearHits, faces);
    m->farFacesOf(pictures, frame.size(), faces);
    for (const cv::Rect2d &f : faces)
        features.append(m->withEyes(pictures, f));
    return features;
}
