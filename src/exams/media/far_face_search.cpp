#include "exams/media/far_face_search.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace {

// The hits cut to the picture, those with nothing left dropped, as detectMultiScale() hands them
// out.
std::vector<cv::Rect> cutTo(cv::Size pictureSize, const std::vector<cv::Rect> &hits)
{
    const cv::Rect picture(0, 0, pictureSize.width, pictureSize.height);
    std::vector<cv::Rect> cut;
    cut.reserve(hits.size());
    for (const cv::Rect &hit : hits) {
        const cv::Rect r = hit & picture;
        if (r.area() > 0)
            cut.push_back(r);
    }
    return cut;
}

} // namespace

FarFaceSearch::FarFaceSearch(int partsPerSweep) : m_parts(size_t(std::max(1, partsPerSweep))) {}

void FarFaceSearch::plan(cv::Size pictureSize, cv::Size window)
{
    m_pictureSize = pictureSize;
    m_window = window;
    m_levels.clear();
    for (std::vector<Band> &part : m_parts)
        part.clear();
    m_next = 0;
    m_hits.clear();
    m_sweepHits.clear();
    if (window.width <= 0 || window.height <= 0 || pictureSize.width < window.width
        || pictureSize.height < window.height)
        return;

    // The plain search's ladder: its factors while the window scaled by them fits in the picture
    // (compared in double), then those whose window (scaled by the factor as a float) lies between
    // the cascade's own and the picture's.
    std::vector<float> factors;
    for (double factor = 1;; factor *= kScaleStep) {
        if (cvRound(window.width * factor) > pictureSize.width || cvRound(window.height * factor) > pictureSize.height)
            break;
        factors.push_back(float(factor));
    }
    // Its stripes: as many as the 32-pixel columns of the first level's window tops.
    int stripes = 0;
    for (const float f : factors) {
        const cv::Size windowSize(cvRound(window.width * f), cvRound(window.height * f));
        if (windowSize.width > pictureSize.width || windowSize.height > pictureSize.height)
            break;
        if (windowSize.width < window.width || windowSize.height < window.height)
            continue;
        const cv::Size size(cvRound(pictureSize.width / f), cvRound(pictureSize.height / f));
        const int step = f >= 2 ? 1 : 2;
        // The window tops of the level's picture: 0 to its size less the window, both included.
        const cv::Size tops(size.width + 1 - window.width, size.height + 1 - window.height);
        if (stripes == 0)
            stripes = cvCeil(tops.width / 32.);
        // Each stripe this many rows of tops high (the level's rows rounded down); those past the
        // last stripe are not searched.
        const int stripe = std::max((tops.height / step + stripes - 1) / stripes, 1) * step;
        const int end = std::min(stripes * stripe, tops.height);
        const Level level{f, size, step, end > 0 ? (end + step - 1) / step : 0,
                          tops.width > 0 ? (tops.width + step - 1) / step : 0};
        if (level.rows > 0 && level.columns > 0)
            m_levels.push_back(level);
    }

    // The rows of windows dealt to the parts. The small levels (the large windows) are spread over
    // every part, each part taking a run of about as many of each such level's rows: a face in view
    // fills many of their windows, each of which the cascade then weighs through many of its stages,
    // so that one part holding these levels whole would cost several times as much as the others.
    // Their pictures are small, so that each part making them again costs little. The rows of the
    // large levels then follow, level by level, dealt in turn: a row goes to the part whose share
    // of all the windows (less that part's share of the small levels) holds the middle of the row,
    // so that each part looks at about as many windows as the others, a level's rows spreading
    // over several parts and a part taking the end of one level and the start of the next.
    const int parts = int(m_parts.size());
    std::vector<double> spreadWindows(size_t(parts), 0.0);
    double total = 0;
    for (int l = 0; l < int(m_levels.size()); ++l) {
        const Level &level = m_levels[size_t(l)];
        total += double(level.rows) * level.columns;
        if (level.factor < kSpreadFrom)
            continue;
        for (int part = 0; part < parts; ++part) {
            const int first = int(int64_t(level.rows) * part / parts), end = int(int64_t(level.rows) * (part + 1) / parts);
            if (end > first) {
                m_parts[size_t(part)].push_back({l, first * level.step, (end - 1) * level.step});
                spreadWindows[size_t(part)] += double(end - first) * level.columns;
            }
        }
    }
    // Where each part's share of the large levels' windows ends, counted along them (a part whose
    // share of the small levels is already more than its share of all takes none).
    std::vector<double> shareEnds(static_cast<size_t>(parts));
    double end = 0;
    for (int part = 0; part < parts; ++part) {
        end += std::max(0.0, total / parts - spreadWindows[size_t(part)]);
        shareEnds[size_t(part)] = end;
    }
    double before = 0;
    for (int l = 0; l < int(m_levels.size()); ++l) {
        const Level &level = m_levels[size_t(l)];
        if (level.factor >= kSpreadFrom)
            continue;
        for (int row = 0; row < level.rows; ++row) {
            const int top = row * level.step;
            const double middle = before + level.columns / 2.0;
            const int part = std::min(parts - 1, int(std::upper_bound(shareEnds.begin(), shareEnds.end(), middle)
                                                     - shareEnds.begin()));
            std::vector<Band> &bands = m_parts[size_t(part)];
            const auto same = std::find_if(bands.begin(), bands.end(), [&](const Band &b) {
                return b.level == l && b.last + level.step == top;
            });
            if (same != bands.end())
                same->last = top;
            else
                bands.push_back({l, top, top});
            before += level.columns;
        }
    }
    // Each part's bands level by level, so that it makes each level's picture once.
    for (std::vector<Band> &bands : m_parts)
        std::sort(bands.begin(), bands.end(),
                  [](const Band &a, const Band &b) { return std::tie(a.level, a.first) < std::tie(b.level, b.first); });
}

