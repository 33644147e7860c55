#pragma once
// The trade-in pages made directly, against the local partner service: the simulated Mac with its
// tool stand-ins, a fresh application state with the machine's facts and an exam's results,
// virtual time for the countdowns, and a record of the pages asked for ("RecycleTabUpdated").
#include "app/timer_seam.h"
#include "probes/disk_info.h"
#include "shell/auto_run_control.h"
#include "support/log_records_capture.h"
#include "support/partner_service_fixture.h"
#include "support/sensors_fixture.h"
#include "tradein/exterior_result.h"


#include <memory>

class TradeInPages : public SensorsMac
{
protected:
    void SetUp() override
    {
        SensorsMac::SetUp();
        partner = std::make_unique<PartnerServiceFixture>();
        TimeSeam::enableVirtualTime();
        AutoRunControl::AutoRun()->reset();
        deviceInfo.setProperty("sysModelID", QStringLiteral("MacBookPro15,1"));
        deviceInfo.setProperty("sysSerialNumber", QStringLiteral("C02TRADEIN01"));
        deviceInfo.setProperty("sysPhysicalMemory", QStringLiteral("16"));
        deviceInfo.setProperty("ModelNameFromWeb", QStringLiteral("MacBook Pro (15-inch, 2018)"));
        deviceInfo.setProperty("sysProcessorName", QStringLiteral("Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz"));
        deviceInfo.setProperty("sysProcessorCount", 6);
        deviceInfo.setProperty("sysProcessorSpeed", QStringLiteral("2.6"));
        delegate.setDeviceInfo(&deviceInfo);
        disks = std::make_unique<getDiskInfo>();
        delegate.setDiskInfo(disks.get());
        delegate.setExamToken(QStringLiteral("token-26"));
        QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, &deviceInfo,
                         [this](const QString &name, const QVariantMap &info) {
                             if (name == QLatin1String("RecycleTabUpdated"))
                                 tabs.append(info.value(QStringLiteral("tab"), -1).toInt());
                         });
    }

    void TearDown() override
    {
        QObject::disconnect(&NotificationCenter::defaultCenter(), nullptr, &deviceInfo, nullptr);
        ExteriorResultFetch::forget();
        TimeSeam::disableVirtualTime();
        AutoRunControl::AutoRun()->reset();
        disks.reset();
        partner.reset();
        SensorsMac::TearDown();
    }

    // Runs the event loop until `done` holds (replies, queued page switches), or for a while.
    static bool until(const std::function<bool()> &done, int ms = kPatientWaitMs) { return waitUntil(done, ms); }
    // Runs the event loop for a while: before checks that something did not happen. What a check
    // expects to have happened is waited for with until().
    static void settle(int ms = 100) { waitUntil([] { return false; }, ms); }

    // Whether any pending log line contains the text.
    static bool inLog(const QString &text) { return logged(text); }

    std::unique_ptr<PartnerServiceFixture> partner;
    QObject deviceInfo;
    std::unique_ptr<getDiskInfo> disks;
    QList<int> tabs;
};
