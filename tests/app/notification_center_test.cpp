/*
 * Tests the shared default notification center: a post reaches the observers of that name in the
 * order they were added, and observers that were destroyed or removed get nothing. A handler that
 * removes a later observer during a post stops that observer's delivery. A post from another
 * thread is delivered later, on the main thread. Each test resets the shared center at its start
 * and end, since it outlives every test.
 */
#include "app/notification_center.h"

#include <gtest/gtest.h>

#include <QTest>
#include <thread>

#include <memory>

TEST(NotificationCenter, DeliversInOrderAndForgetsGoneObservers)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.reset();
    QStringList calls;
    auto first = std::make_unique<QObject>();
    QObject second;
    center.addObserver(first.get(), "tabUpdated", [&](const QVariantMap &m) { calls << "1:" + m.value("n").toString(); });
    center.addObserver(&second, "tabUpdated", [&](const QVariantMap &) { calls << "2"; });
    center.addObserver(&second, "other", [&](const QVariantMap &) { calls << "x"; });
    center.post("tabUpdated", {{"n", 7}});
    EXPECT_EQ(calls, (QStringList{"1:7", "2"}));

    // The first observer is destroyed without removeObserver, and the next post must skip it.
    first.reset();
    calls.clear();
    center.post("tabUpdated");
    EXPECT_EQ(calls, QStringList{"2"});

    // Only the "tabUpdated" observation of `second` goes; its "other" one still fires.
    center.removeObserver(&second, "tabUpdated");
    calls.clear();
    center.post("tabUpdated");
    center.post("other");
    EXPECT_EQ(calls, QStringList{"x"});
    center.reset();
}

TEST(NotificationCenter, HandlerMayRemoveALaterObserver)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.reset();
    QObject a, b;
    int bCalls = 0;
    // Removal without a name drops every observation of `b`, mid-post, before `b`'s turn.
    center.addObserver(&a, "n", [&](const QVariantMap &) { center.removeObserver(&b); });
    center.addObserver(&b, "n", [&](const QVariantMap &) { ++bCalls; });
    center.post("n");
    EXPECT_EQ(bCalls, 0);
    center.reset();
}

TEST(NotificationCenter, PostFromWorkerArrivesOnMainThread)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.reset();
    QObject observer;
    QThread *deliveredOn = nullptr;
    center.addObserver(&observer, "FanCountReady", [&](const QVariantMap &) { deliveredOn = QThread::currentThread(); });
    std::thread([&] { center.post("FanCountReady"); }).join(); // a real thread: a QFuture may run its task inline
    // Delivery waits for the main thread's event loop, which qWait turns: at most 100 × 10 ms = 1
    // s.
    EXPECT_EQ(deliveredOn, nullptr);
    for (int i = 0; i < 100 && !deliveredOn; ++i)
        QTest::qWait(10);
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    center.reset();
}
