#pragma once
// Every test program's main(): QTEST_MAIN, with a fault of the program (anything thrown but a
// platform::Failure, reported and skipped where the program goes on) failing the running test; or,
// started as a child (children.h), the child's scenario.

#include "support/children.h"

#include <QtTest>

namespace testing {
void failTestsOnFaults();
} // namespace testing

#define PIXOLET_TEST_MAIN(TestObject)                                                                                  \
    QTEST_MAIN_WRAPPER(                                                                                                \
        TestObject,                                                                                                    \
        QTEST_MAIN_SETUP() if (const std::optional<int> child = testing::runChildScenario(argc, argv)) return *child;  \
        testing::failTestsOnFaults();)
