#include "exams/media/face_detector.h"

#include <QFileInfo>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

// Every frame is searched whole at this width at most for faces of at least this share of it: a face
// filling a fifth of a 1280-pixel frame is still 64 pixels wide there, more than twice the
// cascade's smallest window, and the smallest windows are the bulk of a search (the cascade scans
// the picture shrunk by each window size in turn).
constexpr int kSearchWidth = 320;
constexpr int kSmallestFaceShare = 10;

// Faces further away, down to a twenty-fourth of the width (a person sitting back from the Mac
// fills a tenth to a twentieth), are searched in a picture twice as wide, from the cascade's own
// window up to a step of the scale ladder past the smallest face of the search above, so that a
// face between the two is seen whole by one of them. They are searched as a plain search of the
// whole picture searches: the window a tenth larger at each step, so that a small face is close to
// one of the sizes, and at each size the windows of the picture scaled to it (two pixels apart up
// to twice the cascade's window, one pixel beyond). Over the whole picture that costs several
// searches of the picture above, so each frame searches one cell of a grid: every window whose top
// left corner lies in the cell, at every size. Each window of the picture is so looked at once a
// sweep; a cell's hits are kept, and grouped with those of the cells around it, so that a face
// whose hits lie in several cells has all of them once the last of those cells is searched. A
// still face is found within one sweep wherever it sits, as the plain search of the picture finds
// it (see farCandidates()).
//
// A far face found in one frame is looked for in the next one by the second cascade around where
// it was (see confirmed()); when that loses it, the second cascade looks again where the first one
// found it (a still face's hits are those kept), then the first one searches within a face's width
// around it (a face that moved), so that it stays found while it is in view.
constexpr int kFarSearchWidth = 640;
constexpr double kFarScaleStep = 1.1;
constexpr int kCellColumns = 8;
constexpr int kCellRows = 6;
static_assert(kCellColumns * kCellRows == FaceDetector::kFramesPerSweep);

constexpr double kScaleStep = 1.2;
constexpr int kFaceNeighbours = 5;
constexpr int kSmallestWindow = 24; // the face cascade's own window

// The whole picture is searched an octave at a time (see hitsByOctaves()), which is cheap but gives a
// soft face (one small in its own picture and enlarged) too few hits to be taken with
// kFaceNeighbours. Every other group of hits is searched again as one cascade call over the region
// around it, at the sizes of its hits and a couple of ladder steps either side: the window then
// steps as over a whole picture (one pixel from twice its size up), where such a face gathers the
// hits it needs. A face found so is taken with fewer neighbours, and only when the second cascade
// finds it too. The far search takes faces with as few neighbours, as a plain search does, and
// the second cascade decides.
constexpr int kFaintFaceNeighbours = 3;
constexpr double kFaintSizeShare = 1.44;
constexpr double kFaintMarginShare = 0.25;
constexpr double kFaintGroupEps = 0.4;
constexpr int kFarFaceNeighbours = 3;
constexpr double kRefineSizeShare = 1.75;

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
                              int largest, int neighbours, double scaleStep = kScaleStep)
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

// The hits of `cascade` in `picture` whose window's top left corner lies in `cell`, at every size
// of the far search's ladder from `smallest` to `largest` pixels, ungrouped. Each size is one
// cascade call over the cell and a window beyond it, the ladder's step being the size's own factor,
// so that the cascade scales the region and steps its window as a search of the whole picture does
// at that size.
std::vector<cv::Rect> hitsInCell(cv::CascadeClassifier &cascade, const cv::Mat &picture, const cv::Rect &cell,
                                 int smallest, int largest)
{
    const int window = cascade.getOriginalWindowSize().width;
    std::vector<cv::Rect> hits;
    for (double factor = 1;; factor *= kFarScaleStep) {
        const int size = cvRound(window * factor);
        if (size > largest)
            break;
        if (size < smallest)
            continue;
        const cv::Rect region = cv::Rect(cell.x, cell.y, cell.width + size - 1, cell.height + size - 1)
            & cv::Rect(0, 0, picture.cols, picture.rows);
        if (region.width < size || region.height < size)
            continue;
        std::vector<cv::Rect> found;
        cascade.detectMultiScale(picture(region), found, factor > 1 ? factor : kFarScaleStep, 0, 0,
                                 cv::Size(size, size), cv::Size(size, size));
        for (const cv::Rect &f : found) {
            if (cell.contains(f.tl() + region.tl()))
                hits.push_back(f + region.tl());
        }
    }
    return hits;
}

