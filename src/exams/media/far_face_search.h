#pragma once
// The plain search of a picture with a cascade (cv::CascadeClassifier::detectMultiScale() with a
// scale step of 1.1, every window size from the cascade's own up to the picture's) split into
// parts, one part searched per frame of a stream, so that no frame carries more than its share of
// the search. The hits of one sweep (every part once, in turn) are, as a set, exactly the raw hits
// of one plain search of the picture (no grouping), and grouped as that search groups them they
// are exactly its faces: each part searches whole rows of windows of the very pictures the plain
// search scans, in the same steps, and only the rows the plain search looks at.
//
// How detectMultiScale() searches (OpenCV 4.6, its CPU code; the tests hold this against the
// library): its ladder of scales is factor 1, then 1.1 times larger each time while the window
// scaled by the factor (rounded) fits in the picture. At each level it resizes the picture to the
// rounded size width / factor by height / factor (bit-exact bilinear) and runs the cascade's own
// window over that picture, rows and columns two pixels apart below a factor of 2 and one pixel
// apart from 2 on (a column after a window the first stage rejects is passed over). The rows run
// as parallel stripes: their count is the number of 32-pixel columns of the first level's window
// tops, and a level's stripe is (its rows of window tops / step, rounded down, divided by that
// count, rounded up) steps high. Where the rounding down drops a row, the stripes end one row
// short and the level's last row of windows is never searched. A hit at (x, y) of a level is the
// rectangle (round(x * factor), round(y * factor)) of the window scaled by the factor; the hits
// are grouped, then each is cut to the picture (one whose window reaches a pixel past its edge is
// a pixel smaller there) and dropped when nothing is left.
//
// A band of rows of a level's picture is searched as a detectMultiScale() call of its own, at the
// cascade's own window only, so that it gives exactly the hits of those rows: below a factor of 2
// the band is cut from the level's picture with one picture row more below it than its windows
// read (the next row, or its last row again at the level's bottom), so that the call's own stripes
// reach its last row and no further; from 2 on, the band is doubled (each pixel made four) and
// searched at a scale of exactly 2, where the cascade halves it back to the same pixels and steps
// one pixel, its stripes reaching every row.
//
// The parts cost about the same: every part takes a run of rows of each small level (the large
// windows, where a face in view makes most windows dear), and the large levels' rows are dealt in
// turn so that every part looks at about as many windows as the others.
#include <opencv2/core.hpp>

#include <vector>

namespace cv {
class CascadeClassifier;
}

class FarFaceSearch
{
public:
    static constexpr double kScaleStep = 1.1;
    // As detectMultiScale() groups its hits.
    static constexpr double kGroupEps = 0.2;
    // The levels spread over every part: those whose window is this many times the cascade's own
    // or more (their pictures a sixteenth of the picture's area or less).
    static constexpr double kSpreadFrom = 4;

    explicit FarFaceSearch(int partsPerSweep);

    // Plans the sweep over pictures of `pictureSize` with a cascade whose own window is `window`,
    // and starts a new sweep. A picture smaller than the window has nothing to search.
    void plan(cv::Size pictureSize, cv::Size window);
    cv::Size pictureSize() const { return m_pictureSize; }

    // Searches the next part of the sweep in `picture` with `cascade`; true when that part ended a
    // sweep, whose hits sweepHits() then holds. A picture of another size than planned starts a new
    // sweep planned for its size.
    bool searchNextPart(cv::CascadeClassifier &cascade, const cv::Mat &picture);
    int nextPart() const { return m_next; }
    int partsPerSweep() const { return int(m_parts.size()); }
    // The hits of the last whole sweep, in picture pixels, ungrouped: those of
    // detectMultiScale(picture, hits, kScaleStep, 0, 0, window).
    std::vector<cv::Rect> sweepHits() const;
    // The same grouped with `neighbours`: those of
    // detectMultiScale(picture, faces, kScaleStep, neighbours, 0, window).
    std::vector<cv::Rect> sweepFaces(int neighbours) const;

    // One level of the plain search's ladder, and the rows of window tops it looks at.
    struct Level
    {
        float factor;  // as the plain search scales its windows and hits
        cv::Size size; // the level's picture
        int step;      // rows and columns between windows
        int rows;      // rows of window tops searched: 0, step, ... (rows - 1) * step
        int columns;   // windows in a row, at most (the cascade passes over some)
    };
    const std::vector<Level> &levels() const { return m_levels; }
    // Rows of window tops of one level, from `first` to `last` (both included).
    struct Band
    {
        int level;
        int first;
        int last;
    };
    const std::vector<Band> &bandsOfPart(int part) const { return m_parts[size_t(part)]; }

    // The windows each part looks at (at most: the cascade passes over some).
    std::vector<double> windowsPerPart() const;

private:
    void searchBand(cv::CascadeClassifier &cascade, const cv::Mat &levelPicture, const Band &band);

    cv::Size m_pictureSize;
    cv::Size m_window;
    std::vector<Level> m_levels;
    std::vector<std::vector<Band>> m_parts;
    int m_next = 0;
    // Uncut, as the plain search has them before its grouping.
    std::vector<cv::Rect> m_hits;
    std::vector<cv::Rect> m_sweepHits;
};