bool FarFaceSearch::searchNextPart(cv::CascadeClassifier &cascade, const cv::Mat &picture)
{
    if (picture.size() != m_pictureSize)
        plan(picture.size(), m_window);
    cv::Mat levelPicture;
    int levelPictured = -1;
    for (const Band &band : m_parts[size_t(m_next)]) {
        if (band.level != levelPictured) {
            const Level &level = m_levels[size_t(band.level)];
            if (level.size == picture.size())
                levelPicture = picture;
            else
                cv::resize(picture, levelPicture, level.size, 0, 0, cv::INTER_LINEAR_EXACT);
            levelPictured = band.level;
        }
        searchBand(cascade, levelPicture, band);
    }
    m_next = (m_next + 1) % int(m_parts.size());
    if (m_next != 0)
        return false;
    m_sweepHits = std::move(m_hits);
    m_hits.clear();
    return true;
}

void FarFaceSearch::searchBand(cv::CascadeClassifier &cascade, const cv::Mat &levelPicture, const Band &band)
{
    const Level &level = m_levels[size_t(band.level)];
    // The picture rows the band's windows read.
    const int top = band.first, bottom = band.last + m_window.height;
    std::vector<cv::Rect> found;
    int doubled = 1;
    if (level.step == 1) {
        doubled = 2;
        cv::Mat twice;
        cv::resize(levelPicture.rowRange(top, bottom), twice, cv::Size(), 2, 2, cv::INTER_NEAREST);
        cascade.detectMultiScale(twice, found, 2.0, 0, 0, m_window * 2, m_window * 2);
    } else {
        // One row more, which no window of the band reads, so that the call's stripes reach the
        // band's last row of window tops and stop there.
        cv::Mat rows;
        if (bottom < levelPicture.rows)
            rows = levelPicture.rowRange(top, bottom + 1);
        else
            cv::copyMakeBorder(levelPicture.rowRange(top, bottom), rows, 0, 1, 0, 0, cv::BORDER_REPLICATE);
        cascade.detectMultiScale(rows, found, kScaleStep, 0, 0, m_window, m_window);
    }
    const cv::Size size(cvRound(m_window.width * level.factor), cvRound(m_window.height * level.factor));
    for (const cv::Rect &f : found)
        m_hits.emplace_back(cvRound(f.x / doubled * level.factor), cvRound((top + f.y / doubled) * level.factor),
                            size.width, size.height);
}

std::vector<cv::Rect> FarFaceSearch::sweepHits() const { return cutTo(m_pictureSize, m_sweepHits); }

std::vector<cv::Rect> FarFaceSearch::sweepFaces(int neighbours) const
{
    std::vector<cv::Rect> faces = m_sweepHits;
    cv::groupRectangles(faces, neighbours, kGroupEps);
    return cutTo(m_pictureSize, faces);
}

std::vector<double> FarFaceSearch::windowsPerPart() const
{
    std::vector<double> windows;
    for (const std::vector<Band> &part : m_parts) {
        double sum = 0;
        for (const Band &band : part)
            sum += double((band.last - band.first) / m_levels[size_t(band.level)].step + 1)
                * m_levels[size_t(band.level)].columns;
        windows.push_back(sum);
    }
    return windows;
}
