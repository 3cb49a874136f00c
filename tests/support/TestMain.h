// One program per test folder: each test class registers itself here in place of Qt Test's own main, and the
// folder's program runs the classes named on its command line (CTest starts each in a process of its own).
// Compiling a folder's tests together reads the headers they share once rather than once per test.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QtTest>

#include <memory>
#include <type_traits>

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#define TAVO_TEST_GUI_APPLICATION QApplication
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define TAVO_TEST_GUI_APPLICATION QGuiApplication
#else
#define TAVO_TEST_GUI_APPLICATION QCoreApplication
#endif

namespace testsupport {

using ApplicationFactory = std::unique_ptr<QCoreApplication> (*)(int &argc, char **argv);
using TestFactory = std::unique_ptr<QObject> (*)();

// Adds a test class to the program's list; its name is what the command line selects it by.
bool registerTest(const char *name, ApplicationFactory application, TestFactory test);

// The application Qt Test's own main would make: a GUI one at 96 dpi, so that sizes in pixels mean one thing.
template <class Application> std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    auto application = std::make_unique<Application>(argc, argv);
    if constexpr (!std::is_same_v<Application, QCoreApplication>)
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    return application;
}

} // namespace testsupport

// In place of QTEST_MAIN: the program's GUI application when the folder's tests link one.
#define TAVO_TEST_MAIN(TestObject)                                                                           \
    [[maybe_unused]] static const bool tavoTestRegistered_##TestObject = ::testsupport::registerTest(        \
        #TestObject, &::testsupport::makeApplication<TAVO_TEST_GUI_APPLICATION>,                             \
        +[]() -> std::unique_ptr<QObject> { return std::make_unique<TestObject>(); });

// In place of QTEST_GUILESS_MAIN: a core application only.
#define TAVO_TEST_GUILESS_MAIN(TestObject)                                                                   \
    [[maybe_unused]] static const bool tavoTestRegistered_##TestObject = ::testsupport::registerTest(        \
        #TestObject, &::testsupport::makeApplication<QCoreApplication>,                                      \
        +[]() -> std::unique_ptr<QObject> { return std::make_unique<TestObject>(); });
