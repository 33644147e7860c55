#include "exams/media/far_face_search.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>

FarFaceSearch::FarFaceSearch(int partsPerSweep) : m_parts(size_t(std::max(1, partsPerSweep))) {}

void FarFaceSearch::plan(cv::Size pictureSize, cv::Size window, int largest)
{
    m_pictureSize = pictureSize;
    m_window = window;
    m_largest = largest;
    m_levels.clear();
    for (std::vector<Band> &part : m_parts)
        part.clear();
    m_next = 0;
    m_hits.clear();
    m_sweepHits.clear();
    if (window.width <= 0 || window.height <= 0)
        return;

    // The plain search's ladder, to its first size larger than `largest` or than the picture. The
    // sizes are compared in double, the levels scaled and the hits placed with the factor as a
    // float, as the plain search does.
    for (double factor = 1;; factor *= kScaleStep) {
        const cv::Size size(cvRound(window.width * factor), cvRound(window.height * factor));
        if (size.width > largest || size.height > largest || size.width > pictureSize.width
            || size.height > pictureSize.height)
            break;
        const float f = float(factor);
        Level level{f, cv::Size(cvRound(pictureSize.width / f), cvRound(pictureSize.height / f)), f >= 2 ? 1 : 2, 0};
        if (level.size.width < window.width || level.size.height < window.height)
            continue;
        level.windowsInRow = (level.size.width - window.width) / level.step + 1;
        m_levels.push_back(level);
    }

    // The rows of windows, level by level, dealt to the parts in turn: a row goes to the part whose
    // share of all the windows holds the middle of the row, so that each part looks at about as
    // many windows as the others, a level's rows spreading over several parts and a part taking
    // the end of one level and the start of the next.
    double total = 0;
    for (const Level &level : m_levels)
        total += double((level.size.height - window.height) / level.step + 1) * level.windowsInRow;
    const int parts = int(m_parts.size());
    double before = 0;
    for (int l = 0; l < int(m_levels.size()); ++l) {
        const Level &level = m_levels[size_t(l)];
        for (int top = 0; top <= level.size.height - window.height; top += level.step) {
            const int part = std::min(parts - 1, int((before + level.windowsInRow / 2.0) / total * parts));
            std::vector<Band> &bands = m_parts[size_t(part)];
            if (!bands.empty() && bands.back().level == l && bands.back().last + level.step == top)
                bands.back().last = top;
            else
                bands.push_back({l, top, top});
            before += level.windowsInRow;
        }
    }
}

bool FarFaceSearch::searchNextPart(cv::CascadeClassifier &cascade, const cv::Mat &picture)
{
    if (picture.size() != m_pictureSize)
        plan(picture.size(), m_window, m_largest);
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
    const cv::Mat rows = levelPicture.rowRange(band.first, band.last + m_window.height);
    std::vector<cv::Rect> found;
    int doubled = 1;
    if (level.step == 1) {
        doubled = 2;
        cv::Mat twice;
        cv::resize(rows, twice, cv::Size(), 2, 2, cv::INTER_NEAREST);
        cascade.detectMultiScale(twice, found, 2.0, 0, 0, m_window * 2, m_window * 2);
    } else {
        cascade.detectMultiScale(rows, found, kScaleStep, 0, 0, m_window, m_window);
    }
    const cv::Size size(cvRound(m_window.width * level.factor), cvRound(m_window.height * level.factor));
    for (const cv::Rect &f : found)
        m_hits.emplace_back(cvRound(f.x / doubled * level.factor), cvRound((band.first + f.y / doubled) * level.factor),
                            size.width, size.height);
}

std::vector<double> FarFaceSearch::windowsPerPart() const
{
    std::vector<double> windows;
    for (const std::vector<Band> &part : m_parts) {
        double sum = 0;
        for (const Band &band : part)
            sum += double((band.last - band.first) / m_levels[size_t(band.level)].step + 1)
                * m_levels[size_t(band.level)].windowsInRow;
        windows.push_back(sum);
    }
    return windows;
}
