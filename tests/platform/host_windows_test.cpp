// What the Windows layer does for a Windows user beyond the file services:
// the command line's words and wildcards, characters on a real console, and
// a replacement that keeps what the host keeps with a file.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/command_line_windows.h"
#include "platform/console_text_windows.h"
#include "platform/file.h"
#include "platform/file_replacement.h"
#include "support/test_files.h"

namespace tin {
namespace {

using testing::listDirectory;
using testing::readFileText;
using testing::TempDir;
using testing::writeFileText;

std::wstring wide(const std::string& text) {
  return std::filesystem::path(testing::fileSystemPath(text)).wstring();
}

// Our split agrees with the host's, word for word, and knows which words were quoted.
TEST(CommandLine, SplitsAsTheHostDoesAndTellsQuotedWords) {
  struct Case {
    const wchar_t* line;
    std::vector<CommandWord> words;
  };
  const Case cases[] = {
      {L"prog *.dat", {{L"*.dat", false}}},
      {L"\"C:\\Program Files\\prog.exe\"  a  \"b c\" d\"*\"e",
       {{L"a", false}, {L"b c", true}, {L"d*e", true}}},
      {L"prog a\\\\\"b c\" \\\"x \\\\y", {{L"a\\b c", true}, {L"\"x", false}, {L"\\\\y", false}}},
      {L"prog \"\" \\\\srv\\share\\o*", {{L"", true}, {L"\\\\srv\\share\\o*", false}}},
      {L"prog", {}},
  };
  for (const Case& c : cases) {
    const std::vector<CommandWord> words = splitCommandLine(c.line);
    ASSERT_EQ(words.size(), c.words.size()) << c.line;
    int count = 0;
    LPWSTR* host = CommandLineToArgvW(c.line, &count);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(static_cast<std::size_t>(count), words.size() + 1) << c.line;
    for (std::size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(words[i].text, c.words[i].text) << c.line;
      EXPECT_EQ(words[i].quoted, c.words[i].quoted) << c.line;
      if (i + 1 < static_cast<std::size_t>(count)) {
        EXPECT_EQ(words[i].text, host[i + 1]) << c.line;
      }
    }
    LocalFree(host);
  }
}

// As the C runtime's expansion: in name order whatever the case, behind the
// directory as typed; no match, a quoted word and a directory part stay.
TEST(CommandLine, WildcardsBecomeTheMatchingNamesInNameOrder) {
  TempDir dir;
  for (const char* name : {"b.dat", "A.DAT", "c.Dat", "old.tin", "other.tin"}) {
    writeFileText(dir.file(name), "x");
  }
  const std::wstring d = wide(dir.path()) + L"\\";
  const std::vector<CommandWord> words = {
      {d + L"*.dat", false}, {d + L"o*", false}, {d + L"z*.dat", false},
      {d + L"*.dat", true},  {L"plain", false},  {d + L"?.DAT", false},
  };
  const std::vector<std::wstring> expected = {
      d + L"A.DAT", d + L"b.dat", d + L"c.Dat", d + L"old.tin", d + L"other.tin", d + L"z*.dat",
      d + L"*.dat", L"plain",     d + L"A.DAT", d + L"b.dat",   d + L"c.Dat",
  };
  EXPECT_EQ(expandWildcards(words), expected);
}

// Code page 437: 0x82 is 'é', 0xFE '■'.
TEST(ConsoleText, ValidUtf8AsCharactersOtherBytesAsTheCodePageShowsThem) {
  struct Case {
    std::string bytes;
    std::wstring shown;
  };
  const Case cases[] = {
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"caf\x82", L"caf\u00E9"},
      {"\xE2\x96\xA0 \xFE", L"\u25A0 \u25A0"},
      {"\xF0\x9F\x8D\xAA|", L"\U0001F36A|"},
      // Overlong forms and surrogates are no UTF-8: byte by byte.
      {"\xC0\xAF", L"\u2514\u00BB"},
      {"\xED\xA0\x80", L"\u03C6\u00E1\u00C7"},
      {"a\xC3", L"a\u251C"},
      {"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(consoleTextFromBytes(c.bytes, 437), c.shown) << c.bytes;
}

TEST(ConsoleText, ASequenceCutAtTheEndWaitsForTheNextWrite) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"caf\xC3", 1},  {"\xE2\x96", 2}, {"\xF0\x9F\x8D", 3}, {"caf\xC3\xA9", 0},
      {"\xE0\x80", 0},  // can never become valid
      {"abc", 0},      {"", 0},         {"\x80\x80\x80", 0}, {"\xED\xA0", 0},
  };
  for (const auto& [bytes, tail] : cases) EXPECT_EQ(unfinishedUtf8Tail(bytes), tail) << bytes;
}

