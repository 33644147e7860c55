/*
 * Three pages of the trade-in price flow: the evaluated price summary, the recovery price entry
 * and the result confirmation table. Each page builds its widgets in the constructor, connects
 * signals and notifications in viewDidLoad and fills itself in viewWillAppear from AppDelegate,
 * RunState and the exterior result fetch. clearTradeIn empties what a finished trade-in left. The
 * summary and confirmation pages observe "ExteriorResultUpdated", so their exterior rows follow a
 * fetch that finishes while they are shown. Navigation posts tab numbers: the summary goes to 2,
 * the price entry to 3 after storing a parsed price, and the confirmation to 4.
 */
#include "tradein/price_pages.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "platform/host.h"
#include "app/notification_center.h"
#include "shell/run_state.h"
#include "tradein/exterior_result.h"
#include "tradein/machine_summary_panel.h"
#include "tradein/tradein_rules.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString text(const char *key)
{
    // Shorthand for a localized string looked up by a plain key.
    return CustomUtil::localizedString(QLatin1String(key));
}

// A price in the currency of the examined Mac's locale: the shop's, not the computer's running us.
QString priceText(double price)
{
    return TradeInRules::currencyText(price, platform::host().localeIdentifier());
}

// Previous and Next under a page, both blue and enabled; Next asks for `nextTab` unless the page
// acts itself (-1).
void addNavigation(QVBoxLayout *layout, QWidget *page, QPushButton *&previous, QPushButton *&next, int previousTab,
                   int nextTab)
{
    TradeInLook::addPageButtons(page, layout, previous, next, previousTab);
    // With -1, Next is connected to nothing here, and the page connects its own handler.
    if (nextTab >= 0)
        QObject::connect(next, &QPushButton::clicked, page, [page, nextTab] { TradeInLook::postTab(nextTab, page); });
}

void setColouredText(QLabel *label, const QString &value, const QColor &colour)
{
    label->setText(value);
    // An invalid colour clears the style sheet, so the label returns to its default colour.
    label->setStyleSheet(colour.isValid() ? QStringLiteral("color: %1;").arg(colour.name()) : QString());
}

QVariantMap exteriorResult()
{
    const AppDelegate *app = AppDelegate::shared();
    // Without an AppDelegate the map is empty, which reads as no visual exam.
    return app ? app->ExteriorResult() : QVariantMap();
}

} // namespace

// ---- Price summary ----

EvaluateViewController::EvaluateViewController(QWidget *parent) : TradeInPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    TitleLabel = TradeInLook::makeTitleLabel(this, QStringLiteral("TitleLabel"));
    PriceLabel = TradeInLook::makeTitleLabel(this, QStringLiteral("PriceLabel"));
    summary = new MachineSummaryPanel(this);
    layout->addWidget(TitleLabel);
    layout->addWidget(PriceLabel);
    layout->addWidget(summary);
    // Previous leads to tab 0 and Next to tab 2.
    addNavigation(layout, this, PreviousButton, NextButton, 0, 2);
}

void EvaluateViewController::viewDidLoad()
{
    TitleLabel->setText(text("Evaluate Value"));
    summary->fill();
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("ExteriorResultUpdated"),
                                                    [this](const QVariantMap &) { showExteriorStatus(); });
}

void EvaluateViewController::showExteriorStatus()
{
    // A result still on its way, or one that could not be fetched, is said as such.
    if (const QString unknown = ExteriorResultFetch::summaryText(); !unknown.isEmpty())
        setColouredText(summary->ExteriorStatusLabel, unknown,
                        ExteriorResultFetch::state() == ExteriorResultFetch::State::Failed ? TradeInLook::salmon()
                                                                                          : QColor());
    else if (TradeInRules::hasVisualExam(exteriorResult()))
        setColouredText(summary->ExteriorStatusLabel, text("passedExterior"), QColor());
    else
        setColouredText(summary->ExteriorStatusLabel, text("failedExterior"), QColor(255, 129, 114));
}

