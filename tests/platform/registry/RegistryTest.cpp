#include "platform/api/Kernel.h"
#include "platform/api/Registry.h"
#include "platform/registry/InternetSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr const char* keyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Sets the two proxy variables for one test and puts back what was there.
class ProxyEnvironment {
public:
  ProxyEnvironment(const char* lower, const char* upper) {
    save("http_proxy", m_lower);
    save("HTTP_PROXY", m_upper);
    set("http_proxy", lower);
    set("HTTP_PROXY", upper);
  }
  ~ProxyEnvironment() {
    set("http_proxy", m_lower ? m_lower->c_str() : nullptr);
    set("HTTP_PROXY", m_upper ? m_upper->c_str() : nullptr);
  }

private:
  static void save(const char* name, std::optional<std::string>& slot) {
    if (const char* value = std::getenv(name)) {
      slot = value;
    }
  }
  static void set(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> m_lower;
  std::optional<std::string> m_upper;
};

TEST(InternetSettings, ProxyAddressesBecomeHostAndPort) {
  struct Case {
    const char* address;
    std::optional<std::string> server;
  } cases[] = {
      {"http://proxy.example:3128", "proxy.example:3128"},
      {"http://proxy.example:3128/", "proxy.example:3128"},
      {"http://user:secret@proxy.example:8080/some/path?q=1", "proxy.example:8080"},
      {"http://odd@user:pa@ss@10.0.0.1:81", "10.0.0.1:81"},
      {"proxy.example:3128", "proxy.example:3128"},
      {"user@proxy.example:3128", "proxy.example:3128"},
      {"http://proxy.example", "proxy.example:80"},
      {"https://proxy.example/", "proxy.example:443"},
      {"proxy.example:", "proxy.example:80"},
      {"http://:3128", std::nullopt},
      {"http://user@/", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::InternetSettings::proxyServer(c.address), c.server) << c.address;
  }
}

struct Values {
  LONG enableResult;
  DWORD enable = 0;
  LONG serverResult;
  std::string server;
};

Values readKey() {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key), ERROR_SUCCESS);
  Values values{};
  BYTE enable[4] = {};
  DWORD size = sizeof enable;
  DWORD type = REG_NONE;
  values.enableResult = RegQueryValueExA(key, "ProxyEnable", nullptr, &type, enable, &size);
  if (values.enableResult == ERROR_SUCCESS) {
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    values.enable = enable[0] | enable[1] << 8 | enable[2] << 16 | static_cast<DWORD>(enable[3]) << 24;
  }
  char server[256] = {};
  size = sizeof server;
  values.serverResult = RegQueryValueExA(key, "ProxyServer", nullptr, &type, reinterpret_cast<LPBYTE>(server), &size);
  if (values.serverResult == ERROR_SUCCESS) {
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, std::strlen(server) + 1);
    values.server = server;
  }
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  return values;
}

TEST(Registry, ProxyFromLowerCaseVariableFirst) {
  ProxyEnvironment environment("http://me:secret@low.example:3128/", "http://up.example:8080");
  Values values = readKey();
  EXPECT_EQ(values.enableResult, ERROR_SUCCESS);
  EXPECT_EQ(values.enable, 1u);
  EXPECT_EQ(values.serverResult, ERROR_SUCCESS);
  EXPECT_EQ(values.server, "low.example:3128");
}

TEST(Registry, ProxyFromUpperCaseVariable) {
  ProxyEnvironment environment(nullptr, "up.example:8080");
  Values values = readKey();
  EXPECT_EQ(values.enable, 1u);
  EXPECT_EQ(values.server, "up.example:8080");
}

TEST(Registry, NoValuesWithoutProxyVariables) {
  ProxyEnvironment environment(nullptr, "");
  Values values = readKey();
  EXPECT_EQ(values.enableResult, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(values.serverResult, ERROR_FILE_NOT_FOUND);
}

TEST(Registry, SmallBufferAsksForTheSizeAndCopiesNothing) {
  ProxyEnvironment environment("http://proxy.example:3128", nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\microsoft\\windows\\currentversion\\internet settings", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  char buffer[8] = "intact";
  DWORD size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExA(key, "ProxyServer", nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof "proxy.example:3128");
  EXPECT_STREQ(buffer, "intact");
  size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "ProxyServer", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, sizeof "proxy.example:3128");
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST(Registry, KeysAndHandlesThatDoNotExist) {
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Other", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, 0xF003F, &key), ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  DWORD size = 4;
  BYTE data[4];
  EXPECT_EQ(RegQueryValueExA(key, "ProxyEnable", nullptr, nullptr, data, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

} // namespace
