// Probes read the machine from worker threads while tests change it; registry notifications
// still reach the thread of their context.
#include "machine_fixture.h"

#include "platform/registry.h"
#include "platform/smc.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <thread>

using namespace platform;

TEST_F(SimulatedMac, WorkerThreadsReadWhileTheMachineChanges)
{
    // Both are atomic because four reader threads poll stop and bump reads while the main thread
    // sets stop and waits on reads.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        // Each reader captures by reference and loops until stop: it lists USB devices and reads
        // their properties, then opens a controller connection, makes one struct call with
        // selector 2 and closes it. A failed open skips the call and the close, but the pass still
        // counts as a read.
        readers.emplace_back([&] {
            while (!stop) {
                QList<EntryId> ids;
                registry().matchingServices(Matching::ofClass(QStringLiteral("IOUSBDevice")), ids);
                for (EntryId id : ids)
                    registry().properties(id);
                SmcConnection c = 0;
                if (smc().open(0, c) == kIoReturnSuccess) {
                    SmcBlock in, out;
                    in.setU32(SmcBlock::kKey, smcFourCC("TC0P"));
                    in.bytes[SmcBlock::kCommand] = SmcBlock::kCommandReadKeyInfo;
                    smc().callStructMethod(c, 2, in, out);
                    smc().close(c);
                }
                ++reads;
            }
        });
    }

    // The callback is bound to this object on the test's thread. delivered and deliveredOn are
    // plain variables because the test expects only this thread to run the callback, even for
    // changes made on the changer thread.
    QObject context;
    Qt::HANDLE deliveredOn = nullptr;
    int delivered = 0;
    registry().addNotification(RegistryNotification::FirstMatch, Matching::ofClass(QStringLiteral("IOUSBDevice")),
                               &context, [&](const QList<EntryId> &ids) {
                                   deliveredOn = QThread::currentThreadId();
                                   delivered += int(ids.size());
                               });
    // Changes made from another thread as well.
    std::thread changer([] {
        for (int i = 0; i < 100; ++i) {
            // Every attach counts toward the expected 100 first-match deliveries, even when it is
            // removed later. Odd i is removed, so 50 of the 100 hubs remain. The fourth field
            // cycles 1, 2, 3, 4 as i runs from 0.
            const EntryId id = sim::attachUsbDevice({QStringLiteral("Hub %1").arg(i), 0x05e3, 0x0610, 1 + i % 4, false});
            sim::setCpuLoad((i % 10) / 10.0);
            if (i % 2)
                sim::removeEntry(id);
        }
    });
    changer.join();
    // Readers may still be racing the changer or may start late; at least 200 passes are required
    // before they stop.
    while (reads < 200)
        std::this_thread::yield();
    stop = true;
    for (auto &r : readers)
        r.join();

    // Deliveries queued for the context run here, after every reader has joined.
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 100);
    EXPECT_EQ(deliveredOn, QThread::currentThreadId());
    QList<EntryId> ids;
    registry().matchingServices(Matching::ofClass(QStringLiteral("IOUSBDevice")), ids);
    // Six matching entries exist before the test, plus the 50 hubs that were never removed.
    EXPECT_EQ(ids.size(), 6 + 50);
}
