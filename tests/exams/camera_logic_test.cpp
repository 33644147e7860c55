// The camera exam's decisions, face detection and code reading on real pictures, the face marks,
// and the live code reader on the simulated camera.
#include "exams/media/camera_capture_rules.h"
#include "exams/media/code_reader.h"
#include "exams/media/face_detector.h"
#include "exams/media/face_overlay.h"
#include "exams/media/far_face_search.h"
#include "exams/media/live_code_reader.h"

#include "platform/sim_control.h"
#include "support/code_pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QLineF>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

using namespace CameraCaptureRules;
using platform::CapturePreset;

namespace {

// ctest runs the tests side by side, as many as there are processors: OpenCV's own worker threads
// (a face search spreads its rows over every processor) would only contend with the other tests,
// for more processor time in all. So this program's searches run on their own thread.
const bool kOneOpenCvThread = [] {
    cv::setNumThreads(1);
    return true;
}();

} // namespace

TEST(CameraCaptureForm, ByYearModelAndCamera)
{
    struct Case
    {
        std::optional<int> year;
        const char *model;
        bool supports720;
        CapturePreset preset;
        bool fixed;
    };
    const Case cases[] = {
        {2011, "MacBookPro8,1", true, CapturePreset::vga640x480, true},
        {std::nullopt, "MacBookPro15,1", true, CapturePreset::vga640x480, true},
        {2015, "MacBook8,1", true, CapturePreset::vga640x480, true},
        {2016, "MacBook9,1", true, CapturePreset::vga640x480, true},
        {2017, "MacBook10,1", true, CapturePreset::vga640x480, true},
        {2012, "MacBookPro9,1", true, CapturePreset::hd1280x720, false},
        {2018, "MacBookPro15,1", false, CapturePreset::vga640x480, false},
        {2021, "MacBook10,11", true, CapturePreset::hd1280x720, false},
    };
    for (const Case &c : cases) {
        const CaptureForm form = captureForm(c.year, QString::fromLatin1(c.model), c.supports720);
        EXPECT_EQ(form.preset, c.preset) << c.model;
        EXPECT_EQ(form.fixed640x480, c.fixed) << c.model;
    }
}

TEST(CameraCaptureForm, AuthorisationTable)
{
    using S = AuthorizationStep;
    struct Case
    {
        int status;
        const char *log;
        S::Hint hint;
        S::Then then;
    };
    const Case cases[] = {
        {platform::cameraNotDetermined, "AVAuthorizationStatusNotDetermined", S::hintUnchanged, S::askForAccess},
        {platform::cameraRestricted, "AVAuthorizationStatusRestricted", S::hintPermissionMessage, S::askForAccess},
        {platform::cameraDenied, "AVAuthorizationStatusDenied", S::hintPermissionMessage, S::askForAccess},
        {platform::cameraAuthorized, "", S::hintUnchanged, S::prepareAgain},
        {4, "AVAuthorizationStatus Unknown Error", S::hintErrorText, S::failAtOnce},
        {-1, "AVAuthorizationStatus Unknown Error", S::hintErrorText, S::failAtOnce},
    };
    for (const Case &c : cases) {
        const S step = authorizationStep(c.status);
        EXPECT_EQ(step.logLine, QString::fromLatin1(c.log)) << c.status;
        EXPECT_EQ(step.hint, c.hint) << c.status;
        EXPECT_EQ(step.then, c.then) << c.status;
    }
}

TEST(CameraCaptureForm, FormatNames)
{
    const QStringList names{"Aztec", "CODABAR", "Code 39", "Code 93", "Code 128", "Data Matrix",
                            "EAN-8", "EAN-13", "ITF", "Unknown", "PDF417", "QR Code", "RSS 14",
                            "RSS Expanded", "UPCA", "UPCE", "UPC/EAN extension"};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(barcodeFormatToString(i), names[i]) << i;
    for (int outside : {17, -1, 1000})
        EXPECT_EQ(barcodeFormatToString(outside), QStringLiteral("Unknown")) << outside;
}

TEST(CodeReading, ReadsEachFormatWithItsNumber)
{
    struct Case
    {
        ZXing::BarcodeFormat format;
        const char *text;
        int number;
    };
    const Case cases[] = {
        {ZXing::BarcodeFormat::QRCode, "https://example.com/exam?id=1003", 11},
        {ZXing::BarcodeFormat::DataMatrix, "C02XL0GXJGH5", 5},
        {ZXing::BarcodeFormat::Aztec, "Tessiv camera", 0},
        {ZXing::BarcodeFormat::PDF417, "PDF417 on camera", 10},
        {ZXing::BarcodeFormat::Code128, "TESSIV-1003", 4},
        {ZXing::BarcodeFormat::EAN13, "4006381333931", 7},
        {ZXing::BarcodeFormat::UPCA, "036000291452", 14},
    };
    for (const Case &c : cases) {
        const QImage code = CodePictures::code(QString::fromLatin1(c.text), c.format, 360);
        const QList<DecodedCode> read = CodeReader::decode(CodePictures::onFrame(code, QSize(1280, 720)));
        ASSERT_EQ(read.size(), 1) << c.text;
        EXPECT_EQ(read[0].text, QString::fromLatin1(c.text));
        EXPECT_EQ(read[0].format, c.number) << c.text;
    }
    QImage blank(1280, 720, QImage::Format_ARGB32);
    blank.fill(Qt::gray);
    EXPECT_TRUE(CodeReader::decode(blank).isEmpty());
    EXPECT_TRUE(CodeReader::decode(QImage()).isEmpty());
}

TEST(CodeReading, ReadsProductBarcodesAsAPhotoCatchesThem)
{
    // Small, tilted, away from the middle of a noisy 1280 x 720 frame: a product's label held up
    // to the camera, not a code filling the picture.
    struct Case
    {
        const char *where;
        ZXing::BarcodeFormat format;
        const char *text;
        int width;
        QPoint centre;
        double degrees;
        int noise;
        int number;
    };
    const Case cases[] = {
        {"upper left, tilted", ZXing::BarcodeFormat::EAN13, "4006381333931", 300, {400, 130}, 8, 20, 7},
        {"lower right, tilted back", ZXing::BarcodeFormat::EAN13, "5901234123457", 240, {950, 600}, -12, 25, 7},
        {"upright near the top", ZXing::BarcodeFormat::EAN13, "4006381333931", 220, {640, 90}, 0, 10, 7},
        {"UPC-A, upper right", ZXing::BarcodeFormat::UPCA, "036000291452", 260, {1000, 150}, 3, 20, 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        const QImage code = CodePictures::code(QString::fromLatin1(c.text), c.format, c.width);
        const QList<DecodedCode> read =
            CodeReader::decode(CodePictures::inPhoto(code, QSize(1280, 720), c.centre, c.degrees, c.noise));
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read[0].text, QString::fromLatin1(c.text));
        EXPECT_EQ(read[0].format, c.number);
    }
}

TEST(CodeSightings, ACodeCountsOnceWhileInViewAndAgainAfterItWasGone)
{
    const DecodedCode qr{QStringLiteral("https://example.com/a"), 11};
    const DecodedCode ean{QStringLiteral("4006381333931"), 7};
    const DecodedCode sameTextOtherFormat{qr.text, 5};
    const auto texts = [](const QList<DecodedCode> &codes) {
        QStringList out;
        for (const DecodedCode &c : codes)
            out << QString::number(c.format) + ":" + c.text;
        return out;
    };
    CodeReader::Sightings sightings;
    EXPECT_EQ(texts(sightings.next({qr})), QStringList{"11:https://example.com/a"});
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(sightings.next({qr}).isEmpty()) << "frame " << i;
    // Another code joining it, and the same text in another format, are new.
    EXPECT_EQ(texts(sightings.next({qr, ean, sameTextOtherFormat})),
              (QStringList{"7:4006381333931", "5:https://example.com/a"}));
    // Frames that miss a code in view do not make it new ...
    for (int i = 0; i < CodeReader::Sightings::kGoneAfterFrames - 1; ++i)
        sightings.next({});
    EXPECT_TRUE(sightings.next({qr, ean}).isEmpty());
    // ... but once it has been out of view that long, it is.
    for (int i = 0; i < CodeReader::Sightings::kGoneAfterFrames; ++i)
        sightings.next({ean});
    EXPECT_EQ(texts(sightings.next({qr, ean})), QStringList{"11:https://example.com/a"});
}

class FaceDetection : public ::testing::Test
{
public:
    // Whether `found` is one face, about `width` wide with its centre near `centre`.
    static bool isOneFaceAt(const QList<FaceFeature> &found, double width, QPointF centre)
    {
        return found.size() == 1 && found[0].bounds.width() > width * 0.7 && found[0].bounds.width() < width * 1.4
            && QLineF(found[0].bounds.center(), centre).length() < width * 0.3;
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(detector.isReady()) << detector.loadError().toStdString();
        const QString path = CodePictures::facePhotoPath();
        if (path.isEmpty())
            GTEST_SKIP() << "the face photograph of opencv-doc is not installed";
        QImageReader reader(path);
        photo = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(photo.isNull());
    }
    FaceDetector detector;
    QImage photo;
};