// The groups of `hits` that cv::groupRectangles() forms (each the mean of its hits, kept when it
// has more than `neighbours` of them), without its last step, which drops a group lying inside a
// larger one with more hits: a far face lies inside a group of its head and shoulders that is no
// face, and the second cascade rejects that one.
std::vector<cv::Rect> grouped(const std::vector<cv::Rect> &hits, int neighbours)
{
    std::vector<cv::Rect> groups;
    if (hits.empty()) // cv::partition() takes a reference to the first element
        return groups;
    std::vector<int> groupOf;
    const int count = cv::partition(hits, groupOf, cv::SimilarRects(0.2));
    std::vector<cv::Rect2d> sums(static_cast<size_t>(count));
    std::vector<int> members(size_t(count), 0);
    for (size_t i = 0; i < hits.size(); ++i) {
        cv::Rect2d &sum = sums[size_t(groupOf[i])];
        sum.x += hits[i].x;
        sum.y += hits[i].y;
        sum.width += hits[i].width;
        sum.height += hits[i].height;
        ++members[size_t(groupOf[i])];
    }
    for (size_t g = 0; g < sums.size(); ++g) {
        if (members[g] <= neighbours)
            continue;
        const double n = members[g];
        groups.emplace_back(cvRound(sums[g].x / n), cvRound(sums[g].y / n), cvRound(sums[g].width / n),
                            cvRound(sums[g].height / n));
    }
    return groups;
}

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

// A faint or far face is taken only when a second face cascade, of other features, finds it too in
// the frame's own pixels around it (a quarter of its width on each side), within this share of its
// width: those searches take faces with few neighbours and look at many more small windows than
// the octave search, and a single cascade finds faces in a hand, a car's bumper or a shirt's folds
// there. The second one is run thoroughly (finer scale steps, as many neighbours), on the face
// brought to a width where a soft one still shows its features. A small one (a far face of a
// 640-pixel frame is about 30 pixels wide) is enlarged by half, so that the second cascade has
// windows enough around it; enlarged further, it finds faces in the soft shapes of an enlarged
// picture (a sudoku's digits).
constexpr double kCheckScaleStep = 1.1;
constexpr double kCheckSizeShare = 1.3;
constexpr double kCheckMarginShare = 0.25;
constexpr double kCheckFaceWidth = 60;
constexpr double kCheckLargestEnlargement = 1.5;

// Faces do not overlap: a finding that overlaps a face found already is that face again, or a
// part of it (an ear beside a near face).
bool overlaps(const cv::Rect2d &a, const cv::Rect2d &b) { return (a & b).area() > 0; }
bool overlapsAny(const std::vector<cv::Rect2d> &faces, const cv::Rect2d &f)
{
    return std::any_of(faces.begin(), faces.end(), [&](const cv::Rect2d &g) { return overlaps(g, f); });
}

// Eyes are searched in the upper half of a face brought to this width, and are at least this
// share of that width (an eye is about a fifth of a face's width).
constexpr int kEyeSearchWidth = 240;
constexpr int kSmallestEyeShare = 8;
constexpr double kEyeScaleStep = 1.1;
constexpr int kEyeNeighbours = 3;

} // namespace

struct FaceDetector::Cascades
{
    cv::CascadeClassifier face;
    cv::CascadeClassifier eye;
    cv::CascadeClassifier check; // the second face cascade
    QString error;
    // The far search: the frame size it runs on, the next cell, the hits of every cell when it was
    // last searched, and the far faces of the last frame, each where it is and where the first
    // cascade found it (in the far picture's pixels).
    QSize frameSize;
    int cell = 0;
    std::array<std::vector<cv::Rect>, FaceDetector::kFramesPerSweep> cellHits;
    struct FarFace
    {
        cv::Rect at;
        cv::Rect found;
    };
    std::vector<FarFace> farFaces;

