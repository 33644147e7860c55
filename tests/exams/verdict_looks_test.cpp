// The Start button after a verdict, over the screens: once a test ends, and also when a verdict
// comes while the screen holds no test (a screen that decides without the testing state, or the
// operator's not-available button), the button shows the look of the recorded mark, so that an
// exam never reads as one never run.
#include "exams/ports/charge_port_view_controller.h"
#include "exams/ports/hdmi_view_controller.h"
#include "exams/ports/light_sensor_view_controller.h"
#include "exams/ports/usb_view_controller.h"
#include "exams/power/battery_view_controller.h"
#include "platform/sim_control.h"
#include "support/exam_service_fixture.h"
#include "support/machine_screen_test_base.h"

#include <QPushButton>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace {

namespace sim = platform::sim;
using Cycle = TestViewController;

class VerdictLooks : public MachineScreenTestBase
{
protected:
    void SetUp() override
    {
        MachineScreenTestBase::SetUp();
        deviceInfo.setProperty("sysSerialNumber", "C02XG0FDH7JY");
        deviceInfo.setProperty("sysProcessorName", "Apple M1 Pro");
        delegate.setExamToken("token-1");
        delegate.setAllKeys({"USB", "separator", "ChargePort", "separator", "LightSensor", "separator", "BatteryHealth",
                             "separator", "HDMI"});
        AutoRunControl::AutoRun()->setStartSecond(15);
    }
    void TearDown() override
    {
        dropScreen(screen);
        MachineScreenTestBase::TearDown();
    }

    ExamServiceFixture service; // the battery screen uploads its extras
    std::unique_ptr<TestViewController> screen;
};

template <class Screen>
std::function<std::unique_ptr<TestViewController>()> make()
{
    return [] { return std::make_unique<Screen>(); };
}

TEST_F(VerdictLooks, TheButtonShowsTheRecordedMarkAfterEveryVerdict)
{
    struct Case
    {
        const char *name;
        const char *machine;
        std::function<void()> before; // the machine's state, before the screen is made
        std::function<std::unique_ptr<TestViewController>()> make;
        std::function<void(TestViewController &)> act;
        QString lastMark;
        int status;
    };
    const auto start = [](TestViewController &s) { s.startButtonPressed(); };
    const auto startAndWaitASecond = [](TestViewController &s) {
        s.startButtonPressed();
        TimeSeam::advance(1000);
    };
    // The operator's not-available button of a port screen, offered as on the page.
    const auto notAvailableButton = [](TestViewController &s) {
        auto *button = s.findChild<QPushButton *>(QStringLiteral("NotAvailableButton"));
        ASSERT_NE(button, nullptr) << "the screen offers no not-available button";
        ASSERT_TRUE(button->isVisible());
        button->click();
    };
    const Case cases[] = {
        {"USB without the model's port counts", "mbp15-intel-touchbar",
         [this] { delegate.setMacBookInfoDict({{"HDMI", 1}}); }, make<UsbViewController>(), start, "USB:-2",
         Cycle::statusNotAvailable},
        {"charge port: not available during the test", "mbp15-intel-touchbar", [] {}, make<ChargePortViewController>(),
         [&](TestViewController &s) {
             start(s);
             notAvailableButton(s);
         },
         "ChargePort:-2", Cycle::statusNotAvailable},
        {"charge port: not available with no test running", "mbp15-intel-touchbar", [] {},
         make<ChargePortViewController>(), notAvailableButton, "ChargePort:-2", Cycle::statusNotAvailable},
        {"HDMI: not available during the test", "mbp18-apple-silicon", [this] { delegate.setMacBookInfoDict({{"HDMI", 1}}); },
         make<HdmiViewController>(),
         [&](TestViewController &s) {
             start(s);
             notAvailableButton(s);
         },
         "HDMI:-2", Cycle::statusNotAvailable},
        {"HDMI: not available with no test running", "mbp18-apple-silicon", [] {}, make<HdmiViewController>(),
         notAvailableButton, "HDMI:-2", Cycle::statusNotAvailable},
        {"ambient light without a sensor value", "mbp18-apple-silicon",
         [] {
             sim::setDisplayServicesProperty("AggregatedLux", {});
             LightSensorViewController::setSharedReading(std::nullopt);
         },
         make<LightSensorViewController>(),
         [](TestViewController &s) {
             s.startButtonPressed();
             answerSheet(s, 1000);
             TimeSeam::advance(LightSensorViewController::kReadIntervalMs);
         },
         "LightSensor:-2", Cycle::statusNotAvailable},
        // Battery Health decides a second after Start without a countdown or the testing state.
        {"battery health passes", "mbp15-intel-touchbar", [] {}, make<BatteryViewController>(), startAndWaitASecond,
         "BatteryHealth:1", Cycle::statusPassed},
        {"battery health fails", "mbp15-intel-touchbar",
         [] { sim::setRegistryProperty(sim::entryById("battery"), "AppleRawMaxCapacity", 3900); },
         make<BatteryViewController>(), startAndWaitASecond, "BatteryHealth:0", Cycle::statusFailed},
        {"battery health on a desktop", "imac-intel", [] {}, make<BatteryViewController>(), startAndWaitASecond,
         "BatteryHealth:-2", Cycle::statusNotAvailable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dropScreen(screen);
        QThreadPool::globalInstance()->waitForDone(); // a screen's reads end before the machine changes
        useMachine(c.machine);
        delegate.setCheckKeys({-1, -3, -1, -3, -1, -3, -1, -3, -1});
        delegate.setMacBookInfoDict({{"USB_TYPEA", 2}, {"USB_TYPEC", 2}});
        marks.clear();
        c.before();
        screen = c.make();
        screen->show();
        appear(*screen);
        c.act(*screen);
        ASSERT_FALSE(marks.isEmpty());
        EXPECT_EQ(marks.last(), c.lastMark);
        EXPECT_FALSE(screen->isTesting());
        EXPECT_EQ(screen->startButtonStatus(), c.status);
    }
}

} // namespace