TEST_F(FaceDetection, FindsTheFaceAndItsEyesOnlyWhereThereIsOne)
{
    // As the simulated camera films it: fitted into a 1280 x 720 frame.
    const QImage frame = CodePictures::onFrame(photo.scaledToHeight(720, Qt::SmoothTransformation), QSize(1280, 720));
    const QList<FaceFeature> faces = detector.detect(frame);
    ASSERT_EQ(faces.size(), 1);
    const FaceFeature &face = faces[0];
    EXPECT_GT(face.bounds.width(), 150);
    EXPECT_TRUE(QRectF(0, 0, 1280, 720).contains(face.bounds));
    ASSERT_TRUE(face.leftEye && face.rightEye);
    EXPECT_LT(face.leftEye->x(), face.rightEye->x());
    for (const QPointF eye : {*face.leftEye, *face.rightEye}) {
        EXPECT_TRUE(face.bounds.contains(eye));
        EXPECT_LT(eye.y(), face.bounds.center().y());
    }

    QImage blank(1280, 720, QImage::Format_ARGB32);
    blank.fill(QColor(24, 24, 24));
    EXPECT_TRUE(detector.detect(blank).isEmpty());
    const QImage qr = CodePictures::code(QStringLiteral("https://example.com/tessiv"), ZXing::BarcodeFormat::QRCode, 400);
    EXPECT_TRUE(detector.detect(CodePictures::onFrame(qr, QSize(1280, 720))).isEmpty());
}

// What the camera exam makes of each picture its tests film, as the simulated camera frames it at
// either capture size, over one sweep of the face search: how many faces, whether both eyes of a
// face were placed, and the codes read.
TEST_F(FaceDetection, SameVerdictsOnEveryCameraPicture)
{
    const QImage qr(QStringLiteral(TESSIV_SOURCE_DIR "/resources/machines/camera/qr-code.png"));
    ASSERT_FALSE(qr.isNull());
    QImage dark(1280, 720, QImage::Format_ARGB32);
    dark.fill(QColor(24, 24, 24));
    const auto code = [](const char *text, ZXing::BarcodeFormat format, int size) {
        return CodePictures::onFrame(CodePictures::code(QString::fromLatin1(text), format, size), QSize(1280, 720));
    };
    const auto label = [](const char *text, ZXing::BarcodeFormat format, int width, QPoint centre, double degrees,
                          int noise) {
        return CodePictures::inPhoto(CodePictures::code(QString::fromLatin1(text), format, width), QSize(1280, 720),
                                     centre, degrees, noise);
    };
    const QSize hd(1280, 720), sd(640, 480);
    // As the simulated camera frames a picture: scaled to fit, centred on black.
    const auto filmed = [](const QImage &picture, QSize size) {
        return CodePictures::onFrame(picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation), size,
                                     Qt::black);
    };
    // A code held up in a corner of a frame that shows something else.
    const auto withCode = [](QImage frame, const char *text, ZXing::BarcodeFormat format, QPoint topLeft) {
        QPainter(&frame).drawImage(topLeft, CodePictures::code(QString::fromLatin1(text), format, 240));
        return frame;
    };
    struct Case
    {
        const char *picture;
        QImage frame;
        const char *verdict; // faces, "eyes" when every face has both, then the codes read
    };
    const Case cases[] = {
        {"portrait, 1280x720", filmed(photo, hd), "1 eyes"},
        {"portrait, 640x480", filmed(photo, sd), "1 eyes"},
        {"QR scene, 1280x720", filmed(qr, hd), "0 11:https://example.com/tessiv/camera-check"},
        {"QR scene, 640x480", filmed(qr, sd), "0 11:https://example.com/tessiv/camera-check"},
        {"dark frame", dark, "0"},
        {"QR code", code("https://example.com/exam?id=1003", ZXing::BarcodeFormat::QRCode, 360), "0 11:https://example.com/exam?id=1003"},
        {"Data Matrix", code("C02XL0GXJGH5", ZXing::BarcodeFormat::DataMatrix, 360), "0 5:C02XL0GXJGH5"},
        {"Aztec", code("Tessiv camera", ZXing::BarcodeFormat::Aztec, 360), "0 0:Tessiv camera"},
        {"PDF417", code("PDF417 on camera", ZXing::BarcodeFormat::PDF417, 360), "0 10:PDF417 on camera"},
        {"Code 128", code("TESSIV-1003", ZXing::BarcodeFormat::Code128, 360), "0 4:TESSIV-1003"},
        {"EAN-13", code("4006381333931", ZXing::BarcodeFormat::EAN13, 360), "0 7:4006381333931"},
        {"UPC-A", code("036000291452", ZXing::BarcodeFormat::UPCA, 360), "0 14:036000291452"},
        {"EAN-13 label, tilted", label("4006381333931", ZXing::BarcodeFormat::EAN13, 300, {400, 130}, 8, 20), "0 7:4006381333931"},
        {"EAN-13 label, tilted back", label("5901234123457", ZXing::BarcodeFormat::EAN13, 240, {950, 600}, -12, 25), "0 7:5901234123457"},
        {"UPC-A label", label("036000291452", ZXing::BarcodeFormat::UPCA, 260, {1000, 150}, 3, 20), "0 14:036000291452"},
        {"Code 39", code("TESSIV 1003", ZXing::BarcodeFormat::Code39, 360), "0 2:TESSIV 1003"},
        {"Code 93", code("TESSIV-93", ZXing::BarcodeFormat::Code93, 360), "0 3:TESSIV-93"},
        {"Codabar", code("A40156B", ZXing::BarcodeFormat::Codabar, 360), "0 1:40156"},
        {"ITF", code("30712345000010", ZXing::BarcodeFormat::ITF, 400), "0 8:30712345000010"},
        {"EAN-8", code("96385074", ZXing::BarcodeFormat::EAN8, 300), "0 6:96385074"},
        {"UPC-E", code("01234565", ZXing::BarcodeFormat::UPCE, 300), "0 15:01234565"},
        {"small QR code", code("https://example.com/s", ZXing::BarcodeFormat::QRCode, 110), "0 11:https://example.com/s"},
        {"small Data Matrix", code("C02XL0GX", ZXing::BarcodeFormat::DataMatrix, 90), "0 5:C02XL0GX"},
        {"QR label, tilted", label("https://example.com/label", ZXing::BarcodeFormat::QRCode, 200, {300, 500}, 25, 20), "0 11:https://example.com/label"},
        {"Code 128 label, upright", label("TESSIV-1003", ZXing::BarcodeFormat::Code128, 300, {640, 360}, 90, 20), "0 4:TESSIV-1003"},
        {"EAN-13 label, upside down", label("4006381333931", ZXing::BarcodeFormat::EAN13, 300, {640, 360}, 180, 20), "0 7:4006381333931"},
        {"QR code filling the frame", code("https://example.com/big", ZXing::BarcodeFormat::QRCode, 700), "0 11:https://example.com/big"},
        {"Code 128, 640x480", CodePictures::onFrame(CodePictures::code("TESSIV-SD", ZXing::BarcodeFormat::Code128, 300), sd), "0 4:TESSIV-SD"},
        {"portrait holding an EAN-13", withCode(filmed(photo, hd), "4006381333931", ZXing::BarcodeFormat::EAN13, {1020, 560}), "1 eyes 7:4006381333931"},
    };
    for (const Case &c : cases) {
        // The most faces any frame of one sweep of the search shows.
        FaceDetector fresh;
        QList<FaceFeature> faces;
        for (int i = 0; i < FaceDetector::kFramesPerSweep; ++i) {
            const QList<FaceFeature> found = fresh.detect(c.frame);
            if (found.size() > faces.size())
                faces = found;
        }
        QStringList verdict{QString::number(faces.size())};
        if (!faces.isEmpty() && std::all_of(faces.begin(), faces.end(), [](const FaceFeature &f) {
                return f.leftEye && f.rightEye;
            }))
            verdict << QStringLiteral("eyes");
        for (const DecodedCode &read : CodeReader::decode(c.frame))
            verdict << QString::number(read.format) + QLatin1Char(':') + read.text;
        EXPECT_EQ(verdict.join(QLatin1Char(' ')).toStdString(), c.verdict) << c.picture;
    }
}


