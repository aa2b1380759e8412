/*
 * Exercises the registry store against the redirected registry, mostly by writing through one side
 * and reading through the other. Values written by a key are read back raw from the sandbox, and
 * raw values put into the sandbox are read through a key. Paths and names go in as UTF-8 and are
 * stored as UTF-16. The sandbox must be created before a key is opened, since opening already
 * creates the application key.
 */
#include "RegistryStore.h"

#include <gtest/gtest.h>

#include "Unicode.h"
#include "RegistrySandbox.h"

namespace folian::settings {
namespace {

using testing::kAppKey;
using testing::kSectionKey;
using testing::RegistrySandbox;

// The same key as kAppKey, in the narrow form that Open takes; the section is passed with each
// read or write.
const std::string kPath = "Software\\Quenbry\\Folian\\1.0";

TEST(RegistryStore, OpeningCreatesTheApplicationKeyEmpty) {
  RegistrySandbox sandbox;
  ASSERT_TRUE(sandbox.Ready());
  RegistryStore store;
  { auto key = store.Open(kPath); }
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(sandbox.Root(), kAppKey.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  const win::ScopedKey owned(k);
  // Both counts start at 1, so a query that fails cannot pass for an empty key.
  DWORD subKeys = 1;
  DWORD values = 1;
  RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
}

TEST(RegistryStore, WritesStringsThatTheEightBitFunctionsReadAsText) {
  RegistrySandbox sandbox;
  ASSERT_TRUE(sandbox.Ready());
  RegistryStore store;
  const std::string cyrillic = "C:\\\xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb8";  // C:\Книги
  {
    auto key = store.Open(kPath);
    // The first write also has to create the TForm1 section, as opening makes only the application
    // key.
    key->WriteString("TForm1", "NormPos", "10,20,351,268");
    key->WriteString("TForm1", "DirOut_Text", cyrillic);
    key->WriteString("TForm1", "FNameEdit_Text", "");
  }
  const auto normPos = sandbox.Get(kSectionKey, L"NormPos");
  EXPECT_EQ(normPos.type, static_cast<DWORD>(REG_SZ));
  // 13 characters and the zero make 14. The explicit length takes the literal's own zero into the
  // expected string.
  EXPECT_EQ(normPos.text, std::wstring(L"10,20,351,268", 14));  // with its terminating zero
  const auto dir = sandbox.Get(kSectionKey, L"DirOut_Text");
  // Three characters of C:\, five letters and the zero make 9. Each letter took two bytes in the
  // UTF-8 input and is one UTF-16 unit here.
  EXPECT_EQ(dir.text, std::wstring(L"C:\\\x041a\x043d\x0438\x0433\x0438", 9));
  const auto empty = sandbox.Get(kSectionKey, L"FNameEdit_Text");
  EXPECT_EQ(empty.type, static_cast<DWORD>(REG_SZ));
  // An empty text is stored as a lone terminating zero, not as no data.
  EXPECT_EQ(empty.text, std::wstring(1, L'\0'));

  // The 8-bit interface sees the same text in the system's code page.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(sandbox.Root(), "Software\\Quenbry\\Folian\\1.0\\TForm1", 0, KEY_READ, &k), ERROR_SUCCESS);
  const win::ScopedKey owned(k);
  char ansi[64] = {};
  DWORD type = 0;
  DWORD size = sizeof ansi;
  ASSERT_EQ(RegQueryValueExA(k, "DirOut_Text", nullptr, &type, reinterpret_cast<BYTE*>(ansi), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  char expected[64] = {};
  // The expected bytes come from the system's own conversion, so the test assumes no particular
  // code page. The length of -1 converts the terminating zero as well.
  WideCharToMultiByte(CP_ACP, 0, L"C:\\\x041a\x043d\x0438\x0433\x0438", -1, expected, sizeof expected, nullptr,
                      nullptr);
  EXPECT_STREQ(ansi, expected);
}

TEST(RegistryStore, ReadsStringValuesAndReportsOtherTypes) {
  RegistrySandbox sandbox;
  ASSERT_TRUE(sandbox.Ready());
  sandbox.PutString(kSectionKey, L"NormPos", L"1,2,3,4");
  // Sizes are in bytes: eight characters and the zero make 18. The value must come back with
  // %TEMP% unexpanded.
  sandbox.Put(kSectionKey, L"Expand", REG_EXPAND_SZ, L"%TEMP%\\x", 18);
  // No data at all, not even a terminating zero; it still reads as an empty text, not as a missing
  // value.
  sandbox.Put(kSectionKey, L"Empty", REG_SZ, L"", 0);
  // Six units with the final zero, but the text ends at the first zero, so only ab is read.
  sandbox.Put(kSectionKey, L"Cut", REG_SZ, L"ab\0cd", 12);
  // Stored without a terminating zero, which the registry permits; the reader must find the end
  // from the size.
  sandbox.Put(kSectionKey, L"Unended", REG_SZ, L"abc", 6);
  const DWORD number = 0;
  sandbox.Put(kSectionKey, L"FormVersion", REG_DWORD, &number, sizeof number);
  sandbox.Put(kSectionKey, L"Blob", REG_BINARY, "x", 1);

  RegistryStore store;
  auto key = store.Open(kPath);
  const struct {
    std::string name;
    std::optional<std::string> expected;
  } cases[] = {
      {"NormPos", "1,2,3,4"}, {"Expand", "%TEMP%\\x"}, {"Empty", ""},
      {"Cut", "ab"},          {"Unended", "abc"},      {"Missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(key->ReadString("TForm1", c.name), c.expected) << c.name;
  // A missing section reads like a missing value and does not throw.
  EXPECT_EQ(key->ReadString("NoSection", "NormPos"), std::nullopt);

  // A value that exists with a type other than text throws instead, and the message names it.
  for (const std::string name : {"FormVersion", "Blob"}) {
    try {
      key->ReadString("TForm1", name);
      ADD_FAILURE() << name << " read without a failure";
    } catch (const ERegistryError& e) {
      EXPECT_EQ(e.Message(), "Invalid data type for '" + name + "'");
    }
  }
}

TEST(RegistryStore, ARefusedWriteNamesTheKeyOrTheValue) {
  // The registry takes no value name longer than 16383 characters.
  const std::string tooLong(16384, 'N');
  const struct {
    testing::Refuse refuse;
    std::string name;
    std::string expected;
  } cases[] = {
      {testing::Refuse::SectionKey, "FormVersion", "Failed to create key TForm1"},
      {testing::Refuse::ApplicationKey, "FormVersion", "Failed to create key TForm1"},
      {testing::Refuse::Nothing, tooLong, "Failed to set data for '" + tooLong + "'"},
  };
  for (const auto& c : cases) {
    RegistrySandbox sandbox(c.refuse);
    ASSERT_TRUE(sandbox.Ready());
    RegistryStore store;
    // Opening must not throw even where the application key cannot be created. The read then finds
    // nothing, and the failure comes out only at the write, as a failure to create the section.
    auto key = store.Open(kPath);
    EXPECT_EQ(key->ReadString("TForm1", "NormPos"), std::nullopt);
    try {
      key->WriteString("TForm1", c.name, "0");
      // Cut to 40 characters, so the overlong name does not flood the output.
      ADD_FAILURE() << c.expected.substr(0, 40) << ": written all the same";
    } catch (const ERegistryError& e) {
      EXPECT_EQ(e.Message(), c.expected);
    }
    // REG_NONE stands for a missing key or value: the refused write left nothing behind.
    EXPECT_EQ(sandbox.Get(kSectionKey, Widen(c.name)).type, static_cast<DWORD>(REG_NONE));
  }
}

}  // namespace
}  // namespace folian::settings