// Redirected output keeps its bytes: neither a file nor a pipe is a console.
TEST(ConsoleText, FilesAndPipesAreNoConsole) {
  TempDir dir;
  File file;
  writeFileText(dir.file("out"), "");
  ASSERT_EQ(openFile(dir.file("out"), FileAccess::Write, file), DosResult::Ok);
  std::size_t moved = 0;
  ASSERT_EQ(writeFile(file, "caf\xC3\xA9", 5, moved), DosResult::Ok);
  ASSERT_EQ(closeFile(file), DosResult::Ok);
  EXPECT_EQ(readFileText(dir.file("out")), "caf\xC3\xA9");
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  EXPECT_FALSE(isConsole(writeEnd));
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
}

// What attrib gives a file stays with its name through a replacement, and the
// earlier file can be kept under a second name.
TEST(FileReplacement, KeepsHiddenAndSystemAndCanKeepTheEarlierFile) {
  TempDir dir;
  const std::wstring target = wide(dir.file("FUN.TIN"));
  for (const Durability durability : {Durability::Fast, Durability::Synced}) {
    writeFileText(dir.file("FUN.TIN"), "earlier");
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    FileReplacement replacement;
    ASSERT_EQ(beginReplacement(dir.file("fun.tin"), durability, replacement), DosResult::Ok);
    std::size_t moved = 0;
    ASSERT_EQ(writeFile(replacement.file, "new", 3, moved), DosResult::Ok);
    ASSERT_EQ(commitReplacement(replacement, dir.file("FUN.BAK")), DosResult::Ok);
    EXPECT_EQ(readFileText(dir.file("FUN.TIN")), "new");
    EXPECT_EQ(readFileText(dir.file("FUN.BAK")), "earlier");
    const DWORD attributes = GetFileAttributesW(target.c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM});
    EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"FUN.BAK", "FUN.TIN"}));
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // A bare name in the current directory, as TinFill gives it, and no earlier
  // file kept (Wine's ReplaceFileW refuses a bare name: full paths are given).
  {
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(wide(dir.path()).c_str()));
    FileReplacement replacement;
    const DosResult begun = beginReplacement("FUN.TIN", Durability::Fast, replacement);
    const DosResult committed = commitReplacement(replacement);
    SetCurrentDirectoryW(before);
    EXPECT_EQ(begun, DosResult::Ok);
    EXPECT_EQ(committed, DosResult::Ok);
    EXPECT_EQ(readFileText(dir.file("FUN.TIN")), "");
  }
  // No file under the name: nothing to keep, and ordinary attributes.
  ASSERT_TRUE(DeleteFileW(target.c_str()));
  FileReplacement replacement;
  ASSERT_EQ(beginReplacement(dir.file("FUN.TIN"), Durability::Fast, replacement), DosResult::Ok);
  ASSERT_EQ(commitReplacement(replacement, dir.file("NEW.BAK")), DosResult::Ok);
  EXPECT_EQ(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"FUN.BAK", "FUN.TIN"}));
}

}  // namespace
}  // namespace tin