namespace {

// The far search's picture of a frame, as a plain search would take it: the frame in grey, shrunk
// to 640 pixels wide at most by an area resize, its histogram equalised.
cv::Mat farPictureOf(const QImage &frame)
{
    const QImage bgra = frame.convertToFormat(QImage::Format_ARGB32);
    const cv::Mat view(bgra.height(), bgra.width(), CV_8UC4, const_cast<uchar *>(bgra.constBits()),
                       size_t(bgra.bytesPerLine()));
    cv::Mat grey, far;
    cv::cvtColor(view, grey, cv::COLOR_BGRA2GRAY);
    if (grey.cols > 640)
        cv::resize(grey, far, cv::Size(), 640.0 / grey.cols, 640.0 / grey.cols, cv::INTER_AREA);
    else
        far = grey;
    cv::equalizeHist(far, far);
    return far;
}

cv::CascadeClassifier &plainCascade()
{
    static cv::CascadeClassifier cascade(
        (FaceDetector::defaultCascadeFolder() + QStringLiteral("/haarcascade_frontalface_default.xml")).toStdString());
    return cascade;
}

std::vector<cv::Rect> sortedRects(std::vector<cv::Rect> rects)
{
    std::sort(rects.begin(), rects.end(), [](const cv::Rect &a, const cv::Rect &b) {
        return std::tie(a.width, a.height, a.y, a.x) < std::tie(b.width, b.height, b.y, b.x);
    });
    return rects;
}

// Where two sorted lists of hits differ, for a failure's message: how many of each the other lacks,
// and the first few.
std::string differences(const std::vector<cv::Rect> &sweep, const std::vector<cv::Rect> &plain)
{
    const auto less = [](const cv::Rect &a, const cv::Rect &b) {
        return std::tie(a.width, a.height, a.y, a.x) < std::tie(b.width, b.height, b.y, b.x);
    };
    std::vector<cv::Rect> onlySwept, onlyPlain;
    std::set_difference(sweep.begin(), sweep.end(), plain.begin(), plain.end(), std::back_inserter(onlySwept), less);
    std::set_difference(plain.begin(), plain.end(), sweep.begin(), sweep.end(), std::back_inserter(onlyPlain), less);
    std::ostringstream out;
    const auto some = [&](const std::vector<cv::Rect> &rects) {
        for (size_t i = 0; i < std::min<size_t>(rects.size(), 6); ++i)
            out << " " << rects[i].x << "," << rects[i].y << " " << rects[i].width << "x" << rects[i].height;
    };
    out << onlySwept.size() << " hits only in the sweep:";
    some(onlySwept);
    out << "; " << onlyPlain.size() << " only in the plain search:";
    some(onlyPlain);
    return out.str();
}

// The hits of one whole sweep of `search` over `picture`, from its first part.
std::vector<cv::Rect> sweptHits(FarFaceSearch &search, cv::CascadeClassifier &cascade, const cv::Mat &picture)
{
    for (int part = 0; part < search.partsPerSweep() - 1; ++part)
        EXPECT_FALSE(search.searchNextPart(cascade, picture)) << "part " << part;
    EXPECT_TRUE(search.searchNextPart(cascade, picture));
    return sortedRects(search.sweepHits());
}

// A cascade of the face cascade's window that takes every window a search looks at (each whose
// pixels vary enough for a cascade to weigh them, as a noisy picture's do): its hits are the
// windows themselves.
cv::CascadeClassifier &everyWindowCascade()
{
    static cv::CascadeClassifier cascade = [] {
        const std::string xml = R"(<?xml version="1.0"?>
<opencv_storage>
<cascade>
  <stageType>BOOST</stageType>
  <featureType>HAAR</featureType>
  <height>24</height>
  <width>24</width>
  <stageParams><maxWeakCount>1</maxWeakCount></stageParams>
  <featureParams><maxCatCount>0</maxCatCount></featureParams>
  <stageNum>1</stageNum>
  <stages>
    <_>
      <maxWeakCount>1</maxWeakCount>
      <stageThreshold>-1.</stageThreshold>
      <weakClassifiers>
        <_><internalNodes>0 -1 0 0.</internalNodes><leafValues>0. 0.</leafValues></_>
      </weakClassifiers>
    </_>
  </stages>
  <features>
    <_><rects><_>0 0 2 2 -1.</_><_>0 0 1 1 4.</_></rects></_>
  </features>
</cascade>
</opencv_storage>
)";
        cv::FileStorage storage(xml, cv::FileStorage::READ | cv::FileStorage::MEMORY);
        cv::CascadeClassifier c;
        c.read(storage.getFirstTopLevelNode());
        return c;
    }();
    return cascade;
}

} // namespace

// One sweep of the far search looks at exactly the windows a plain search of its picture
// (cv::CascadeClassifier::detectMultiScale() with the same scale step, every size, no grouping)
// looks at, wherever the split into parts falls: at every level and row, none of the rows a
// level's stripes leave out, each band's last row, and the picture's last rows, its hits cut to
// the picture as that search cuts them. With a cascade that takes every window, over noisy
// pictures of both far search sizes (of 640x480 and 1280x720 frames) and others, split into
// several numbers of parts: the sweep's hits are the plain search's, and each level's rows (those
// the plain search has hits on) are dealt to the parts' bands once each.
TEST(FarFaceSearch, OneSweepLooksAtTheWindowsThePlainSearchLooksAt)
{
    cv::CascadeClassifier &cascade = everyWindowCascade();
    ASSERT_FALSE(cascade.empty());
    const cv::Size window = cascade.getOriginalWindowSize();
    const cv::Size sizes[] = {{640, 480}, {640, 360}, {517, 343}, {320, 240}, {101, 37}, {37, 101}, {25, 49}, {24, 24}};
    int levelsWithRowsLeftOut = 0, cutHits = 0;
    for (const cv::Size size : sizes) {
        cv::Mat picture(size, CV_8UC1);
        cv::RNG(uint64(size.area())).fill(picture, cv::RNG::UNIFORM, 0, 256);
        std::vector<cv::Rect> plain;
        cascade.detectMultiScale(picture, plain, FarFaceSearch::kScaleStep, 0, 0, window);
        plain = sortedRects(plain);
        cutHits += int(std::count_if(plain.begin(), plain.end(), [](const cv::Rect &r) { return r.width != r.height; }));
        // The tops of the plain search's hits on each level (known by its window's width) in the
        // picture's first column.
        std::map<int, std::set<int>> plainRows;
        for (const cv::Rect &hit : plain)
            if (hit.x == 0)
                plainRows[hit.width].insert(hit.y);
        for (const int parts : {1, 2, 7, FaceDetector::kFramesPerSweep, 500}) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " in " << parts << " parts");
            FarFaceSearch search(parts);
            search.plan(size, window);
            const std::vector<cv::Rect> swept = sweptHits(search, cascade, picture);
            EXPECT_TRUE(swept == plain) << differences(swept, plain);

            const std::vector<FarFaceSearch::Level> &levels = search.levels();
            std::vector<std::vector<int>> dealt(levels.size());
            for (int part = 0; part < parts; ++part)
                for (const FarFaceSearch::Band &band : search.bandsOfPart(part))
                    for (int top = band.first; top <= band.last; top += levels[size_t(band.level)].step)
                        dealt[size_t(band.level)].push_back(top);
            std::map<int, std::set<int>> plannedRows;
            for (size_t l = 0; l < levels.size(); ++l) {
                const FarFaceSearch::Level &level = levels[l];
                std::vector<int> rows;
                for (int r = 0; r < level.rows; ++r)
                    rows.push_back(r * level.step);
                std::sort(dealt[l].begin(), dealt[l].end());
                EXPECT_EQ(dealt[l], rows) << "level " << level.size.width << "x" << level.size.height;
                for (const int top : rows)
                    plannedRows[cvRound(window.width * level.factor)].insert(cvRound(top * level.factor));
                if (parts == 1 && level.rows * level.step < level.size.height + 1 - window.height)
                    ++levelsWithRowsLeftOut;
            }
            EXPECT_TRUE(plannedRows == plainRows);
        }
    }
    // The table holds levels whose last row the plain search leaves out, and hits it cuts.
    EXPECT_GT(levelsWithRowsLeftOut, 2);
    EXPECT_GT(cutHits, 0);
}

namespace {

// The photographs of people as they are, without the one in dark glasses, whose face gives the
// face cascade fewer hits.
QList<CodePictures::FacePhoto> bareFacePhotos()
{
    QList<CodePictures::FacePhoto> photos = CodePictures::facePhotos();
    photos.removeIf([](const CodePictures::FacePhoto &p) { return p.darkGlasses; });
    return photos;
}

// A face of the photographs at a level's window size with its top on a row of that level, in a
// frame of `frameSize` whose far picture is `farSize`.
QImage faceOnRow(QSize frameSize, cv::Size farSize, const FarFaceSearch::Level &level, int top, int index)
{
    const double toFrame = double(frameSize.width()) / farSize.width;
    const int width = cvRound(24 * level.factor);
    const int x = (53 * index) % std::max(1, farSize.width - width);
    const QList<CodePictures::FacePhoto> photos = bareFacePhotos();
    return CodePictures::farFaceAt(frameSize, width * toFrame / frameSize.width(),
                                   QPoint(qRound(x * toFrame), qRound(cvRound(top * level.factor) * toFrame)),
                                   photos[index % photos.size()], CodePictures::Scaling::Smooth);
}

} // namespace

// The same on real pictures with the face cascade: one sweep's hits are, as a set, exactly the raw
// hits of the plain search of the picture, and grouped they are exactly its faces
// (detectMultiScale() with three neighbours), at both far search sizes. The frames hold a face of
// the photographs placed so that hits fall on every row where a band of the sweep ends (a level's
// last row among them), on each row a level's stripes leave out, and at the picture's bottom and
// right edges (hits the plain search cuts), and the next sweep's hits are the same again. Each
// part of the sweep looks at about as many windows as the others. One test a far search size and
// a quarter of the frames, so that none runs long.
class FarSweepOnRealPictures : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(FarSweepOnRealPictures, HitsAndFacesAreThePlainSearchs)
{
    cv::CascadeClassifier &cascade = plainCascade();
    ASSERT_FALSE(cascade.empty());
    const cv::Size window = cascade.getOriginalWindowSize();
    const QSize frameSize = std::get<0>(GetParam()) == 0 ? QSize(640, 480) : QSize(1280, 720);
    const int quarter = std::get<1>(GetParam());
    const cv::Size farSize(640, frameSize.height() * 640 / frameSize.width());
    FarFaceSearch plan(FaceDetector::kFramesPerSweep);
    plan.plan(farSize, window);
    const std::vector<FarFaceSearch::Level> &levels = plan.levels();