void EvaluateViewController::clearTradeIn()
{
    PriceLabel->clear();
    summary->TestStatusLabel->clear();
    summary->ExteriorStatusLabel->clear();
}

int EvaluateViewController::testStatus() const
{
    return TradeInRules::testStatus(RunState::checkKeys(), RunState::testCount());
}

void EvaluateViewController::viewWillAppear()
{
    const AppDelegate *app = AppDelegate::shared();
    const std::optional<double> price = app ? app->EvaluatedPrice() : std::nullopt;
    // Without an evaluated price the label stays empty rather than showing a zero amount.
    PriceLabel->setText(price ? priceText(*price) : QString());
    const int notPassed = testStatus();
    // With 0 not passed the label reads AllTestPassed. With 2 it reads "2 failedTest" in salmon.
    if (notPassed < 1)
        setColouredText(summary->TestStatusLabel, text("AllTestPassed"), QColor());
    else
        setColouredText(summary->TestStatusLabel, QStringLiteral("%1 %2").arg(notPassed).arg(text("failedTest")),
                        TradeInLook::salmon());
    // One pixmap is loaded and set on both status rows.
    const QPixmap rabbit = TradeInLook::image(QStringLiteral("rabbit"), 40);
    summary->TestStatusImage->setPixmap(rabbit);
    showExteriorStatus();
    summary->ExteriorStatusImage->setPixmap(rabbit);
}

// ---- Price entry ----

ConfirmPriceViewController::ConfirmPriceViewController(QWidget *parent) : TradeInPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    TitleLabel = TradeInLook::makeTitleLabel(this, QStringLiteral("TitleLabel"));
    PriceTextField = new QLineEdit(this);
    PriceTextField->setObjectName(QStringLiteral("PriceTextField"));
    PriceHintLabel = new QLabel(this);
    PriceHintLabel->setObjectName(QStringLiteral("PriceHintLabel"));
    PriceHintLabel->setWordWrap(true);
    PriceHintLabel->hide();
    layout->addWidget(TitleLabel);
    layout->addWidget(PriceTextField);
    layout->addWidget(PriceHintLabel);
    addNavigation(layout, this, PreviousButton, NextButton, 1, -1);
}

void ConfirmPriceViewController::viewDidLoad()
{
    TitleLabel->setText(text("Confirm Recovery Price"));
    connect(NextButton, &QPushButton::clicked, this, &ConfirmPriceViewController::NextButtonClicked);
    connect(PriceTextField, &QLineEdit::textChanged, this, &ConfirmPriceViewController::priceEdited);
    // One call at load sets Next and the hint for the field's starting text.
    priceEdited();
}

void ConfirmPriceViewController::priceEdited()
{
    const bool valid = TradeInRules::parsePrice(PriceTextField->text()).has_value();
    TradeInLook::setPageButtonEnabled(NextButton, valid);
    // An empty field needs no explanation; any other text that is no price says why.
    PriceHintLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_TRADEIN_PRICE_FORM")));
    // An empty field hides the hint, a text such as "abc" shows it, and a valid price hides it
    // again.
    PriceHintLabel->setVisible(!valid && !PriceTextField->text().trimmed().isEmpty());
}

void ConfirmPriceViewController::clearTradeIn()
{
    PriceTextField->clear();
    // Before load, the update is left to viewDidLoad, which calls priceEdited itself.
    if (isViewLoaded())
        priceEdited();
}

void ConfirmPriceViewController::NextButtonClicked()
{
    const std::optional<double> price = TradeInRules::parsePrice(PriceTextField->text());
    // Next is disabled while the text is no price, but the text is parsed again so that only a
    // valid price is stored.
    if (!price)
        return;
    if (AppDelegate *app = AppDelegate::shared())
        app->setRecoveryPrice(*price);
    TradeInLook::postTab(3, this);
}

// ---- Result confirmation ----

