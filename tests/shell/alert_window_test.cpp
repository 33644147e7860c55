// The program's alerts hang from its main window, whichever of its windows is active (a pixel
// window, the Touch Bar strip, the simulated Mac's panel).
#include "app/launch_sequence_alerts.h"
#include "app/main_window_controller.h"
#include "shell/shell_alerts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

QMessageBox *openAlert()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
            return box;
    return nullptr;
}

// The program's main window, shown, with program ends recorded instead of made.
class AlertWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LaunchAlerts::setTerminatorForTesting([](int) {});
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { LaunchAlerts::setTerminatorForTesting({}); }

    QMainWindow window;
    WindowController controller{&window};
};

TEST_F(AlertWindow, RunAndModalAlertsHangFromTheMainWindowWhicheverWindowIsActive)
{

    struct Presenter
    {
        const char *name;
        std::function<void()> present; // returns once the alert is answered
    };
    bool answered = false;
    const Presenter presenters[] = {
        {"a run alert",
         [&answered] {
             ShellAlerts::show({QStringLiteral("The request to the server failed."), QString(), QStringLiteral("OK")},
                               [&answered] { answered = true; });
             ASSERT_TRUE(QTest::qWaitFor([&answered] { return answered; }));
         }},
        {"a modal alert", [] { LaunchAlerts::runModal({QStringLiteral("Sending feedback failed."), QString(), {}}); }},
    };
    for (const Presenter &p : presenters) {
        SCOPED_TRACE(p.name);
        QWidget other; // the pixel window, say
        other.resize(300, 200);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        QWidget *parent = nullptr;
        QTimer::singleShot(0, [&parent] {
            ASSERT_TRUE(QTest::qWaitFor([] { return openAlert() != nullptr; }));
            QMessageBox *alert = openAlert();
            parent = alert->parentWidget();
            alert->buttons().first()->click();
        });
        p.present();
        EXPECT_EQ(parent, &window);
    }
}

// Return answers with the first button, Escape with the alert's escape button (nothing when it
// has none), and an alert that the program's end closes, or that is asked for once the program is
// ending, answers with no button at all.
TEST_F(AlertWindow, KeysAnswerWithTheirButtonsAndTheProgramsEndWithNone)
{
    AlertSpec question{QStringLiteral("Abandon?"), QString(), {QStringLiteral("Go on"), QStringLiteral("Abandon")}};
    // Runs the question, answered by `how` once it is up; a key that answers nothing leaves it
    // to the program's end.
    const auto answer = [&](int escapeButton, const std::function<void(QMessageBox *)> &how) {
        question.escapeButton = escapeButton;
        QTimer::singleShot(0, [&how] {
            ASSERT_TRUE(QTest::qWaitFor([] { return openAlert() != nullptr; }));
            how(openAlert());
            if (openAlert())
                LaunchAlerts::terminate(0);
        });
        const int response = LaunchAlerts::runModal(question);
        LaunchAlerts::setTerminatorForTesting([](int) {}); // not ending any more
        return response;
    };
    const auto press = [](Qt::Key key) { return [key](QMessageBox *box) { QTest::keyClick(box, key); }; };
    EXPECT_EQ(answer(-1, press(Qt::Key_Return)), LaunchAlerts::kFirstButton);
    EXPECT_EQ(answer(0, press(Qt::Key_Escape)), LaunchAlerts::kFirstButton);
    EXPECT_EQ(answer(1, press(Qt::Key_Escape)), LaunchAlerts::kFirstButton + 1);
    EXPECT_EQ(answer(-1, [](QMessageBox *box) {
                  QTest::keyClick(box, Qt::Key_Escape); // no escape button: nothing
                  if (openAlert())
                      box->buttons().at(1)->click();
              }),
              LaunchAlerts::kFirstButton + 1);

    EXPECT_EQ(answer(-1, [](QMessageBox *) { LaunchAlerts::terminate(0); }), LaunchAlerts::kEndedUnanswered);
    LaunchAlerts::terminate(0);
    EXPECT_EQ(LaunchAlerts::runModal(question), LaunchAlerts::kEndedUnanswered);
    EXPECT_EQ(openAlert(), nullptr);
}

// Outside text shown as plain text may hold a run without a space wider than the alert (a
// partner's message of one long word, a path): it is broken within the alert's width, every
// character of it shown, while the words around it stay whole.
TEST_F(AlertWindow, APlainTextAlertBreaksARunWiderThanItselfWithinItsWidth)
{
    const QString word = QString(QChar(0x2068)) + QString(400, QLatin1Char('W')) + QChar(0x2069);
    const QString path = "/home/operator/" + QString(40, QLatin1Char('d')) + "/Documents/PDF/" + QString(60, QLatin1Char('r'))
        + ".pdf";
    for (const QString &informative : {"The code was refused.\nThe reason given: " + word, "It is saved at " + path + "."}) {
        SCOPED_TRACE(informative.toStdString());
        bool fits = false;
        QString shown, label;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitFor([] { return openAlert() != nullptr; }));
            QMessageBox *box = openAlert();
            for (const QLabel *informativeLabel : box->findChildren<QLabel *>()) {
                if (!informativeLabel->text().contains("saved at") && !informativeLabel->text().contains("reason given"))
                    continue;
                // Laid out as the label lays it out: lines end only where words may part.
                QTextDocument document;
                document.setDefaultFont(informativeLabel->font());
                QTextOption option = document.defaultTextOption();
                option.setWrapMode(QTextOption::WordWrap);
                document.setDefaultTextOption(option);
                document.setHtml(informativeLabel->text());
                const int width = informativeLabel->contentsRect().width();
                document.setTextWidth(width);
                fits = document.idealWidth() <= width && box->rect().contains(informativeLabel->geometry());
                shown = document.toPlainText();
                label = informativeLabel->text();
            }
            box->buttons().first()->click();
        });
        AlertSpec alert{QStringLiteral("The SMS code is not correct."), informative, {}};
        alert.plainText = true;
        LaunchAlerts::runModal(alert);
        EXPECT_TRUE(fits);
        EXPECT_EQ(shown.remove(QChar(0x200B)), informative);
        EXPECT_TRUE(label.contains("The reason given: ") || label.contains("It is saved at "));
    }
}

} // namespace