    struct Case
    {
        std::string name;
        QImage frame;
        int level = -1; // the level and row a hit is sought on, if any
        int top = 0;
        bool leftOut = false; // a row the plain search leaves out
    };
    std::vector<Case> cases;
    // Every band's last row of the large levels; the small levels, spread over every part, in
    // runs of a few rows each, by the last rows of every eighth part's bands and their last band.
    for (int part = 0; part < plan.partsPerSweep(); ++part) {
        for (const FarFaceSearch::Band &band : plan.bandsOfPart(part)) {
            const FarFaceSearch::Level &level = levels[size_t(band.level)];
            const bool spread = level.factor >= FarFaceSearch::kSpreadFrom;
            if (spread && part % 8 != 0 && band.last != (level.rows - 1) * level.step)
                continue;
            const int index = int(cases.size());
            cases.push_back({"a band's last row", faceOnRow(frameSize, farSize, levels[size_t(band.level)], band.last, index),
                             band.level, band.last});
        }
    }
    for (size_t l = 0; l < levels.size(); ++l) {
        const FarFaceSearch::Level &level = levels[l];
        const int top = level.rows * level.step;
        if (top < level.size.height + 1 - window.height)
            cases.push_back({"a row the stripes leave out", faceOnRow(frameSize, farSize, level, top, int(cases.size())),
                             int(l), top, true});
    }
    const QList<CodePictures::FacePhoto> photos = bareFacePhotos();
    for (const int share : {20, 8, 3}) {
        const int width = CodePictures::faceWidth(frameSize, 1.0 / share);
        for (const int in : {0, 1, 2}) {
            const CodePictures::FacePhoto &photo = photos[size_t(share + in) % photos.size()];
            cases.push_back({"at the bottom edge", CodePictures::farFaceAt(frameSize, 1.0 / share,
                                                                          QPoint(frameSize.width() / 3, frameSize.height() - width - in),
                                                                          photo, CodePictures::Scaling::Smooth)});
            cases.push_back({"at the bottom right corner",
                             CodePictures::farFaceAt(frameSize, 1.0 / share,
                                                     QPoint(frameSize.width() - width - in, frameSize.height() - width - in),
                                                     photo, CodePictures::Scaling::Area)});
        }
    }

    // At 640x360 the last row of the level 397x224 is one the stripes leave out.
    const auto leftOut = std::count_if(cases.begin(), cases.end(), [](const Case &c) { return c.leftOut; });
    EXPECT_EQ(leftOut > 0, farSize.height == 360);
    int rowsHit = 0, rowsSought = 0, leftOutRows = 0, leftOutRowsHit = 0, cutHits = 0;
    for (size_t i = size_t(quarter); i < cases.size(); i += 4) {
        const Case &c = cases[i];
        ASSERT_FALSE(c.frame.isNull()) << "a photograph of opencv-doc is missing";
        SCOPED_TRACE(testing::Message() << c.name << ", case " << i);
        const cv::Mat picture = farPictureOf(c.frame);
        ASSERT_EQ(picture.size(), farSize);
        std::vector<cv::Rect> plain;
        cascade.detectMultiScale(picture, plain, FarFaceSearch::kScaleStep, 0, 0, window);
        plain = sortedRects(plain);
        cutHits += int(std::count_if(plain.begin(), plain.end(), [](const cv::Rect &r) { return r.width != r.height; }));
        FarFaceSearch search(FaceDetector::kFramesPerSweep);
        search.plan(farSize, window);
        const std::vector<cv::Rect> swept = sweptHits(search, cascade, picture);
        EXPECT_TRUE(swept == plain) << differences(swept, plain);
        // The faces too, at the edges (grouped before they are cut) and at every fourth row.
        if (c.level < 0 || i % 4 == 0) {
            std::vector<cv::Rect> plainFaces;
            cascade.detectMultiScale(picture, plainFaces, FarFaceSearch::kScaleStep, 3, 0, window);
            EXPECT_EQ(sortedRects(search.sweepFaces(3)), sortedRects(plainFaces));
        }
        if (i % 16 == 0) {
            EXPECT_TRUE(sweptHits(search, cascade, picture) == plain) << "the next sweep";
        }
        if (c.level < 0)
            continue;
        // Whether the face gives a hit on the row sought: in the plain search's hits, or, for a row
        // it leaves out, in a search of that row alone.
        const FarFaceSearch::Level &level = levels[size_t(c.level)];
        const int width = cvRound(window.width * level.factor), y = cvRound(c.top * level.factor);
        if (c.leftOut) {
            cv::Mat levelPicture, rows;
            cv::resize(picture, levelPicture, level.size, 0, 0, cv::INTER_LINEAR_EXACT);
            cv::copyMakeBorder(levelPicture.rowRange(c.top, c.top + window.height), rows, 0, 1, 0, 0,
                               cv::BORDER_REPLICATE);
            std::vector<cv::Rect> row;
            cascade.detectMultiScale(rows, row, FarFaceSearch::kScaleStep, 0, 0, window, window);
            ++leftOutRows;
            leftOutRowsHit += row.empty() ? 0 : 1;
        } else {
            ++rowsSought;
            rowsHit += std::any_of(plain.begin(), plain.end(), [&](const cv::Rect &r) { return r.width == width && r.y == y; })
                ? 1
                : 0;
        }
    }
    // The faces give hits on most rows sought, on the rows the stripes leave out, and past the edges.
    EXPECT_GT(rowsHit, rowsSought * 3 / 4) << rowsHit << " of " << rowsSought;
    EXPECT_EQ(leftOutRowsHit, leftOutRows);
    EXPECT_GT(cutHits, 0);
    std::cout << farSize.width << "x" << farSize.height << ": hits on " << rowsHit << " of " << rowsSought
              << " last rows of bands, " << leftOutRowsHit << " of " << leftOutRows
              << " rows the stripes leave out, " << cutHits << " hits cut\n";

    const std::vector<double> windows = plan.windowsPerPart();
    const double most = *std::max_element(windows.begin(), windows.end());
    const double least = *std::min_element(windows.begin(), windows.end());
    // At most one row of windows of the picture's largest level apart.
    EXPECT_LE(most - least, farSize.width);
}

INSTANTIATE_TEST_SUITE_P(BothFarSizes, FarSweepOnRealPictures, ::testing::Combine(::testing::Range(0, 2), ::testing::Range(0, 4)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &info) {
                             return QStringLiteral("%1_quarter%2")
                                 .arg(QLatin1String(std::get<0>(info.param) == 0 ? "far640x480" : "far640x360"))
                                 .arg(std::get<1>(info.param))
                                 .toStdString();
                         });

// Pictures of other sizes: the sweep's hits are the plain search's, and so are its faces, in this
// sweep and the next.
TEST(FarFaceSearch, OneSweepsHitsAreThePlainSearchsRawHits)
{
    cv::CascadeClassifier &cascade = plainCascade();
    ASSERT_FALSE(cascade.empty());
    const QList<CodePictures::FacePhoto> &photos = CodePictures::facePhotos();
    const QImage building(QStringLiteral("/usr/share/doc/opencv-doc/examples/data/building.jpg"));
    const QImage qr(QStringLiteral(TESSIV_SOURCE_DIR "/resources/machines/camera/qr-code.png"));
    ASSERT_FALSE(building.isNull() || qr.isNull()) << "a picture of opencv-doc is missing";
    const QSize hd(1280, 720), sd(640, 480);
    struct Case
    {
        const char *picture;
        QImage frame;
    };
    const Case cases[] = {
        {"portrait at 1/20, 640x480", CodePictures::farFace(sd, 1.0 / 20, {0.3, 0.6}, photos[0])},
        {"bearded man at 1/24, 1280x720, area resize",
         CodePictures::farFace(hd, 1.0 / 24, {0.5, 0.5}, photos[4], CodePictures::Scaling::Area)},
        {"woman with a raised hand at 1/3, 640x480", CodePictures::farFace(sd, 1.0 / 3, {0.5, 0.5}, photos[6])},
        {"building, an odd size", building.scaled(QSize(517, 343))},
        {"QR scene, 1280x720", CodePictures::onFrame(qr.scaled(hd, Qt::KeepAspectRatio), hd, Qt::black)},
        {"a small picture", building.scaled(QSize(101, 37))},
        {"a picture as small as the window", building.scaled(QSize(24, 24))},
        {"a picture smaller than the window", building.scaled(QSize(23, 40))},
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.frame.isNull()) << c.picture;
        SCOPED_TRACE(c.picture);
        const cv::Mat picture = farPictureOf(c.frame);
        const cv::Size window = cascade.getOriginalWindowSize();
        std::vector<cv::Rect> plain, plainFaces;
        cascade.detectMultiScale(picture, plain, FarFaceSearch::kScaleStep, 0, 0, window);
        cascade.detectMultiScale(picture, plainFaces, FarFaceSearch::kScaleStep, 3, 0, window);
        plain = sortedRects(plain);
        FarFaceSearch search(FaceDetector::kFramesPerSweep);
        search.plan(picture.size(), window);
        for (int sweep = 0; sweep < 2; ++sweep) {
            const std::vector<cv::Rect> swept = sweptHits(search, cascade, picture);
            EXPECT_TRUE(swept == plain) << "sweep " << sweep << ": " << differences(swept, plain);
            EXPECT_EQ(sortedRects(search.sweepFaces(3)), sortedRects(plainFaces)) << "sweep " << sweep;
        }
    }
}