ConfirmTestResultViewController::ConfirmTestResultViewController(QWidget *parent) : TradeInPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    TitleLabel = TradeInLook::makeTitleLabel(this, QStringLiteral("TitleLabel"));
    ResultTable = new QTableWidget(0, 2, this);
    ResultTable->setObjectName(QStringLiteral("ResultTable"));
    ResultTable->horizontalHeader()->hide();
    ResultTable->verticalHeader()->hide();
    ResultTable->horizontalHeader()->setStretchLastSection(true);
    ResultTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PriceLabel = TradeInLook::makeTitleLabel(this, QStringLiteral("PriceLabel"));
    layout->addWidget(TitleLabel);
    layout->addWidget(ResultTable, 1);
    layout->addWidget(PriceLabel);
    addNavigation(layout, this, PreviousButton, NextButton, 2, 4);
}

void ConfirmTestResultViewController::viewDidLoad()
{
    TitleLabel->setText(text("TestResult"));
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("ExteriorResultUpdated"),
                                                    [this](const QVariantMap &) {
                                                        // Five entries exist only after viewWillAppear has
                                                        // filled the table. After clearTradeIn the list is
                                                        // empty, and indexes 2 to 4 would not exist.
                                                        if (ResultInfoArray.size() == 5)
                                                            showExteriorRows();
                                                    });
}

void ConfirmTestResultViewController::showExteriorRows()
{
    // The three rows of the partner's visual exam: its codes, or why there are none to read.
    const QString unknown = ExteriorResultFetch::rowText();
    // Codes are read even when `unknown` is set, but they are used only when it is empty.
    const QList<qint64> codes = TradeInRules::visualExamCodes(exteriorResult());
    const QString rows[] = {
        unknown.isEmpty() ? CustomUtil::localizedString(TradeInRules::displayConditionKey(codes)) : unknown,
        unknown.isEmpty() ? CustomUtil::localizedString(TradeInRules::exteriorConditionKey(codes)) : unknown,
        unknown.isEmpty() ? CustomUtil::localizedString(TradeInRules::accessoriesConditionKey(codes)) : unknown,
    };
    for (int i = 0; i < 3; ++i) {
        // The rows start at index 2, after Model and Exam Summary. A missing table item is
        // skipped, and only the stored text changes.
        ResultInfoArray[2 + i] = rows[i];
        if (QTableWidgetItem *item = ResultTable->item(2 + i, 1))
            item->setText(rows[i]);
    }
}

void ConfirmTestResultViewController::clearTradeIn()
{
    ResultTitleArray.clear();
    ResultInfoArray.clear();
    ResultTable->setRowCount(0);
    PriceLabel->clear();
}

void ConfirmTestResultViewController::viewWillAppear()
{
    ResultTitleArray.clear();
    ResultInfoArray.clear();
    // The order of these titles fixes the row indexes that showExteriorRows writes: 2, 3 and 4.
    for (const char *key : {"Model", "Exam Summary", "Display Exterior", "Computer Exterior", "Accessories"})
        ResultTitleArray << text(key);
    ResultInfoArray << RunState::modelNameFromWeb()
                    << QStringLiteral("%1 %2").arg(TradeInRules::notPassedCount(RunState::examResult()))
                           .arg(text("NumberOfTestNotPassed"))
                    << QString() << QString() << QString();
    ResultTable->setRowCount(int(ResultTitleArray.size()));
    for (int row = 0; row < ResultTitleArray.size(); ++row) {
        ResultTable->setItem(row, 0, new QTableWidgetItem(ResultTitleArray.at(row)));
        ResultTable->setItem(row, 1, new QTableWidgetItem(ResultInfoArray.at(row)));
    }
    // Called after every item is set, so the exterior text reaches the table at once.
    showExteriorRows();
    const AppDelegate *app = AppDelegate::shared();
    const std::optional<double> price = app ? app->RecoveryPrice() : std::nullopt;
    // A missing recovery price is shown as 0 in the shop's currency.
    PriceLabel->setText(priceText(price.value_or(0)));
}
