// The location screen on the simulated Mac: the address line of a placemark, the map following
// the machine with the address found for each place (never logged), the fixed 30-second
// countdown, the verdict buttons, and the permission paths.
#include "exams/ports/map_view_controller.h"

#include "exams/plain_map_view.h"
#include "platform/sim_control.h"
#include "platform/sim_sensors_control.h"
#include "support/log_records_capture.h"
#include "support/screen_test_base.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

namespace sim = platform::sim;
using platform::Placemark;

// A name takes the place of the street and its number. Without a country code the line starts with
// a space. An empty placemark gives an empty string.
TEST(LocationRules, ThePlacemarkAddressLine)
{
    Placemark full;
    full.isoCountryCode = "DE";
    full.country = "Deutschland";
    full.postalCode = "10178";
    full.administrativeArea = "Berlin";
    full.subAdministrativeArea = "Bezirk";
    full.locality = "Berlin";
    full.subLocality = "Mitte";
    full.thoroughfare = "Alexanderplatz";
    full.subThoroughfare = "1";
    Placemark named = full;
    named.name = "Haus des Lehrers";
    Placemark noCode = full;
    noCode.isoCountryCode.reset();
    // Only the street and number are set, and the line is a space followed by the street and
    // number joined.
    Placemark street;
    street.thoroughfare = "Friedrichstraße";
    street.subThoroughfare = "43";
    const struct
    {
        const char *what;
        Placemark placemark;
        QString address;
    } cases[] = {
        // Sub-administrative area, sub-locality and sub-thoroughfare join without a space.
        {"no name", full, "DE Deutschland 10178 BerlinBezirk BerlinMitte Alexanderplatz1"},
        {"a name stands for the street", named, "DE Deutschland 10178 BerlinBezirk BerlinMitte Haus des Lehrers"},
        {"no country code", noCode, " Deutschland 10178 BerlinBezirk BerlinMitte Alexanderplatz1"},
        {"only the street", street, " Friedrichstraße43"},
        {"nothing", Placemark(), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocationRules::addressOfPlacemark(c.placemark), c.address) << c.what;
}

// The fixture uses the Intel touch bar machine, with LocationTest between separators.
class LocationScreen : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        useMachine("mbp15-intel-touchbar");
        delegate.setAllKeys({"SystemInfo", "separator", "LocationTest", "separator", "Keyboard"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        // The shared start second is 15, so the countdown test can tell it apart from the screen's
        // own 30.
        AutoRunControl::AutoRun()->setStartSecond(15);
    }
    void TearDown() override
    {
        dropScreen(screen);
        // The simulation is reset after the screen is dropped, which clears the place and the
        // authorization a test has set.
        sim::reset();
        ScreenTestBase::TearDown();
    }
    void show()
    {
        // The screen is built only once. A second call only makes it appear again, which the
        // permission test uses to appear twice before leaving.
        if (!screen) {
            screen = std::make_unique<MapViewController>();
            screen->show();
        }
        appear(*screen);
    }
    // The location update and the geocoder's answer both come through the event loop.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QString address() const { return screen->addressLabel()->text(); }
    QString count() const { return screen->outlets().countDownLabel->text(); }

    std::unique_ptr<MapViewController> screen;
};

TEST_F(LocationScreen, TheMapFollowsTheMachineAndTheAddressIsShownButNeverLogged)
{
    drainLoggedRecords();
    show();
    settle();
    ASSERT_TRUE(screen->mapView()->regionCenter().has_value());
    // At the starting place the map centres on latitude 52.520008 with a span of 0.007.
    EXPECT_DOUBLE_EQ(screen->mapView()->regionCenter()->latitude, 52.520008);
    EXPECT_DOUBLE_EQ(screen->mapView()->latitudeDelta(), 0.007);
    EXPECT_EQ(address(), "DE Deutschland 10178 Berlin BerlinMitte Alexanderplatz 1");
    EXPECT_EQ(screen->mapView()->address(), address());

    // Before, during and after a test the address follows the machine.
    sim::moveToPlace(1);
    settle();
    EXPECT_EQ(address(), "DE Deutschland 10969 Berlin BerlinKreuzberg Friedrichstraße43");
    // A failed geocoding without placemarks gives an empty address.
    sim::moveToPlace(2);
    settle();
    EXPECT_EQ(address(), "");

    // The log must hold the appearance and an address-found record, yet no record may hold either
    // street name.
    const QList<LoggedRecord> records = drainLoggedRecords();
    EXPECT_TRUE(hasLoggedRecord(records, "Location Test viewWillAppear", 1));
    EXPECT_TRUE(hasLoggedRecord(records, "Location address found (", 1));
    for (const LoggedRecord &r : records) {
        EXPECT_FALSE(r.message.contains("Alexanderplatz")) << r.message.toStdString();
        EXPECT_FALSE(r.message.contains("Friedrichstra")) << r.message.toStdString();
    }
}

TEST_F(LocationScreen, AFixedThirtySecondCountdownThatKeysRestart)
{
    show();
    EXPECT_EQ(count(), "30");
    screen->startButtonPressed();
    EXPECT_EQ(marks, QStringList{"LocationTest:-1"});
    EXPECT_EQ(count(), "30") << "not the shared start second";
    EXPECT_TRUE(screen->passButton()->isVisible());
    EXPECT_TRUE(screen->failButton()->isVisible());
    EXPECT_FALSE(screen->startButton()->isVisible());
    // Twenty seconds in, a key press sets the count back to 30, so one second later it reads 29.
    TimeSeam::advance(20'000);
    sim::injectKeyDown(0, "a");
    TimeSeam::advance(1'000);
    EXPECT_EQ(count(), "29") << "a key sets the count back to 30";
    // Another 29 seconds bring it to 0 while still testing. One more second ends the test with
    // mark 0, puts the count back at 30, restores Start and sets the failed status.
    TimeSeam::advance(29'000);
    EXPECT_EQ(count(), "0");
    EXPECT_TRUE(screen->isTesting());
    TimeSeam::advance(1'000);
    EXPECT_EQ(marks.last(), "LocationTest:0");
    EXPECT_EQ(count(), "30");
    EXPECT_FALSE(screen->passButton()->isVisible());
    EXPECT_TRUE(screen->startButton()->isVisible());
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusFailed);

    // The operator's Pass.
    screen->startButtonPressed();
    // The Pass button ends the run with mark 1 and the passed status.
    screen->passButton()->click();
    EXPECT_EQ(marks.last(), "LocationTest:1");
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
}

TEST_F(LocationScreen, WithoutPermissionThePrivacyPageIsAskedForAtEachAppearance)
{
    const struct
    {
        int status;
        bool opens;
    } cases[] = {{platform::locationRestricted, true},
                 {platform::locationDenied, true},
                 {platform::locationNotDetermined, false},
                 {platform::locationAuthorizedAlways, false}};
    // Restricted and denied each open the privacy settings page once. Not determined and always
    // open nothing. The second show adds no URL.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        sim::setLocationAuthorization(c.status);
        const qsizetype before = sim::openedUrls().size();
        show();
        show(); // a second appearance before leaving checks nothing again
        const QStringList opened = sim::openedUrls().mid(before);
        EXPECT_EQ(opened, c.opens ? QStringList{LocationRules::kPrivacySettingsURL} : QStringList());
        screen->viewWillDisappear();
    }
    // Without permission the map shows no position and the address stays as it was.
    sim::setLocationAuthorization(platform::locationDenied);
    // The screen is rebuilt so that it appears for the first time under denied permission.
    screen.reset();
    show();
    settle();
    EXPECT_FALSE(screen->mapView()->userLocation().has_value());
    // With no position the address label holds a single space.
    EXPECT_EQ(address(), " ");
}

} // namespace