// A person sitting far back, from every photograph, framed as a camera would film it with the
// photograph scaled two ways, at every corner and edge of the frame and at places one pixel apart
// along a line, at either capture size: wherever a plain search of the far search's picture of the
// frame (OpenCV's face cascade with its usual settings: a window a tenth larger at each step, from
// its own 24 pixels, three neighbours) finds the face, the detector finds it, once, within one
// sweep at a twentieth of the width, and within two at a twenty-fourth of a 1280-pixel frame. One
// test per photograph and framing, so that they run side by side.
namespace {

// What a fresh detector finds in a stream of `frame` alone: the faces of the first frame that has
// any, else none after `limit` frames; `frames` is how many frames it took.
QList<FaceFeature> facesWithin(const QImage &frame, int limit, int &frames)
{
    FaceDetector detector;
    QList<FaceFeature> faces;
    frames = 0;
    while (frames < limit && faces.isEmpty()) {
        faces = detector.detect(frame);
        ++frames;
    }
    return faces;
}

// Whether a plain search of the far search's picture of `frame` (OpenCV's face cascade with its
// usual settings: a window a tenth larger at each step, from its own 24 pixels up to the
// picture's size, three neighbours) finds a face about `width` wide at `centre`, in frame pixels.
bool plainSearchFinds(const QImage &frame, double width, QPointF centre)
{
    const cv::Mat far = farPictureOf(frame);
    const double toFrame = double(frame.width()) / far.cols;
    std::vector<cv::Rect> plain;
    plainCascade().detectMultiScale(far, plain, 1.1, 3, 0, cv::Size(24, 24));
    return std::any_of(plain.begin(), plain.end(), [&](const cv::Rect &f) {
        const QRectF inFrame(f.x * toFrame, f.y * toFrame, f.width * toFrame, f.height * toFrame);
        return FaceDetection::isOneFaceAt({FaceFeature{inFrame, {}, {}}}, width, centre);
    });
}

} // namespace

struct FarFraming
{
    QSize frame;
    int widthShare; // the face is 1/widthShare of the frame's width
    int sweeps;     // found within this many
};
const FarFraming kFarFramings[] = {{{640, 480}, 20, 1}, {{1280, 720}, 20, 1}, {{1280, 720}, 24, 2}};

class FarFaceEverywhere : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(FarFaceEverywhere, FoundWhereverAPlainSearchOfItsPictureFindsIt)
{
    const QList<CodePictures::FacePhoto> &photos = CodePictures::facePhotos();
    const int p = std::get<0>(GetParam());
    ASSERT_LT(p, photos.size());
    const CodePictures::FacePhoto &photo = photos[p];
    const FarFraming &framing = kFarFramings[std::get<1>(GetParam())];
    cv::CascadeClassifier &cascade = plainCascade();
    ASSERT_FALSE(cascade.empty());
    const QSize size = framing.frame;
    const int width = CodePictures::faceWidth(size, 1.0 / framing.widthShare);
    const int right = size.width() - width, bottom = size.height() - width;
    // Every corner and edge, a few pixels in, and a line of places one pixel apart, each starting
    // elsewhere for each photograph.
    const int in = 1 + p % 4;
    std::vector<QPoint> places{{in, in},
                               {right - in, in},
                               {in, bottom - in},
                               {right - in, bottom - in},
                               {right / 2 + p, in},
                               {right - in, bottom / 2 + p},
                               {right / 3 + p, bottom - in},
                               {in, bottom / 3 + p}};
    for (int x = 0; x < 8; ++x)
        places.emplace_back(right / 4 + 11 * p + x, bottom / 2 + 7 * p);
    int found = 0, cases = 0;
    for (const CodePictures::Scaling scaling : {CodePictures::Scaling::Smooth, CodePictures::Scaling::Area}) {
        for (const QPoint at : places) {
            const QImage frame = CodePictures::farFaceAt(size, 1.0 / framing.widthShare, at, photo, scaling);
            ASSERT_FALSE(frame.isNull()) << "a photograph of opencv-doc is missing";
            const std::string name = QStringLiteral("%1, %2x%3, 1/%4, face at %5,%6, %7")
                                         .arg(QLatin1String(photo.name))
                                         .arg(size.width()).arg(size.height()).arg(framing.widthShare)
                                         .arg(at.x()).arg(at.y())
                                         .arg(QLatin1String(scaling == CodePictures::Scaling::Area ? "area resize"
                                                                                                  : "smooth scaling"))
                                         .toStdString();
            const QPointF centre = QRectF(at, QSizeF(width, width)).center();
            ++cases;
            if (!plainSearchFinds(frame, width, centre))
                continue;
            ++found;
            int frames = 0;
            const QList<FaceFeature> faces = facesWithin(frame, framing.sweeps * FaceDetector::kFramesPerSweep, frames);
            EXPECT_TRUE(FaceDetection::isOneFaceAt(faces, width, centre))
                << name << ": " << faces.size() << " faces after " << frames << " frames";
        }
    }
    // Most places are ones the plain search finds the face at, so that the table tests something.
    EXPECT_GT(found, cases / 2) << found << " of " << cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPhotograph, FarFaceEverywhere,
                         ::testing::Combine(::testing::Range(0, 8), ::testing::Range(0, int(std::size(kFarFramings)))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &info) {
                             const FarFraming &f = kFarFramings[std::get<1>(info.param)];
                             return QStringLiteral("photo%1_%2x%3_1of%4")
                                 .arg(std::get<0>(info.param))
                                 .arg(f.frame.width()).arg(f.frame.height()).arg(f.widthShare)
                                 .toStdString();
                         });

// A test of one photograph of CodePictures::facePhotos() at one capture size (0: 640x480, 1:
// 1280x720), named by both; the photograph and the plain search's cascade are there.
class PhotographAtCaptureSize : public ::testing::TestWithParam<std::tuple<int, int>>
{
public:
    static std::string nameOf(const ::testing::TestParamInfo<std::tuple<int, int>> &info)
    {
        return QStringLiteral("photo%1_%2")
            .arg(std::get<0>(info.param))
            .arg(QLatin1String(std::get<1>(info.param) == 0 ? "640x480" : "1280x720"))
            .toStdString();
    }

protected:
    void SetUp() override
    {
        ASSERT_LT(photoIndex(), CodePictures::facePhotos().size());
        ASSERT_FALSE(plainCascade().empty());
    }
    int photoIndex() const { return std::get<0>(GetParam()); }
    QSize captureSize() const { return std::get<1>(GetParam()) == 0 ? QSize(640, 480) : QSize(1280, 720); }
};

// A person sitting back from the Mac or nearer to it, from more than one photograph: a face from a
// twentieth to a third of the frame's width, anywhere in the frame (its corners and edges too), at
// either capture size, is found within one sweep of the face search, once, where it is and about
// as wide as it is, and is held in every frame after while it stays. The footballer's face is
// small in its own picture and soft once enlarged, and gives the cascade fewer hits than the
// portraits. One test per photograph and capture size, so that they run side by side.
class FaceAtAnyDistance : public PhotographAtCaptureSize
{
};

