// The GL driver on a real X server (Xvfb): the program starts without it, and the first page with
// a web view makes the context the web views share and loads it. The test runs this executable
// again on an X server of its own; an X server that cannot start fails it.
#include "app/shared_gl_context.h"
#include "shell/verified_page_view.h"
#include "support/exam_service_fixture.h"
#include "support/xvfb_child.h"

#include <QCoreApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const char *kOnServer = "TESSIV_SHARED_GL_ON_SERVER";

// Whether a Mesa GL driver (its GLX library or a *_dri.so renderer) is mapped into this process.
bool glDriverLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray mapped = maps.readAll();
    return mapped.contains("libGLX_mesa") || mapped.contains("_dri.so");
}

} // namespace

// The half that runs on the X server, as the program starts: the shared context is registered
// before the application object (the test programs' main does what the program's does).
TEST(SharedGlContextOnX, OnTheServer)
{
    if (qEnvironmentVariableIsEmpty(kOnServer))
        GTEST_SKIP() << "runs only under SharedGlContextOnX.TheGlDriverLoadsWithTheFirstWebView";
    QWidget window;
    window.resize(800, 600);
    auto *page = new VerifiedPageView(QStringLiteral("ResultWebView"), &window);
    page->resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(SharedGlContext::isMade());
    EXPECT_FALSE(glDriverLoaded()) << "the GL driver is loaded before any web view";

    QSignalSpy finished(page, &VerifiedPageView::loadFinished);
    page->showHtml("<html><body><p>Report</p></body></html>", QUrl(QStringLiteral("https://127.0.0.1/report")));
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 60000));
    EXPECT_TRUE(finished.first().at(0).toBool());
    EXPECT_TRUE(page->isPageShown());
    EXPECT_TRUE(SharedGlContext::isMade());
    ASSERT_NE(QOpenGLContext::globalShareContext(), nullptr);
    EXPECT_TRUE(QOpenGLContext::globalShareContext()->isValid());
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    EXPECT_TRUE(glDriverLoaded());
}

TEST(SharedGlContextOnX, TheGlDriverLoadsWithTheFirstWebView)
{
    if (!qEnvironmentVariableIsEmpty(kOnServer))
        GTEST_SKIP() << "the half on the server runs alone";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) << "Xvfb is not installed";
    const XvfbChild child =
        runTestUnderXvfb(QStringLiteral("SharedGlContextOnX.OnTheServer"), kOnServer, QStringLiteral("1"), 120000);
    ASSERT_TRUE(child.serverError.isEmpty()) << child.serverError.toStdString();
    ASSERT_TRUE(child.finished) << "the run under Xvfb did not end";
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.output.toStdString();
}
