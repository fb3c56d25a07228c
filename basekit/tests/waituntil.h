// Test aid: polling with a deadline, for conditions that no event announces.
// The deadline is generous, so a loaded machine never fails a test that
// would pass; a passing test returns as soon as the condition holds.
#pragma once

#include <functional>

// The longest any test waits for something that must come.
constexpr int TEST_WAIT_MS = 20000;

// Polls fnCondition about every millisecond until it holds (true) or
// nMilliseconds have passed (false).
bool WaitUntil(const std::function<bool()>& fnCondition, int nMilliseconds = TEST_WAIT_MS);
