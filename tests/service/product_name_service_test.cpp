// The local service's product-name stand-in answers the program's look-up for the simulated
// machines, so scripts/run never asks a public host.
#include "probes/product_name.h"
#include "support/exam_service_fixture.h"

#include <gtest/gtest.h>

#include <QFuture>
#include <QtConcurrent>

namespace {
// Runs the look-up on a pool thread while this thread waits for it. If the wait gives up, result()
// blocks until the look-up ends.
ProductName::Answer lookUpOffMainThread(const QString &serial)
{
    QFuture<ProductName::Answer> future = QtConcurrent::run([serial] { return ProductName::lookUp(serial); });
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    return future.result();
}
} // namespace

TEST(ProductNameService, NamesTheSimulatedMachinesAndNotOthers)
{
    ExamServiceFixture fixture;
    // Points the product-name look-ups at the local service instead of a public host.
    fixture.setEnv("TESSIV_PRODUCT_NAME_BASE", fixture.baseUrl());

    const ProductName::Answer known = lookUpOffMainThread("C02X1234JG5J");
    EXPECT_EQ(known.kind, ProductName::Answer::Kind::Name);
    EXPECT_EQ(known.name, QStringLiteral("MacBook Pro (15-inch, 2018)"));
    EXPECT_EQ(lookUpOffMainThread("H7XQ2LMN4P").name, QStringLiteral("Mac mini (M4, 2024)"));

    // A serial carrying markup is answered as an unknown response, and the reply kept must not
    // contain the markup.
    const ProductName::Answer unknown = lookUpOffMainThread("C02X1234<b>Z");
    EXPECT_EQ(unknown.kind, ProductName::Answer::Kind::UnknownResponse);
    EXPECT_FALSE(unknown.reply.contains("<b>"));
}
