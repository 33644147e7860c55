// Every text the program shows comes from the strings tables of the operator's language. The
// program is launched on a simulated Mac whose first preferred language is one of the four
// translations, signs in to the local exam service, and the walk visits the overview page, every
// row of the side list (each exam screen before and after its Start, with its sheet, its charts
// and its tables) and the shell's buttons and menu, collecting every text on screen. A text
// fails when it is an English text of the tables that the language translates, or when it holds
// a word of Latin letters that is neither in that language's tables nor a name of the machine
// (its profile and recorded tool outputs, the service's market name, the SMC catalogue's sensor
// names) nor a unit.
//
// The exam names are read from the tables once per program run, so each language runs in a
// process of its own: the test starts this program again for one profile and one language.
#include "app/app_delegate.h"
#include "app/controll_center.h"
#include "app/custom_util.h"
#include "app/launch_sequence.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "platform/sim_control.h"
#include "probes/smc_key_descriptions.h"
#include "service/quenvo_log_sender.h"
#include "service/sign_in_view.h"
#include "shell/auto_run_control.h"
#include "shell/menu_controller.h"
#include "shell/overview_page_view_controller.h"
#include "shell/shell_alerts.h"
#include "shell/split_view_controller.h"
#include "shell/tab_view_controller.h"
#include "shell/test_view_controller.h"
#include "support/browser_recorder.h"
#include "support/exam_service_fixture.h"
#include "support/screen_test_base.h"
#include "support/signed_in_program.h"
#include "sign_in.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QChartView>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTextDocumentFragment>
#include <QValueAxis>

#include <memory>

