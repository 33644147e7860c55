#pragma once
// A plain search of a picture with a cascade (cv::CascadeClassifier::detectMultiScale() with a
// scale step of 1.1, from the cascade's own window up to a largest size, no grouping) split into
// parts, one part searched per frame of a stream, so that no frame carries more than its share of
// the search. The hits of one sweep (every part once, in turn) are, as a set, exactly the raw hits
// of one plain search of the picture: each part searches whole rows of windows of the very
// pictures the plain search scans, in the same steps.
//
// How detectMultiScale() searches (OpenCV 4): at each step of its ladder of scales (factor 1, then
// a step larger each time) it resizes the picture to the rounded size width / factor by
// height / factor (bit-exact bilinear), and runs the cascade's own window over that level's
// picture, starting each row at its left edge, rows and columns two pixels apart below a factor of
// 2 and one pixel apart from 2 on (a column after a window the first stage rejects is passed over).
// A hit at (x, y) of a level is the rectangle (round(x * factor), round(y * factor)) of the window
// scaled by the factor. So a band of rows of a level's picture, searched at the cascade's own scale,
// gives exactly the hits of those rows: below a factor of 2 a band starts at an even row, where the
// plain search's rows lie; from 2 on, the band is doubled (each pixel made four) and searched at a
// scale of exactly 2, where the cascade halves it back to the same pixels and steps one pixel.
#include <opencv2/core.hpp>

#include <vector>

namespace cv {
class CascadeClassifier;
}

class FarFaceSearch
{
public:
    static constexpr double kScaleStep = 1.1;

    explicit FarFaceSearch(int partsPerSweep);

    // Plans the sweep over pictures of `pictureSize`, windows from `window` (the cascade's own) up
    // to `largest` pixels wide and high, and starts a new sweep. A plan with no windows searches
    // nothing.
    void plan(cv::Size pictureSize, cv::Size window, int largest);
    cv::Size pictureSize() const { return m_pictureSize; }

    // Searches the next part of the sweep in `picture` with `cascade`; true when that part ended a
    // sweep, whose hits sweepHits() then holds. A picture of another size than planned starts a new
    // sweep planned for its size.
    bool searchNextPart(cv::CascadeClassifier &cascade, const cv::Mat &picture);
    int nextPart() const { return m_next; }
    int partsPerSweep() const { return int(m_parts.size()); }
    // The hits of the last whole sweep, in picture pixels, ungrouped.
    const std::vector<cv::Rect> &sweepHits() const { return m_sweepHits; }

    // The windows each part looks at (at most: the cascade passes over some).
    std::vector<double> windowsPerPart() const;

private:
    struct Level
    {
        float factor;     // as the plain search scales its windows and hits
        cv::Size size;    // the level's picture
        int step;         // rows and columns between windows
        int windowsInRow; // at most
    };
    // Rows of window tops of one level, from `first` to `last` (both included).
    struct Band
    {
        int level;
        int first;
        int last;
    };
    void searchBand(cv::CascadeClassifier &cascade, const cv::Mat &levelPicture, const Band &band);

    cv::Size m_pictureSize;
    cv::Size m_window;
    int m_largest = 0;
    std::vector<Level> m_levels;
    std::vector<std::vector<Band>> m_parts;
    int m_next = 0;
    std::vector<cv::Rect> m_hits;
    std::vector<cv::Rect> m_sweepHits;
};