TEST_P(FaceAtAnyDistance, FoundWithinOneSweepAndHeld)
{
    struct Case
    {
        int photo; // in CodePictures::facePhotos()
        QSize frameSize;
        int widthShare; // the face is 1/widthShare of the frame's width
        QPointF centre;
    };
    const QSize hd(1280, 720), sd(640, 480);
    const Case cases[] = {
        {0, hd, 20, {0.5, 0.45}}, {0, hd, 20, {0.12, 0.3}}, {0, hd, 20, {0.83, 0.7}}, {0, hd, 12, {0.37, 0.5}},
        {0, hd, 16, {0.6, 0.25}}, {0, sd, 20, {0.5, 0.45}}, {0, sd, 20, {0.12, 0.3}}, {0, sd, 12, {0.83, 0.7}},
        {1, hd, 20, {0.7, 0.2}},  {1, sd, 20, {0.25, 0.8}}, {1, hd, 10, {0.12, 0.3}}, {1, sd, 3, {0.5, 0.45}},
        {1, hd, 3, {0.5, 0.45}},
        {2, hd, 12, {0.5, 0.45}}, {2, hd, 12, {0.7, 0.2}}, {2, hd, 12, {0.25, 0.8}}, {2, hd, 10, {0.5, 0.45}},
        {2, hd, 10, {0.83, 0.7}}, {2, hd, 10, {0.25, 0.8}}, {2, sd, 12, {0.83, 0.7}}, {2, sd, 12, {0.7, 0.2}},
        {2, sd, 10, {0.5, 0.45}}, {2, sd, 10, {0.37, 0.62}}, {2, sd, 10, {0.25, 0.8}},
        {2, hd, 8, {0.5, 0.45}},  {2, hd, 8, {0.2, 0.3}},   {2, hd, 8, {0.75, 0.7}},  {2, sd, 8, {0.5, 0.45}},
        {2, sd, 8, {0.8, 0.25}},  {2, sd, 8, {0.3, 0.75}},  {2, hd, 6, {0.5, 0.45}},  {2, hd, 6, {0.15, 0.6}},
        {2, hd, 6, {0.8, 0.3}},   {2, sd, 6, {0.5, 0.45}},  {2, sd, 6, {0.2, 0.35}},  {2, sd, 6, {0.7, 0.65}},
        {2, hd, 3, {0.5, 0.45}},  {2, hd, 3, {0.3, 0.5}},   {2, hd, 3, {0.7, 0.4}},   {2, sd, 3, {0.5, 0.45}},
        {2, sd, 3, {0.35, 0.55}}, {2, sd, 3, {0.65, 0.4}},
        // Nearer faces at the frame's corners and edges, which the search of the whole frame can miss.
        {7, sd, 7, {0.075, 0.1}}, {7, hd, 7, {0.925, 0.865}}, {7, hd, 6, {0.914, 0.152}}, {2, sd, 7, {0.925, 0.1}},
        {2, hd, 8, {0.064, 0.114}},
    };
    int rows = 0;
    for (const Case &c : cases) {
        if (c.photo != photoIndex() || c.frameSize != captureSize())
            continue;
        ++rows;
        const CodePictures::FacePhoto &photo = CodePictures::facePhotos()[c.photo];
        const QImage frame = CodePictures::farFace(c.frameSize, 1.0 / c.widthShare, c.centre, photo);
        ASSERT_FALSE(frame.isNull()) << "a photograph of opencv-doc is missing";
        const std::string name = QStringLiteral("%1, %2x%3, 1/%4 at %5,%6")
                                     .arg(QLatin1String(photo.name))
                                     .arg(c.frameSize.width()).arg(c.frameSize.height()).arg(c.widthShare)
                                     .arg(c.centre.x()).arg(c.centre.y())
                                     .toStdString();
        const double width = double(c.frameSize.width()) / c.widthShare;
        const QPointF centre(c.centre.x() * c.frameSize.width(), c.centre.y() * c.frameSize.height());
        FaceDetector fresh;
        QList<FaceFeature> found;
        for (int i = 0; i < FaceDetector::kFramesPerSweep && found.isEmpty(); ++i)
            found = fresh.detect(frame);
        EXPECT_TRUE(FaceDetection::isOneFaceAt(found, width, centre)) << name << ": " << found.size() << " faces";
        int held = 0;
        for (int i = 0; i < FaceDetector::kFramesPerSweep; ++i)
            held += FaceDetection::isOneFaceAt(fresh.detect(frame), width, centre) ? 1 : 0;
        EXPECT_EQ(held, FaceDetector::kFramesPerSweep) << name;
    }
    EXPECT_GT(rows, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryPhotograph, FaceAtAnyDistance,
                         ::testing::Combine(::testing::Values(0, 1, 2, 7), ::testing::Range(0, 2)),
                         PhotographAtCaptureSize::nameOf);

// A person nearer the camera at the frame's edges: a face of an eighth, a fifth, a quarter and a
// third of the width from every photograph, its box 0, 1 or 2 pixels inside each corner and each
// edge (at its middle) of the frame, at either capture size. Wherever a plain search of the far
// search's picture finds the face, the detector finds it, once, within one sweep (most of them in
// the first frame, by its search of the whole frame; see FindsANearerFaceInTheFirstFrame). One
// test per photograph and capture size, so that they run side by side.
class NearerFaceAtTheEdges : public PhotographAtCaptureSize
{
};

TEST_P(NearerFaceAtTheEdges, FoundWithinOneSweepWhereverAPlainSearchFindsIt)
{
    const QList<CodePictures::FacePhoto> &photos = CodePictures::facePhotos();
    const int p = photoIndex();
    const QSize size = captureSize();
    int found = 0, cases = 0, firstFrame = 0;
    for (const int share : {8, 5, 4, 3}) {
        const int width = CodePictures::faceWidth(size, 1.0 / share);
        const int right = size.width() - width, bottom = size.height() - width;
        for (const int in : {0, 1, 2}) {
            const QPoint places[] = {{in, in},           {right / 2, in},         {right - in, in},
                                     {right - in, bottom / 2}, {right - in, bottom - in}, {right / 2, bottom - in},
                                     {in, bottom - in},   {in, bottom / 2}};
            for (const QPoint at : places) {
                const QImage frame = CodePictures::farFaceAt(size, 1.0 / share, at, photos[p], CodePictures::Scaling::Smooth);
                ASSERT_FALSE(frame.isNull()) << "a photograph of opencv-doc is missing";
                const QPointF centre = QRectF(at, QSizeF(width, width)).center();
                ++cases;
                if (!plainSearchFinds(frame, width, centre))
                    continue;
                ++found;
                int frames = 0;
                const QList<FaceFeature> faces = facesWithin(frame, FaceDetector::kFramesPerSweep, frames);
                firstFrame += frames == 1 ? 1 : 0;
                EXPECT_TRUE(FaceDetection::isOneFaceAt(faces, width, centre))
                    << photos[p].name << ", " << size.width() << "x" << size.height() << ", 1/" << share << ", face at "
                    << at.x() << "," << at.y() << ": " << faces.size() << " faces after " << frames << " frames";
            }
        }
    }
    EXPECT_GT(found, cases / 2) << found << " of " << cases;
    std::cout << photos[p].name << ": found by the plain search at " << found << " of " << cases
              << " places, by the detector in the first frame at " << firstFrame << "\n";
}

INSTANTIATE_TEST_SUITE_P(EveryPhotograph, NearerFaceAtTheEdges,
                         ::testing::Combine(::testing::Range(0, 8), ::testing::Range(0, 2)),
                         PhotographAtCaptureSize::nameOf);

namespace {

// The faces the plain search of the far search's picture of `frame` finds (OpenCV's face cascade
// with its usual settings: a window a tenth larger at each step, from its own 24 pixels up to the
// picture's size, three neighbours) and the second cascade finds too, in frame pixels, the
// smallest first and none overlapping one before it (two faces do not overlap): the faces a
// detector shows within one sweep of a stream of `frame`.
QList<QRectF> plainFacesConfirmed(FaceDetector &detector, const QImage &frame)
{
    const cv::Mat far = farPictureOf(frame);
    const double toFrame = double(frame.width()) / far.cols;
    std::vector<cv::Rect> plain;
    plainCascade().detectMultiScale(far, plain, FarFaceSearch::kScaleStep, 3, 0, cv::Size(24, 24));
    std::stable_sort(plain.begin(), plain.end(), [](const cv::Rect &a, const cv::Rect &b) { return a.width < b.width; });
    QList<QRectF> faces;
    for (const cv::Rect &f : plain) {
        const QRectF inFrame(f.x * toFrame, f.y * toFrame, f.width * toFrame, f.height * toFrame);
        if (std::none_of(faces.begin(), faces.end(), [&](const QRectF &g) { return g.intersects(inFrame); })
            && detector.secondCascadeFinds(frame, inFrame))
            faces.append(inFrame);
    }
    return faces;
}

// Whether `found` holds a face about as wide as `face`, its centre near `face`'s.
bool holds(const QList<FaceFeature> &found, const QRectF &face)
{
    return std::any_of(found.begin(), found.end(), [&](const FaceFeature &f) {
        return f.bounds.width() > face.width() * 0.7 && f.bounds.width() < face.width() * 1.4
            && QLineF(f.bounds.center(), face.center()).length() < face.width() * 0.3;
    });
}

// What a fresh detector shows of a stream of `frame` alone beside the faces the plain search and
// the second cascade find in it (`expected`), within one sweep. Without `nothingElse`: the first
// frame that shows every one of them (other faces may be shown too). With it, every frame of the
// sweep is watched: none may show a face that is not one of them, and the sweep's last frame must
// show each of them (a face the sweep finds is held from then on). Otherwise what went wrong,
// described.
struct SweepVerdict
{
    bool same = false;
    int frames = 0;
    std::string shown;
};

SweepVerdict sweepBeside(const QImage &frame, const QList<QRectF> &expected, bool nothingElse)
{
    FaceDetector detector;
    SweepVerdict verdict;
    QList<FaceFeature> found;
    std::ostringstream shown;
    bool other = false;
    while (verdict.frames < FaceDetector::kFramesPerSweep && !other) {
        found = detector.detect(frame);
        ++verdict.frames;
        const bool all = std::all_of(expected.begin(), expected.end(), [&](const QRectF &f) { return holds(found, f); });
        if (!nothingElse && all) {
            verdict.same = true;
            break;
        }
        for (const FaceFeature &f : found) {
            if (nothingElse && std::none_of(expected.begin(), expected.end(), [&](const QRectF &e) { return holds({f}, e); })) {
                other = true;
                shown << "a face not expected at " << qRound(f.bounds.x()) << "," << qRound(f.bounds.y()) << " "
                      << qRound(f.bounds.width()) << "; ";
            }
        }
        verdict.same = nothingElse && !other && all && found.size() == expected.size();
    }
    shown << found.size() << " faces after " << verdict.frames << " frames, expected " << expected.size() << ":";
    for (const QRectF &f : expected)
        shown << " " << qRound(f.x()) << "," << qRound(f.y()) << " " << qRound(f.width());
    verdict.shown = shown.str();
    return verdict;
}

} // namespace

// A person nearer the camera, a seventh to a half of the frame's width, from every photograph (one
// in dark glasses, whose face the detector's search of the whole frame passes over), in the
// middle of the frame and elsewhere away from its edges (farther than a fifth of the face's width
// from each) and at its corners and edges, at either capture size: whatever the plain search of
// the far search's picture and the second cascade find, the detector shows within one sweep
// (besides what its search of the whole frame finds there, the face itself at another size). One
// test per photograph and capture size, so that they run side by side.
class LargerFaceAnywhere : public PhotographAtCaptureSize
{
};

TEST_P(LargerFaceAnywhere, ShownWithinOneSweepWhereverThePlainSearchAndTheSecondCascadeFindIt)
{
    const QList<CodePictures::FacePhoto> &photos = CodePictures::facePhotos();
    const int p = photoIndex();
    const QSize size = captureSize();
    FaceDetector reference;
    int found = 0, cases = 0, interior = 0, afterTheFirstFrame = 0;
    for (const int share : {7, 6, 5, 4, 3, 2}) {
        const int width = CodePictures::faceWidth(size, 1.0 / share);
        const int right = size.width() - width, bottom = size.height() - width;
        // Away from the edges: the middle and two places on either side of it, where they fit.
        std::vector<QPoint> places;
        const int margin = width / 5 + 1;
        for (const QPointF at : {QPointF(0.5, 0.5), QPointF(0.3, 0.65), QPointF(0.7, 0.35)}) {
            const QPoint place(qRound(margin + at.x() * (right - 2 * margin)), qRound(margin + at.y() * (bottom - 2 * margin)));
            if (right >= 2 * margin && bottom >= 2 * margin) {
                places.push_back(place);
                ++interior;
            }
        }
        // A corner and two edges, each photograph its own.
        const QPoint corners[] = {{1, 1}, {right - 1, 1}, {right - 1, bottom - 1}, {1, bottom - 1}};
        places.push_back(corners[p % 4]);
        places.emplace_back(right / 2, p % 2 == 0 ? 0 : bottom);
        places.emplace_back(p % 2 == 0 ? right : 0, bottom / 2);
        for (const QPoint at : places) {
            const QImage frame = CodePictures::farFaceAt(size, 1.0 / share, at, photos[p], CodePictures::Scaling::Smooth);
            ASSERT_FALSE(frame.isNull()) << "a photograph of opencv-doc is missing";
            const QList<QRectF> expected = plainFacesConfirmed(reference, frame);
            ++cases;
            found += expected.isEmpty() ? 0 : 1;
            const SweepVerdict verdict = sweepBeside(frame, expected, false);
            afterTheFirstFrame += verdict.same && verdict.frames > 1 ? 1 : 0;
            EXPECT_TRUE(verdict.same) << photos[p].name << ", " << size.width() << "x" << size.height() << ", 1/" << share
                                      << ", face at " << at.x() << "," << at.y() << ": " << verdict.shown;
        }
    }
    // Many places show the face to the plain search and the second cascade (most of them, but for
    // the face in dark glasses), so that the table tests something.
    EXPECT_GT(found, cases / (photos[p].darkGlasses ? 3 : 2)) << found << " of " << cases;
    EXPECT_GT(interior, 0);
    std::cout << photos[p].name << ": faces at " << found << " of " << cases << " places, shown after the first frame at "
              << afterTheFirstFrame << "\n";
}

INSTANTIATE_TEST_SUITE_P(EveryPhotograph, LargerFaceAnywhere,
                         ::testing::Combine(::testing::Range(0, int(CodePictures::facePhotos().size())),
                                            ::testing::Range(0, 2)),
                         PhotographAtCaptureSize::nameOf);

// A face that only the search of every size finds (in dark glasses, a sixth to a quarter of the
// width), once found, is followed when the person moves: in the next frame it is shown where it
// has gone, at either capture size; and once the camera gives black frames, no face is shown.
TEST(FaceFollowing, AFaceOnlyTheSweepFindsIsFollowedWhenItMoves)
{
    const CodePictures::FacePhoto &photo = CodePictures::facePhotos().back();
    ASSERT_TRUE(photo.darkGlasses);
    struct Case
    {
        QSize size;
        int widthShare;
        QPointF from, to; // the face's centre, in shares of the frame
    };
    const Case cases[] = {
        {{1280, 720}, 6, {0.5, 0.5}, {0.56, 0.5}}, {{1280, 720}, 6, {0.5, 0.5}, {0.46, 0.54}},
        {{640, 480}, 6, {0.5, 0.5}, {0.56, 0.5}},  {{1280, 720}, 4, {0.5, 0.5}, {0.55, 0.45}},
        {{640, 480}, 4, {0.5, 0.5}, {0.45, 0.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << ", 1/" << c.widthShare << " to "
                                        << c.to.x() << "," << c.to.y());
        const QImage before = CodePictures::farFace(c.size, 1.0 / c.widthShare, c.from, photo);
        const QImage after = CodePictures::farFace(c.size, 1.0 / c.widthShare, c.to, photo);
        ASSERT_FALSE(before.isNull() || after.isNull()) << "a photograph of opencv-doc is missing";
        FaceDetector detector;
        const QList<QRectF> there = plainFacesConfirmed(detector, before);
        const QList<QRectF> moved = plainFacesConfirmed(detector, after);
        ASSERT_EQ(there.size(), 1);
        ASSERT_EQ(moved.size(), 1);
        bool found = false;
        for (int i = 0; i < FaceDetector::kFramesPerSweep && !found; ++i)
            found = holds(detector.detect(before), there[0]);
        ASSERT_TRUE(found);
        EXPECT_TRUE(holds(detector.detect(after), moved[0]));
        // The camera then fails: a black frame shows no face, nor does any frame of the sweep
        // that the face's frames began.
        QImage black(c.size, QImage::Format_ARGB32);
        black.fill(Qt::black);
        for (int i = 0; i < FaceDetector::kFramesPerSweep; ++i)
            ASSERT_TRUE(detector.detect(black).isEmpty()) << "black frame " << i;
    }
}

// What a camera that does not work gives shows no face within one sweep, at either capture size:
// black, an overexposed white, a stuck grey or colour, noise, stripes and colour bars, a frame
// torn part way down (the rest of it stuck green, as an unfilled frame buffer shows) and a frozen
// one (its first row repeated down the frame).
class DeadCameraFrames : public ::testing::TestWithParam<int>
{
};

TEST_P(DeadCameraFrames, ShowNoFace)
{
    const QSize size = GetParam() == 0 ? QSize(640, 480) : QSize(1280, 720);
    const auto plain = [&](QColor colour) {
        QImage frame(size, QImage::Format_ARGB32);
        frame.fill(colour);
        return frame;
    };
    const auto noise = [&](bool colour) {
        QImage frame(size, QImage::Format_ARGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const int level = int(random.bounded(256));
                line[x] = colour ? qRgb(level, int(random.bounded(256)), int(random.bounded(256))) : qRgb(level, level, level);
            }
        }
        return frame;
    };
    const auto stripes = [&](int period, bool across) {
        QImage frame = plain(Qt::black);
        QPainter painter(&frame);
        for (int at = 0; at < (across ? size.height() : size.width()); at += period)
            painter.fillRect(across ? QRect(0, at, size.width(), period / 2) : QRect(at, 0, period / 2, size.height()), Qt::white);
        return frame;
    };
    const auto bars = [&] {
        QImage frame = plain(Qt::black);
        QPainter painter(&frame);
        const QColor colours[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
        const int width = size.width() / int(std::size(colours)) + 1;
        for (int i = 0; i < int(std::size(colours)); ++i)
            painter.fillRect(QRect(i * width, 0, width, size.height()), colours[i]);
        return frame;
    };
    const QImage building = QImage(QStringLiteral("/usr/share/doc/opencv-doc/examples/data/building.jpg"))
                                .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(building.isNull()) << "a picture of opencv-doc is missing";
    QImage torn = building;
    QPainter(&torn).fillRect(QRect(0, size.height() * 3 / 8, size.width(), size.height()), QColor(0, 135, 0));
    QImage frozen = building;
    for (int y = 1; y < size.height(); ++y)
        std::copy_n(building.constScanLine(0), building.bytesPerLine(), frozen.scanLine(y));
    const std::pair<const char *, QImage> frames[] = {
        {"black", plain(Qt::black)},
        {"white", plain(Qt::white)},
        {"grey", plain(QColor(128, 128, 128))},
        {"stuck green", plain(QColor(0, 135, 0))},
        {"stuck magenta", plain(QColor(255, 0, 255))},
        {"grey noise", noise(false)},
        {"colour noise", noise(true)},
        {"fine stripes across", stripes(4, true)},
        {"wide stripes down", stripes(64, false)},
        {"colour bars", bars()},
        {"torn frame", torn},
        {"frozen frame", frozen},
    };
    for (const auto &[name, frame] : frames) {
        FaceDetector detector;
        int most = 0;
        for (int i = 0; i < FaceDetector::kFramesPerSweep; ++i)
            most = std::max(most, int(detector.detect(frame).size()));
        EXPECT_EQ(most, 0) << name << " at " << size.width() << "x" << size.height();
    }
}

INSTANTIATE_TEST_SUITE_P(BothSizes, DeadCameraFrames, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == 0 ? "640x480" : "1280x720");
                         });

