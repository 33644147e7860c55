/*
 * Runs the location test screen, where the operator judges with Pass or Fail. Each location the
 * map reports recentres it and starts its own reverse geocoder. The geocoder's reply fills the
 * address label and the map's address. addressOfPlacemark builds that text from the last placemark
 * returned. prepareForTest only checks permission and opens the privacy settings page when access
 * is restricted or denied.
 */
#include "exams/ports/map_view_controller.h"

#include "app/custom_util.h"
#include "app/exam_item.h"
#include "exams/plain_map_view.h"
#include "platform/workspace.h"
#include "service/quenvo_log_sender.h"
#include "shell/shell_style.h"

#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <cstdio>

namespace {

void log(const QString &message, uint level) { QuenvoLogSender::sharedInstance().addLog(message, level); }

} // namespace

namespace LocationRules {

QString addressOfPlacemark(const platform::Placemark &p)
{
    // Parts are added in a fixed order, some with a leading space and some without. For example,
    // code "JP", country "Japan", locality "Tokyo" and sub-locality "Chiyoda" give "JP Japan
    // TokyoChiyoda". Without a country code the text starts with a space.
    QString address = p.isoCountryCode.value_or(QString());
    const auto add = [&address](const std::optional<QString> &part, bool spaced) {
        if (part)
            address += (spaced ? QStringLiteral(" ") : QString()) + *part;
    };
    add(p.country, true);
    add(p.postalCode, true);
    add(p.administrativeArea, true);
    add(p.subAdministrativeArea, false);
    add(p.locality, true);
    add(p.subLocality, false);
    // When a name is present it replaces both thoroughfare parts.
    if (p.name) {
        add(p.name, true);
    } else {
        add(p.thoroughfare, true);
        add(p.subThoroughfare, false);
    }
    return address;
}

} // namespace LocationRules

MapViewController::MapViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::location()->key(), ExamItem::location()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.countDownColour = false;
    cycle.logsAppear = false;
    cycle.doneLog = QStringLiteral("Location Test Done");
    cycle.failLog = QStringLiteral("Location Test Failed");
    // Only on to the next exam; a swipe the other way only clears the sum.
    cycle.swipe = Swipe::nextOnly;

    m_mapView = new PlainMapView(this);
    connect(m_mapView, &PlainMapView::didUpdateUserLocation, this, &MapViewController::mapViewDidUpdateUserLocation);
    m_addressLabel = new QLabel(QStringLiteral(" "), this);
    m_addressLabel->setObjectName(QStringLiteral("AddressLabel"));
    m_addressLabel->setAlignment(Qt::AlignCenter);
    m_addressLabel->setWordWrap(true);
    QFont font = m_addressLabel->font();
    font.setPointSize(16);
    m_addressLabel->setFont(font);
    contentLayout()->addWidget(m_mapView, 1);
    contentLayout()->addWidget(m_addressLabel);
    // The verdict buttons read "Passed" and "Failed" in the start button's style.
    paintShellButton(passButton(), CustomUtil::localizedString(QStringLiteral("Passed")), ShellColours::green(), 30);
    paintShellButton(failButton(), CustomUtil::localizedString(QStringLiteral("Failed")), ShellColours::salmon(), 30);
    // Location display is turned on here and again at each appearance, so the map reads the
    // location anew.
    m_mapView->setShowsUserLocation(true);
}

void MapViewController::viewWillAppear()
{
    log(QStringLiteral("Location Test viewWillAppear"), 1);
    ExamScreenFrame::viewWillAppear();
    m_mapView->setShowsUserLocation(true);
}

void MapViewController::prepareForTest()
{
    ExamScreenFrame::prepareForTest();
    // Only restricted or denied opens the settings page; every other status is merely logged, at
    // each prepareForTest.
    const int status = platform::locationManager().authorizationStatus();
    if (status == platform::locationRestricted || status == platform::locationDenied) {
        std::fprintf(stderr, "%s [Line %d] | location permission denied\n", Q_FUNC_INFO, __LINE__);
        platform::openURL(QString::fromLatin1(LocationRules::kPrivacySettingsURL));
    } else {
        std::fprintf(stderr, "%s [Line %d] | location permission OK\n", Q_FUNC_INFO, __LINE__);
    }
}

void MapViewController::startTesting()
{
    ExamScreenFrame::startTesting();
    // The start button is hidden for the length of the test and shown again by stopTesting.
    startButton()->hide();
}

void MapViewController::stopTesting()
{
    ExamScreenFrame::stopTesting();
    startButton()->show();
}

void MapViewController::mapViewDidUpdateUserLocation(const platform::Coordinate &location)
{
    m_mapView->setRegion(location, LocationRules::kSpanDegrees, LocationRules::kSpanDegrees, true);
    // Each location update gets its own geocoder, parented to the screen so that it goes with the
    // screen if no reply comes; the reply schedules its deletion.
    auto *geocoder = platform::makeGeocoder().release();
    geocoder->setParent(this);
    geocoder->reverseGeocodeLocation(location, [this, geocoder](const QList<platform::Placemark> &placemarks,
                                                                const QString &error) {
        geocoder->deleteLater();
        if (!error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(error));
        // The last placemark is used. An empty list, as after an error, clears both the label and
        // the map's address.
        const QString address =
            placemarks.isEmpty() ? QString() : LocationRules::addressOfPlacemark(placemarks.last());
        // The street address stays out of the log: only that one was found, and its length.
        log(address.isEmpty() ? QStringLiteral("Location address: none found")
                              : QStringLiteral("Location address found (%1 characters)").arg(address.size()),
            1);
        m_addressLabel->setText(address);
        m_mapView->setAddress(address);
    });
}
