#pragma once
// The local partner service for tests: started in-process on a free loopback port, its CA
// certificate trusted through TESSIV_CA_FILE, and every partner address of the program (API host,
// vendor portal, public web host, the maker's regional host) pointed at it, with the brand domain
// of its banner page; the environment comes back when the fixture goes. It also sets up what the
// trade-in pages read: a shared AppDelegate, no answerer-less alert (alerts are recorded), no
// browser (openings are recorded), and virtual time.
#include "support/exam_service_fixture.h"

#include "partner_service.h"

#include <QStringList>
#include <QUrl>

class PartnerServiceFixture : public ExamServiceFixture
{
public:
    PartnerServiceFixture();
    ~PartnerServiceFixture();

    partner_service::PartnerService &partner()
    {
        return static_cast<partner_service::PartnerService &>(service());
    }
    // The JSON bodies that arrived at a path, in order.
    std::vector<nlohmann::json> bodiesTo(const std::string &path);
    // Beside a local exam service: the program trusts both services' CAs (one file holding both),
    // as scripts/run sets it up for a partner edition.
    void trustAlso(const ExamServiceFixture &examService);

    // Waits for a count of requests to a path, running the event loop.
    bool waitFor(const std::string &path, size_t count) { return waitForRequests(path, count); }

    // Alerts shown so far ("<message>|<informative>"), and addresses opened.
    QStringList alerts;
    QList<QUrl> opened;

private:
    QTemporaryDir m_bothCas;
};