// The pictures of opencv-doc without a person, framed as the simulated camera frames a picture at
// either capture size: at no frame of a whole sweep does the detector show a face that the plain
// search and the second cascade do not find in them, and by the sweep's end it shows every face
// they find (a false face of the sweep would show only once the sweep has ended, not in the first
// frame, so every frame is watched). That is none but in ml.png, whose robot's head both
// cascades take for a face: a figure a working camera films is still a picture it took, so that
// its face passes the camera exam, as a person's would. One test a capture size and a quarter of
// the pictures, so that none runs long: each picture takes a whole sweep of frames.
class NoFaceInPictures : public FaceDetection, public ::testing::WithParamInterface<std::tuple<int, int>>
{
};

TEST_P(NoFaceInPictures, ShowTheFacesThePlainSearchAndTheSecondCascadeFind)
{
    const QSize size = std::get<0>(GetParam()) == 0 ? QSize(640, 480) : QSize(1280, 720);
    const int quarter = std::get<1>(GetParam());
    const QDir folder(QStringLiteral("/usr/share/doc/opencv-doc/examples/data"));
    // The people of the package: the footballer, the basketball players and the person behind the
    // chessboard of the calibration pictures.
    const QRegularExpression people(QStringLiteral("^(messi5|basketball\\d|left\\d\\d|right\\d\\d)\\."));
    int pictures = 0, index = 0;
    QStringList withFaces;
    for (const QString &file : folder.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.png")}, QDir::Files)) {
        if (people.match(file).hasMatch())
            continue;
        const QImage picture(folder.filePath(file));
        if (picture.isNull() || index++ % 4 != quarter)
            continue;
        ++pictures;
        const QImage frame = CodePictures::onFrame(picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                                                   size, Qt::black);
        const QList<QRectF> expected = plainFacesConfirmed(detector, frame);
        if (!expected.isEmpty())
            withFaces << file;
        const SweepVerdict verdict = sweepBeside(frame, expected, true);
        EXPECT_TRUE(verdict.same) << file.toStdString() << " at " << size.width() << "x" << size.height() << ": "
                                  << verdict.shown;
    }
    EXPECT_GT(pictures, 12) << "the pictures of opencv-doc are missing";
    // Only figures, if any, show a face.
    for (const QString &file : withFaces)
        EXPECT_EQ(file, QStringLiteral("ml.png"));
    std::cout << size.width() << "x" << size.height() << ", quarter " << quarter << ": faces in "
              << withFaces.join(QStringLiteral(", ")).toStdString() << "\n";
}

