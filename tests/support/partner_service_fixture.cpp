/*
 * Starts the partner service and routes what the trade-in code shows to the operator into the
 * test. The constructor points every partner address variable and the CA file at this fixture's
 * own service. It also records alerts into `alerts` and URL openings into `opened`, and the
 * destructor removes both hooks. `trustAlso` swaps in one CA file that holds both services'
 * certificates.
 */
#include "support/partner_service_fixture.h"

#include "app/launch_sequence_alerts.h"

#include <QFile>

PartnerServiceFixture::PartnerServiceFixture()
    : ExamServiceFixture(std::make_unique<partner_service::PartnerService>(), false)
{
    setEnv("TESSIV_PARTNER_API_BASE", baseUrl());
    setEnv("TESSIV_PARTNER_PORTAL_BASE", baseUrl());
    setEnv("TESSIV_PARTNER_WEB_BASE", baseUrl());
    setEnv("TESSIV_REGIONAL_API_BASE", baseUrl());
    setEnv("TESSIV_PARTNER_BRAND_DOMAIN", QString::fromLatin1(partner_service::kBrandDomain));
    setEnv("TESSIV_CA_FILE", caFile());
    // Each alert is recorded as "message|informative" and answered with its first button, so no
    // dialog waits for an operator.
    LaunchAlerts::setResponderForTesting([this](const AlertSpec &alert) {
        alerts << alert.message + QLatin1Char('|') + alert.informative;
        return LaunchAlerts::kFirstButton;
    });
    LaunchAlerts::setUrlOpenerForTesting([this](const QUrl &url) { opened << url; });
}

PartnerServiceFixture::~PartnerServiceFixture()
{
    // Both hooks capture `this`, so they are cleared before the fixture is destroyed.
    LaunchAlerts::setResponderForTesting({});
    LaunchAlerts::setUrlOpenerForTesting({});
}

std::vector<nlohmann::json> PartnerServiceFixture::bodiesTo(const std::string &path)
{
    std::vector<nlohmann::json> out;
    for (const auto &r : service().requestsTo(path))
        out.push_back(r.body);
    return out;
}

void PartnerServiceFixture::trustAlso(const ExamServiceFixture &examService)
{
    const QString both = m_bothCas.filePath(QStringLiteral("both-services-ca.pem"));
    QFile out(both);
    if (!out.open(QIODevice::WriteOnly))
        return;
    // The exam service's CA comes first, then this one's, and a file that cannot be read is
    // skipped. If the combined file cannot be opened for writing, TESSIV_CA_FILE keeps this
    // service's CA alone.
    for (const QString &file : {examService.caFile(), caFile()}) {
        QFile in(file);
        if (in.open(QIODevice::ReadOnly))
            out.write(in.readAll());
    }
    out.close();
    setEnv("TESSIV_CA_FILE", both);
}
