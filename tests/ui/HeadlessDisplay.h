#pragma once
// Every window test runs on the headless display, chosen before the first window is made.

#include <gtest/gtest.h>

#include "platform/api/User.h"

class HeadlessDisplayTest : public ::testing::Test {
protected:
  void SetUp() override { PlatformChooseDisplay(TRUE); }
};