    // The face the second cascade finds at about the size of `found` (frame pixels) around it in
    // the frame's grey picture, in frame pixels; none when it finds none.
    std::optional<cv::Rect2d> confirmed(const cv::Mat &grey, const cv::Rect2d &found)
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
        check.detectMultiScale(picture, faces, kCheckScaleStep, kFaceNeighbours, 0, cv::Size(smallest, smallest),
                               cv::Size(largest, largest));
        std::optional<cv::Rect2d> best;
        for (const cv::Rect &f : faces) {
            const cv::Rect2d inFrame(around.x + f.x / scale, around.y + f.y / scale, f.width / scale, f.height / scale);
            if (!best || (inFrame & found).area() > (*best & found).area())
                best = inFrame;
        }
        return best;
    }
    // The faces the far search may take in this frame: it searches the next cell of the grid, then
    // groups its hits with those kept of the cells around it. The hits of a face lie in the cell
    // holding its centre and the eight around it, the last of which a sweep searches is the one
    // below and right of it (or the cell itself, or the one beside or below it, at the grid's last
    // column or row). A group is taken in the frame that searches that last cell, when all its hits
    // are those of this sweep: taken earlier, with part of its hits, a face's group is offset
    // towards the cells searched, or is a group of the head around it.
    std::vector<cv::Rect> farCandidates(const cv::Mat &picture, int smallest, int largest)
    {
        const int width = (picture.cols + kCellColumns - 1) / kCellColumns;
        const int height = (picture.rows + kCellRows - 1) / kCellRows;
        const int column = cell % kCellColumns, row = cell / kCellColumns;
        cellHits[size_t(cell)] = hitsInCell(face, picture, cv::Rect(column * width, row * height, width, height),
                                            smallest, largest);
        cell = (cell + 1) % FaceDetector::kFramesPerSweep;
        std::vector<cv::Rect> hits;
        for (int r = std::max(0, row - 2); r <= std::min(kCellRows - 1, row + 1); ++r) {
            for (int c = std::max(0, column - 2); c <= std::min(kCellColumns - 1, column + 1); ++c) {
                const std::vector<cv::Rect> &kept = cellHits[size_t(r * kCellColumns + c)];
                hits.insert(hits.end(), kept.begin(), kept.end());
            }
        }
        std::vector<cv::Rect> groups = grouped(hits, kFarFaceNeighbours);
        std::erase_if(groups, [&](const cv::Rect &f) {
            const int c = std::clamp((f.x + f.width / 2) / width, 0, kCellColumns - 1);
            const int r = std::clamp((f.y + f.height / 2) / height, 0, kCellRows - 1);
            return std::min(c + 1, kCellColumns - 1) != column || std::min(r + 1, kCellRows - 1) != row;
        });
        // The smallest first: a face is taken before a group of the head around it, which the second
        // cascade may find a face in too.
        std::sort(groups.begin(), groups.end(), [](const cv::Rect &a, const cv::Rect &b) { return a.width < b.width; });
        return groups;
    }
};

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

