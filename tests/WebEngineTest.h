#pragma once

// What a test program that runs Qt WebEngine needs besides QTEST_MAIN. Include it in one source
// of the program only.

#include "Common/HtmlView.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QTest>

#if defined(__SANITIZE_ADDRESS__)
#define EXAMORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EXAMORA_ASAN 1
#endif
#endif

#ifdef EXAMORA_ASAN
// Chromium inside Qt WebEngine deletes some of its own objects through a smaller type when a
// page goes away. ASan cannot be told to skip that report by frame, so programs that run the
// engine leave this one check out.
extern "C" __attribute__((used, visibility("default"))) const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

// The page's document as the engine holds it now (scripts off, so what the markup made).
inline QString DomOf(QWebEnginePage *APage)
{
    QString dom;
    bool done = false;
    APage->toHtml([&](const QString &AHtml) {
        dom = AHtml;
        done = true;
    });
    return QTest::qWaitFor([&] { return done; }, 30000) ? dom : QStringLiteral("<no answer>");
}

// Like QTEST_MAIN, with our page scheme registered before the application object exists.
#define EXAMORA_WEBENGINE_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        PrepareHtmlEngine();                                                                                 \
        QApplication app(argc, argv);                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        TestObject test;                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