namespace {

const char *const kLanguageVariable = "TESSIV_SHOWN_TEXTS_LANGUAGE";
const char *const kProfileVariable = "TESSIV_SHOWN_TEXTS_PROFILE";

struct ShownText
{
    QString where;
    QString text;
};

// The strings tables as the program reads them: the "LOCALIZE_" table of a language and the
// default table's translation.
QHash<QString, QString> tableEntries(const QString &fileName)
{
    QHash<QString, QString> entries;
    QFile file(QStringLiteral(":/strings/%1.strings").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    static const QRegularExpression line(QStringLiteral("^\"((?:[^\"\\\\]|\\\\.)*)\"\\s*=\\s*\"((?:[^\"\\\\]|\\\\.)*)\";"),
                                         QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(file.readAll());
    for (auto m = line.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        entries.insert(match.captured(1), match.captured(2));
    }
    return entries;
}

QStringList keysOfAllTables()
{
    QSet<QString> keys;
    for (const QString &name : {QStringLiteral("en"), QStringLiteral("Localizable")})
        for (const QString &key : tableEntries(name).keys())
            keys.insert(key);
    return keys.values();
}

// The text of a key in one language, as the program looks it up.
QString textIn(const QString &key, const QString &language)
{
    return key.startsWith(QLatin1String("LOCALIZE")) ? CustomUtil::stringFromTable(key, language)
                                                      : CustomUtil::localizedStringForTable(key, language);
}

QSet<QString> latinWords(const QString &text)
{
    QSet<QString> words;
    static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z'’]+"));
    for (auto m = word.globalMatch(text); m.hasNext();)
        words.insert(m.next().captured(0).toLower());
    return words;
}

// The words of the simulated Mac's own data: its profile and recorded outputs, and what the
// service says of the model. These are names the program shows as they are.
QSet<QString> machineWords(const QString &profile)
{
    QSet<QString> words;
    QFile json(QStringLiteral(":/machines/%1.json").arg(profile));
    if (json.open(QIODevice::ReadOnly))
        words += latinWords(QString::fromUtf8(json.readAll()));
    QDirIterator outputs(QStringLiteral(":/machines/outputs"), QDirIterator::Subdirectories);
    while (outputs.hasNext()) {
        const QString path = outputs.next();
        if (!path.contains(profile))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            words += latinWords(QString::fromUtf8(file.readAll()));
    }
    for (const auto &model : exam_service::modelTable())
        words += latinWords(QString::fromStdString(model.marketName));
    return words;
}

// Units, the program's own name and the keyboard standards' names: the same in every language.
const QSet<QString> &unitWords()
{
    static const QSet<QString> units{"gb", "mb", "tb", "kb", "mhz", "ghz", "rpm", "hz", "khz", "db", "lx",
                                     "mah", "ma", "mv", "ppi", "tessiv", "os", "macos", "id", "ansi", "iso", "jis"};
    return units;
}

QString plain(const QString &text)
{
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Every text a widget tree shows: labels, buttons, group titles, placeholders, the headers and
// cells of tables and lists, chart titles and axis titles, window titles.
void collectTexts(QWidget *root, const QString &where, QList<ShownText> *out)
{
    auto add = [&](const QString &kind, const QString &text) {
        const QString shown = plain(text).trimmed();
        if (!shown.isEmpty())
            out->append({where + " / " + kind, shown});
    };
    if (!root->windowTitle().isEmpty() && root->isWindow())
        add(QStringLiteral("window title"), root->windowTitle());
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    // The keyboard's picture shows the legends printed on a Mac's keys, which are names.
    auto onKeyCaps = [](QWidget *w) {
        for (QWidget *p = w; p; p = p->parentWidget())
            if (p->inherits("KeyboardPictureView"))
                return true;
        return false;
    };
    for (QWidget *w : widgets) {
        if ((!w->isVisibleTo(root) && w != root) || onKeyCaps(w))
            continue;
        const QString name = QString::fromLatin1(w->metaObject()->className()) + "#" + w->objectName();
        if (auto *label = qobject_cast<QLabel *>(w))
            add(name, label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(name, button->text());
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            add(name, group->title());
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            add(name + " placeholder", edit->placeholderText());
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
            QAbstractItemModel *model = view->model();
            auto *header = qobject_cast<QHeaderView *>(w);
            if (header) {
                const int count = header->orientation() == Qt::Horizontal ? model->columnCount() : model->rowCount();
                for (int i = 0; i < count; ++i)
                    if (!header->isSectionHidden(i))
                        add(name + " header", model->headerData(i, header->orientation()).toString());
                continue;
            }
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->columnCount(); ++c)
                    add(name + QStringLiteral(" cell %1,%2").arg(r).arg(c),
                        model->data(model->index(r, c)).toString());
        }
        if (auto *chartView = qobject_cast<QChartView *>(w); chartView && chartView->chart()) {
            QChart *chart = chartView->chart();
            add(name + " chart title", chart->title());
            for (QAbstractAxis *axis : chart->axes())
                add(name + " axis title", axis->titleText());
        }
    }
}

class ShownTexts : public ::testing::TestWithParam<std::pair<const char *, const char *>>
{
};

// The simulated Macs whose screens the walk visits: the default profile, the Apple-silicon
// notebook that speaks Chinese and the Mac mini that speaks Traditional Chinese.
const char *const kProfiles[] = {"mbp18-apple-silicon", "mba-m2", "macmini-m4"};

TEST_P(ShownTexts, EveryShownTextIsInTheLanguage)
{
    const auto [profile, language] = GetParam();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kLanguageVariable, language);
    env.insert(kProfileVariable, profile);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ShownTextsWalk.*"});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

std::vector<std::pair<const char *, const char *>> profilesAndLanguages()
{
    std::vector<std::pair<const char *, const char *>> cases;
    for (const char *profile : kProfiles)
        for (const char *language : {"zh-Hans-CN", "zh-Hant-TW", "ko-KR", "vi-VN"})
            cases.emplace_back(profile, language);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ProfilesAndLanguages, ShownTexts, ::testing::ValuesIn(profilesAndLanguages()),
                         [](const auto &info) {
                             QString name = QString::fromLatin1(info.param.first) + "_" + info.param.second;
                             return name.replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
                         });

// The walk itself, in the child process (skipped when run on its own).
class ShownTextsWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_language = qEnvironmentVariable(kLanguageVariable);
        m_profile = qEnvironmentVariable(kProfileVariable);
        if (m_language.isEmpty() || m_profile.isEmpty())
            GTEST_SKIP() << "started by ShownTexts for one profile and language";
        fixture = std::make_unique<ExamServiceFixture>();
        program = std::make_unique<SignedInProgram>();
        LaunchAlerts::setResponderForTesting([](const AlertSpec &alert) {
            ADD_FAILURE() << "alert: " << alert.message.toStdString();
            return -1;
        });
        LaunchAlerts::setTerminatorForTesting([](int) {});
        ShellAlerts::setAnswerer([this](const ShellAlerts::Alert &alert) {
            m_alertTexts.append({"alert", alert.messageText});
            m_alertTexts.append({"alert", alert.informativeText});
        });
        QString error;
        ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/%1.json").arg(m_profile), &error))
            << error.toStdString();
        platform::sim::setPreferredLanguages({m_language});
    }

    void TearDown() override
    {
        if (m_language.isEmpty())
            return;
        program.reset();
        fixture.reset();
        ShellAlerts::setAnswerer({});
        LaunchAlerts::setResponderForTesting({});
        LaunchAlerts::setTerminatorForTesting({});
    }

    // Checks the texts of one place against the language.
    void check(const QList<ShownText> &texts)
    {
        const QString table = CustomUtil::tableForLanguages({m_language});
        if (m_english.isEmpty()) {
            QSet<QString> own;
            for (const QString &key : keysOfAllTables()) {
                const QString english = textIn(key, QStringLiteral("en"));
                const QString translated = textIn(key, table);
                own += latinWords(translated);
                if (english != translated && english.size() > 1)
                    m_english.insert(english);
            }
            m_allowed = own + machineWords(m_profile) + unitWords();
            // The temperature sensors go by the names of the SMC key catalogue.
            for (const QString &name : SmcKeyDescriptions().smcKeyHumanReadableNames)
                m_names.insert(name);
            // The HDMI table shows each display's connection as its record holds it.
            for (const char *value : {"YES", "NO", "External"})
                m_names.insert(QString::fromLatin1(value));
        }
        for (const ShownText &shown : texts) {
            if (m_names.contains(shown.text))
                continue;
            QStringList faults;
            for (const QString &part : shown.text.split(QRegularExpression(QStringLiteral("\n|: |:$"))))
                if (m_english.contains(part.trimmed()))
                    faults << QStringLiteral("the English text \"%1\"").arg(part.trimmed());
            for (const QString &word : latinWords(shown.text))
                if (!m_allowed.contains(word))
                    faults << QStringLiteral("the word \"%1\"").arg(word);
            if (!faults.isEmpty() && !m_reported.contains(shown.text)) {
                m_reported.insert(shown.text);
                ADD_FAILURE() << shown.where.toStdString() << ": \"" << shown.text.toStdString() << "\" shows "
                              << faults.join(", ").toStdString();
            }
        }
    }

    std::unique_ptr<ExamServiceFixture> fixture;
    BrowserRecorder browser;
    std::unique_ptr<SignedInProgram> program;
    QList<ShownText> m_alertTexts;

private:
    QString m_language;
    QString m_profile;
    QSet<QString> m_english;
    QSet<QString> m_allowed;
    QSet<QString> m_names;
    QSet<QString> m_reported;
};

TEST_F(ShownTextsWalk, OverviewShellAndEveryScreen)
{
    program->showSignIn();
    QMainWindow *window = program->window.get();
    QList<ShownText> texts;
    collectTexts(window, "sign-in", &texts);
    check(texts);
    ASSERT_TRUE(program->launchToOverview());

    texts.clear();
    collectTexts(window, "overview", &texts);
    MenuController help;
    texts.append({"menu", help.title()});
    for (QAction *action : help.actions())
        texts.append({"menu item", action->text()});
    check(texts);

    program->shown<OverviewPageViewController>()->StartButtonPressed();
    ASSERT_TRUE(waitUntil([this] { return program->shown<SplitViewController>() != nullptr; }));
    SplitViewController *split = program->shown<SplitViewController>();
    waitUntil([] { return false; }, 300);

    AppDelegate *delegate = program->delegate.get();
    const QStringList rows = delegate->allKeys();
    ASSERT_GT(rows.size(), 3);
    for (int row = 0; row < rows.size(); ++row) {
        delegate->setSelectedRow(row);
        NotificationCenter::defaultCenter().post(QStringLiteral("SelectedRowUpdated"));
        waitUntil([] { return false; }, 150);
        QWidget *page = split->pageHost()->currentPage();
        const QString where = rows.at(row);
        texts.clear();
        collectTexts(window, where, &texts);
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != window && top->isVisible())
                collectTexts(top, where + " window", &texts);
        if (auto *screen = qobject_cast<TestViewController *>(page)) {
            if (QMessageBox *sheet = screen->attachedSheet()) {
                collectTexts(sheet, where + " sheet", &texts);
                answerSheet(*screen, 1000);
            }
            if (!screen->isTesting() && screen->startButton() && screen->startButton()->isVisible()
                && screen->startButton()->isEnabled()) {
                screen->startButton()->click();
                waitUntil([] { return false; }, 150);
                collectTexts(window, where + " started", &texts);
                if (QMessageBox *sheet = screen->attachedSheet())
                    collectTexts(sheet, where + " started sheet", &texts);
            }
            // Stopped, so that a screen that holds the side list lets the walk go on.
            if (screen->isTesting())
                screen->stopTesting();
            delegate->setLockPanel(0);
        }
        texts += m_alertTexts;
        m_alertTexts.clear();
        check(texts);
    }
}

} // namespace