QList<FaceFeature> FaceDetector::detect(const QImage &frame)
{
    QList<FaceFeature> features;
    if (!isReady() || frame.isNull())
        return features;
    const QImage bgra = frame.format() == QImage::Format_ARGB32 || frame.format() == QImage::Format_RGB32
                            ? frame
                            : frame.convertToFormat(QImage::Format_ARGB32);
    const cv::Mat view = viewOf(bgra);
    cv::Mat grey;
    cv::cvtColor(view, grey, cv::COLOR_BGRA2GRAY);

    // Faces of at least a tenth of the width, in the whole frame: those with hits enough as they
    // are, then the faint ones.
    const cv::Mat near = shrunk(grey, kSearchWidth);
    const double nearToFrame = double(view.cols) / near.cols;
    const int smallestNear = std::max(kSmallestWindow, near.cols / kSmallestFaceShare);
    const std::vector<cv::Rect> hits = hitsByOctaves(m->face, near, smallestNear, std::max(near.cols, near.rows), kScaleStep);
    std::vector<cv::Rect> sure = hits;
    cv::groupRectangles(sure, kFaceNeighbours, 0.2);
    std::vector<cv::Rect2d> faces; // in frame pixels
    for (const cv::Rect &f : sure)
        faces.push_back(scaled(refined(m->face, near, f), nearToFrame));
    // Grouped only when there are hits: cv::partition() takes a reference to the first element of
    // the list it is given, which an empty list has not.
    std::vector<int> groupOf;
    const int groups = hits.empty() ? 0 : cv::partition(hits, groupOf, cv::SimilarRects(kFaintGroupEps));
    for (int g = 0; g < groups; ++g) {
        cv::Rect box;
        int smallest = near.cols, largest = 0;
        for (size_t i = 0; i < hits.size(); ++i) {
            if (groupOf[i] != g)
                continue;
            box = box.empty() ? hits[i] : (box | hits[i]);
            smallest = std::min(smallest, hits[i].width);
            largest = std::max(largest, hits[i].width);
        }
        const cv::Point2d middle = (cv::Point2d(box.tl()) + cv::Point2d(box.br())) * (nearToFrame / 2);
        if (std::any_of(faces.begin(), faces.end(), [&](const cv::Rect2d &f) { return f.contains(middle); }))
            continue;
        const int lowest = std::max(smallestNear, int(smallest / kFaintSizeShare));
        const int highest = int(largest * kFaintSizeShare);
        const int margin = int(highest * kFaintMarginShare);
        const cv::Rect region(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin);
        for (const cv::Rect &f : foundIn(m->face, near, region, lowest, highest, kFaintFaceNeighbours)) {
            const cv::Rect2d inFrame = scaled(f, nearToFrame);
            if (!overlapsAny(faces, inFrame) && m->confirmed(grey, inFrame))
                faces.push_back(inFrame);
        }
    }

    // Faces further away, held where they were, in this frame's cell and around those of the frame
    // before.
    const cv::Mat far = shrunk(grey, kFarSearchWidth);
    const double farToFrame = double(view.cols) / far.cols;
    const int largestFar = int(smallestNear * double(far.cols) / near.cols * kScaleStep);
    if (frame.size() != m->frameSize) {
        m->frameSize = frame.size();
        m->cell = 0;
        for (std::vector<cv::Rect> &kept : m->cellHits)
            kept.clear();
        m->farFaces.clear();
    }
    // A far face of the last frame that the second cascade still finds where it was is held there;
    // one it lost is looked for where the first cascade found it, then within a face's width around
    // it; then the faces of this frame's cell.
    std::vector<Cascades::FarFace> lost;
    std::vector<Cascades::FarFace> held;
    for (const Cascades::FarFace &f : m->farFaces) {
        const cv::Rect2d inFrame = scaled(f.at, farToFrame);
        if (overlapsAny(faces, inFrame))
            continue;
        if (const std::optional<cv::Rect2d> still = m->confirmed(grey, inFrame)) {
            faces.push_back(*still);
            held.push_back({scaledDown(*still, farToFrame), f.found});
        } else {
            lost.push_back(f);
        }
    }
    m->farFaces = std::move(held);
    const auto take = [&](const std::vector<cv::Rect> &found) {
        bool taken = false;
        for (const cv::Rect &f : found) {
            const cv::Rect2d inFrame = scaled(f, farToFrame);
            if (overlapsAny(faces, inFrame) || !m->confirmed(grey, inFrame))
                continue;
            faces.push_back(inFrame);
            m->farFaces.push_back({f, f});
            taken = true;
        }
        return taken;
    };
    if (kSmallestWindow <= largestFar) {
        for (const Cascades::FarFace &f : lost) {
            if (!take({f.found})) {
                const cv::Rect around(f.at.x - f.at.width, f.at.y - f.at.height, 3 * f.at.width, 3 * f.at.height);
                take(foundIn(m->face, far, around, kSmallestWindow, largestFar, kFarFaceNeighbours, kFarScaleStep));
            }
        }
        take(m->farCandidates(far, kSmallestWindow, largestFar));
    }

    const cv::Rect whole(0, 0, view.cols, view.rows);
    for (const cv::Rect2d &f : faces) {
        FaceFeature feature;
        feature.bounds = QRectF(f.x, f.y, f.width, f.height);
        // Eyes lie in the upper half of the face, one on each side of its middle; they are small,
        // so they are searched in the full frame's picture of that half.
        const cv::Rect upper = cv::Rect(int(f.x), int(f.y), int(f.width), int(f.height / 2)) & whole;
        if (upper.area() == 0) {
            features.append(feature);
            continue;
        }
        const cv::Mat half = greyOf(view(upper), kEyeSearchWidth);
        const double eyeScale = double(half.cols) / upper.width;
        std::vector<cv::Rect> eyes = hitsByOctaves(m->eye, half, half.cols / kSmallestEyeShare,
                                                   std::max(half.cols, half.rows), kEyeScaleStep);
        cv::groupRectangles(eyes, kEyeNeighbours, 0.2);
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
