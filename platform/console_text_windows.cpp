#include "platform/console_text_windows.h"

#include <windows.h>

namespace tin {
namespace {

// What a UTF-8 lead byte asks of its sequence: its length and the range of
// its second byte (no overlong forms, no surrogates, nothing beyond U+10FFFF).
struct SequenceRule {
  std::size_t length = 0;  // 0: not a lead byte
  unsigned char low = 0x80, high = 0xBF;
};

SequenceRule ruleFor(unsigned char lead) {
  if (lead < 0x80) return {1};
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  if (lead >= 0xF1 && lead <= 0xF3) return {4};
  return {};
}

// How many bytes at the start of `bytes`, at most one sequence long, fit the
// sequence their first byte begins.
std::size_t fittingBytes(std::string_view bytes, const SequenceRule& rule) {
  std::size_t i = 1;
  for (; i < rule.length && i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const bool fits = i == 1 ? byte >= rule.low && byte <= rule.high : byte >= 0x80 && byte <= 0xBF;
    if (!fits) break;
  }
  return i;
}

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0.
std::size_t validSequenceLength(std::string_view bytes) {
  const SequenceRule rule = ruleFor(static_cast<unsigned char>(bytes[0]));
  if (rule.length == 0) return 0;
  return fittingBytes(bytes, rule) == rule.length ? rule.length : 0;
}

void appendConverted(std::wstring& text, std::string_view bytes, unsigned codePage) {
  if (bytes.empty()) return;
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return;
  const std::size_t start = text.size();
  text.resize(start + static_cast<std::size_t>(length));
  MultiByteToWideChar(codePage, 0, bytes.data(), size, text.data() + start, length);
}

// Bytes that waited for the rest of their sequence.
std::string pendingBytes;

}  // namespace

std::wstring consoleTextFromBytes(std::string_view bytes, unsigned codePage) {
  std::wstring text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // A run of valid UTF-8 converts at once, a run of other bytes likewise.
    std::size_t end = i;
    while (end < bytes.size()) {
      const std::size_t length = validSequenceLength(bytes.substr(end));
      if (length == 0) break;
      end += length;
    }
    appendConverted(text, bytes.substr(i, end - i), CP_UTF8);
    i = end;
    while (end < bytes.size() && validSequenceLength(bytes.substr(end)) == 0) ++end;
    appendConverted(text, bytes.substr(i, end - i), codePage);
    i = end;
  }
  return text;
}

std::size_t unfinishedUtf8Tail(std::string_view bytes) {
  for (std::size_t tail = 1; tail <= 3 && tail <= bytes.size(); ++tail) {
    const std::string_view start = bytes.substr(bytes.size() - tail);
    const SequenceRule rule = ruleFor(static_cast<unsigned char>(start[0]));
    if (rule.length == 0) continue;  // a continuation byte (or no UTF-8 at all): look further back
    return rule.length > tail && fittingBytes(start, rule) == tail ? tail : 0;
  }
  return 0;
}

bool isConsole(void* handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

DosResult writeConsoleBytes(void* handle, std::string_view bytes) {
  std::string joined = std::move(pendingBytes);
  pendingBytes.clear();
  joined.append(bytes);
  const std::size_t tail = unfinishedUtf8Tail(joined);
  pendingBytes = joined.substr(joined.size() - tail);
  joined.resize(joined.size() - tail);
  const std::wstring text = consoleTextFromBytes(joined, GetConsoleOutputCP());
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD put = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 16384));
    if (!WriteConsoleW(handle, text.data() + done, wanted, &put, nullptr)) {
      return dosResultFromErrno(static_cast<int>(GetLastError()));
    }
    if (put == 0) return DosResult::GeneralFailure;
    done += put;
  }
  return DosResult::Ok;
}

}  // namespace tin
