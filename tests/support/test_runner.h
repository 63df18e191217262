#pragma once
// QCOMPARE on a Json weighs the qfloat16 overloads, which need the whole type.
#include <QFloat16>
#include <QObject>
#include <QStringList>
#include <functional>

namespace testsupport {
using Factory = std::function<QObject*()>;
using ChildMain = std::function<int(const QStringList& args)>;
bool registerTestClass(const char* name, Factory f);
// A mode of the test executable started as a child process (`<exe> --child <name> args…`).
bool registerChild(const char* name, ChildMain f);
// The path of the running test executable, to start itself as a child.
QString selfPath();
}  // namespace testsupport

// Registers a QtTest class; ctest runs each registered class as its own test.
// Write it at the start of a line: CMake reads the class names from it.
#define POS_TEST_CLASS(Cls)                                                                                            \
    static const bool pos_test_registered_##Cls =                                                                      \
        ::testsupport::registerTestClass(#Cls, [] { return static_cast<QObject*>(new Cls); });

#define POS_TEST_CHILD(Name, Fn) static const bool pos_test_child_##Name = ::testsupport::registerChild(#Name, Fn);
