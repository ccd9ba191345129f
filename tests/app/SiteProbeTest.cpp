#include "app/SiteProbe.h"

#include "app/Results.h"
#include "lang/IllegalArgumentException.h"
#include "platform/kernel/CodePage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(SiteProbe, TimeText) {
  struct Case {
    int value;
    const char* text;
  } cases[] = {
      {3000, "3.000秒"},
      {987, "0.987秒"},
      {5, "0.005秒"},
      {0, "0.000秒"},
      {16777215, "16777.215秒"},
      {zarnok::RESULT_TIMEOUT, "timeout"},
      {zarnok::RESULT_NOT_FOUND, "見つかりません"},
      {zarnok::RESULT_FAILED, "測定できません"},
      {-1, ""},
      {zarnok::RESULT_FAILED + 1, ""},
  };
  for (const Case& c : cases) {
    std::unique_ptr<tamsa::String> text(zarnok::SiteProbe::timeText(c.value));
    // The texts are in the list's code page; this file is UTF-8.
    EXPECT_EQ(std::string(text->getBytes(), text->length()), platform::CodePage::fromUtf8(c.text)) << c.value;
  }
  std::unique_ptr<tamsa::String> seconds(zarnok::SiteProbe::timeText(1));
  EXPECT_EQ(std::string(seconds->getBytes() + 5), "\x95\x62") << "秒 in the list's code page";
}

TEST(SiteProbe, ANegativeTimeOutIsRefused) {
  EXPECT_NO_THROW(zarnok::SiteProbe(nullptr, 0, 1));
  try {
    zarnok::SiteProbe probe(nullptr, -1, 1);
    ADD_FAILURE() << "a negative time-out was taken";
  } catch (tamsa::IllegalArgumentException* exception) {
    std::unique_ptr<tamsa::IllegalArgumentException> owned(exception);
  }
}

TEST(SiteProbe, FtpWithoutAttemptsIsATimeOut) {
  zarnok::SiteProbe probe(nullptr, 3000, 0);
  EXPECT_EQ(probe.measureFtp("127.0.0.1"), zarnok::RESULT_TIMEOUT);
}

} // namespace