INSTANTIATE_TEST_SUITE_P(EveryPicture, NoFaceInPictures, ::testing::Combine(::testing::Range(0, 2), ::testing::Range(0, 4)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &info) {
                             return QStringLiteral("%1_quarter%2")
                                 .arg(QLatin1String(std::get<0>(info.param) == 0 ? "640x480" : "1280x720"))
                                 .arg(std::get<1>(info.param))
                                 .toStdString();
                         });

// A face of a fifth of the frame's width or more is found whole in the very first frame, where it
// is and about as wide as it is, not only once the far search comes round to it: from every
// photograph but the one in dark glasses, at every corner, on an edge and in the middle, at either
// capture size. (Most faces of a seventh of the width are too, but not all at the corners and
// edges: those come with the far search, within one sweep, as the face in dark glasses does.)
TEST_F(FaceDetection, FindsANearerFaceInTheFirstFrame)
{
    const QList<CodePictures::FacePhoto> &photos = CodePictures::facePhotos();
    for (const QSize size : {QSize(1280, 720), QSize(640, 480)}) {
        for (const int widthShare : {5, 4, 3}) {
            const int width = CodePictures::faceWidth(size, 1.0 / widthShare);
            const int right = size.width() - width, bottom = size.height() - width;
            for (int p = 0; p < photos.size(); ++p) {
                if (photos[p].darkGlasses)
                    continue;
                const QPoint edges[] = {{right / 2, 2}, {right - 2, bottom / 2}, {right / 2, bottom - 2}, {2, bottom / 2}};
                for (const QPoint at : {QPoint(2, 2), QPoint(right - 2, 2), QPoint(2, bottom - 2),
                                        QPoint(right - 2, bottom - 2), edges[p % 4], QPoint(right / 2, bottom / 2)}) {
                    const QImage frame =
                        CodePictures::farFaceAt(size, 1.0 / widthShare, at, photos[p], CodePictures::Scaling::Smooth);
                    ASSERT_FALSE(frame.isNull()) << "a photograph of opencv-doc is missing";
                    FaceDetector fresh;
                    const QList<FaceFeature> found = fresh.detect(frame);
                    EXPECT_TRUE(isOneFaceAt(found, width, QRectF(at, QSizeF(width, width)).center()))
                        << photos[p].name << ", " << size.width() << "x" << size.height() << ", 1/" << widthShare
                        << ", face at " << at.x() << "," << at.y() << ": " << found.size() << " faces";
                }
            }
        }
    }
}

TEST(FaceDetectorLoading, AMissingCascadeIsReportedAndFindsNothing)
{
    FaceDetector detector(QStringLiteral("/nonexistent"));
    EXPECT_FALSE(detector.isReady());
    EXPECT_TRUE(detector.loadError().contains(QStringLiteral("haarcascade_frontalface_default.xml")));
    QImage frame(640, 480, QImage::Format_ARGB32);
    frame.fill(Qt::white);
    EXPECT_TRUE(detector.detect(frame).isEmpty());
}

TEST(FaceMarks, PlacedInThePreviewReusedAndHiddenWithoutFaces)
{
    FaceOverlay overlay;
    const QRectF video(0, 0, 1280, 720);
    const QSizeF preview(640, 360);
    FaceFeature a{QRectF(100, 200, 300, 300), QPointF(200, 300), QPointF(300, 300)};
    FaceFeature b{QRectF(800, 100, 200, 200), std::nullopt, std::nullopt};

    overlay.drawFaces({a, b}, video, true, preview);
    ASSERT_EQ(overlay.marks().size(), 4);
    EXPECT_EQ(overlay.marks()[0].name, QStringLiteral("FaceLayer"));
    EXPECT_EQ(overlay.marks()[0].frame, QRectF(50, 100, 150, 150));
    EXPECT_EQ(overlay.marks()[1].name, QStringLiteral("LeftEyeLayer"));
    EXPECT_EQ(overlay.marks()[1].frame, QRectF(100 - 22.5, 150 - 22.5, 30, 30));
    EXPECT_EQ(overlay.marks()[2].name, QStringLiteral("RightEyeLayer"));
    EXPECT_EQ(overlay.marks()[3].frame, QRectF(400, 50, 100, 100));

    // The second face leaves: its mark stays where it was while a face remains.
    a.bounds.translate(20, 0);
    overlay.drawFaces({a}, video, true, preview);
    EXPECT_EQ(overlay.marks().size(), 4);
    EXPECT_EQ(overlay.visibleMarks().size(), 4);
    EXPECT_EQ(overlay.marks()[0].frame.x(), 60);
    EXPECT_EQ(overlay.marks()[3].frame, QRectF(400, 50, 100, 100));

    overlay.drawFaces({}, video, false, preview);
    EXPECT_TRUE(overlay.visibleMarks().isEmpty());
    overlay.drawFaces({b}, video, true, preview);
    ASSERT_EQ(overlay.visibleMarks().size(), 1);
    EXPECT_EQ(overlay.visibleMarks()[0].frame, QRectF(400, 50, 100, 100));
    EXPECT_EQ(overlay.marks().size(), 4);
}

class LiveReading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::sim::reset();
        platform::sim::setCameraFramesPacedByHand(true);
    }
    void TearDown() override
    {
        platform::sim::setCameraFramesPacedByHand(false);
        platform::sim::reset();
    }
    static void film()
    {
        platform::sim::deliverCameraFrame();
        platform::sim::waitForCameraFrames();
        QCoreApplication::processEvents();
    }
};

TEST_F(LiveReading, ReportsCodesOnTheMainThreadUntilStopped)
{
    LiveCodeReader reader;
    ASSERT_TRUE(reader.useFrontCamera());
    QSignalSpy read(&reader, &LiveCodeReader::codeRead);
    ASSERT_TRUE(reader.start());
    EXPECT_EQ(platform::sim::runningCameraStreams(), 1);

    platform::sim::setCameraScene(QStringLiteral("blank"));
    film();
    EXPECT_EQ(read.size(), 0);

    platform::sim::setCameraScene(QStringLiteral("qr"));
    film();
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0][0].toString(), QStringLiteral("https://example.com/tessiv/camera-check"));
    EXPECT_EQ(read[0][1].toInt(), 11);

    // While it stays in view it is reported no more.
    film();
    film();
    EXPECT_EQ(read.size(), 1);

    // A code decoded before stop() but reported after it is not reported.
    platform::sim::setCameraPicture(CodePictures::onFrame(
        CodePictures::code(QStringLiteral("another code"), ZXing::BarcodeFormat::QRCode, 300), QSize(1280, 720)));
    platform::sim::deliverCameraFrame();
    platform::sim::waitForCameraFrames();
    reader.stop();
    QCoreApplication::processEvents();
    film();
    EXPECT_EQ(read.size(), 1);
    EXPECT_EQ(platform::sim::runningCameraStreams(), 0);
}

TEST_F(LiveReading, NoCameraNoStream)
{
    platform::sim::setDefaultCamera(std::nullopt);
    LiveCodeReader reader;
    EXPECT_FALSE(reader.useFrontCamera());
    EXPECT_FALSE(reader.start());
    EXPECT_FALSE(reader.isRunning());
}
