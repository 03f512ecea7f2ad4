#include "inspector/collection_sources.h"

#include <algorithm>
#include <memory>

#include "formats/cookie_text.h"
#include "formats/datafile.h"
#include "inspector/collection_reading.h"
#include "inspector/command_support.h"
#include "platform/directory_listing.h"
#include "platform/name_lookup.h"

namespace tin::inspector {
namespace {

constexpr std::string_view TextExtension = ".DAT";
constexpr std::string_view DatafileExtension = ".TIN";

bool endsWithIgnoringCase(std::string_view name, std::string_view ending) {
  return name.size() > ending.size() &&
         equalsIgnoringCase(name.substr(name.size() - ending.size()), ending);
}

std::string_view withoutExtension(std::string_view name) {
  return name.substr(0, name.size() - TextExtension.size());
}

bool gatherDirectory(std::string_view directory, std::vector<std::string>& names) {
  std::vector<std::string> entries;
  if (const DosResult listed = listFiles(directory, entries); listed != DosResult::Ok) {
    reportProblem(directory, "cannot list: " + describeFailure(listed));
    return false;
  }
  std::sort(entries.begin(), entries.end());
  const std::size_t before = names.size();
  std::vector<std::string_view> datafiles;
  for (const std::string& entry : entries) {
    if (endsWithIgnoringCase(entry, DatafileExtension))
      datafiles.push_back(withoutExtension(entry));
  }
  for (const std::string& entry : entries) {
    const bool datafile = endsWithIgnoringCase(entry, DatafileExtension);
    if (!datafile && !endsWithIgnoringCase(entry, TextExtension)) continue;
    const bool baked =
        !datafile && std::any_of(datafiles.begin(), datafiles.end(), [&](std::string_view base) {
          return equalsIgnoringCase(base, withoutExtension(entry));
        });
    // strfile writes its binary index as NAME.dat beside the fortune file NAME.
    const bool fortuneIndex = !datafile && std::binary_search(entries.begin(), entries.end(),
                                                              std::string(withoutExtension(entry)));
    if (!baked && !fortuneIndex) names.push_back(pathInDirectory(directory, entry));
  }
  if (names.size() == before) {
    reportProblem(directory, "holds no datafile (.TIN) or cookie text file (.DAT)");
    return false;
  }
  return true;
}

}  // namespace

bool gatherCollections(const std::vector<std::string_view>& paths,
                       std::vector<std::string>& names) {
  bool listed = true;
  for (const std::string_view path : paths) {
    if (namesDirectory(path)) {
      listed = gatherDirectory(path, names) && listed;
    } else {
      names.emplace_back(path);
    }
  }
  return listed;
}

bool summarizeCollection(std::string_view name, CollectionSummary& summary) {
  if (namesDatafile(name)) {
    File file;
    std::uint64_t size = 0;
    CookieHeader header;
    if (!openDatafileHeader(name, file, size, header)) return false;
    summary.count = header.cookieCount;
    summary.layout = layoutOf(header) == Layout::Current ? "current" : "earlier";
    summary.description = std::string(header.description.view());
    return true;
  }
  CookieTextReader reader;
  if (const DosResult opened = openReader(reader, name); opened != DosResult::Ok) {
    reportProblem(name, openFailure(name, opened));
    return false;
  }
  auto cookie = std::make_unique<CookieText>();
  summary.count = 0;
  for (;;) {
    const ReadOutcome outcome = readCookie(reader, *cookie);
    if (outcome == ReadOutcome::EndOfInput) break;
    if (outcome == ReadOutcome::ReadFailed) {
      reportProblem(name, "cannot read: " + describeFailure(reader.failure));
      (void)closeReader(reader);
      return false;
    }
    ++summary.count;
  }
  summary.layout = "text";
  summary.description = std::string(reader.description.view());
  (void)closeReader(reader);
  return true;
}

std::uint64_t drawNumber(std::uint64_t seed, std::uint64_t count) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z % count + 1;
}

std::uint64_t nextSeed(std::uint64_t seed) { return seed ^ 0xD1B54A32D192ED03ull; }

std::uint64_t shownLength(std::string_view cookieText) {
  std::uint64_t bytes = 0;
  std::uint64_t characters = 0;
  bool utf8 = true;
  std::size_t continuationsDue = 0;
  for (const char c : cookieText) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == LineSeparator) {
      utf8 = utf8 && continuationsDue == 0;
      continue;
    }
    ++bytes;
    if (continuationsDue > 0) {
      if ((byte & 0xC0) != 0x80) utf8 = false;
      --continuationsDue;
      continue;
    }
    ++characters;
    if (byte < 0x80) continue;
    if (byte >= 0xC2 && byte <= 0xDF) {
      continuationsDue = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      continuationsDue = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      continuationsDue = 3;
    } else {
      utf8 = false;
    }
  }
  return utf8 && continuationsDue == 0 ? characters : bytes;
}

void joinShownLines(std::string_view cookieText, std::string& lines) {
  if (!cookieText.empty() && cookieText.back() == LineSeparator) cookieText.remove_suffix(1);
  lines.assign(cookieText);
  std::replace(lines.begin(), lines.end(), LineSeparator, '\n');
}

}  // namespace tin::inspector
