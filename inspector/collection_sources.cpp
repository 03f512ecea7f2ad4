/*
 * Turns the PATHs of a command into collection names, sums each one up and does the arithmetic of
 * a draw. Names are gathered first: a directory gives the collections in it, and a bare name that
 * is no file here is looked up along the collection path. Each name can then be summarized, and
 * the count found there bounds the number drawn. Gathering appends to the caller's vector, so the
 * collections of several directories add up in it.
 */
#include "inspector/collection_sources.h"

#include <algorithm>
#include <memory>

#include "formats/cookie_text.h"
#include "formats/datafile.h"
#include "inspector/collection_kind.h"
#include "inspector/collection_reading.h"
#include "inspector/command_support.h"
#include "inspector/fortune_collection.h"
#include "platform/collection_path.h"
#include "platform/console.h"
#include "platform/directory_listing.h"
#include "platform/file.h"
#include "platform/host_paths.h"
#include "platform/name_lookup.h"

namespace tin::inspector {
namespace {

constexpr std::string_view TextExtension = ".DAT";
constexpr std::string_view DatafileExtension = ".TIN";

// The name must be longer than the ending, so a file called just ".TIN" has no base name and is no
// datafile here. The size test also keeps the subtraction from wrapping.
bool endsWithIgnoringCase(std::string_view name, std::string_view ending) {
  return name.size() > ending.size() &&
         equalsIgnoringCase(name.substr(name.size() - ending.size()), ending);
}

// Cuts as many characters as ".DAT" has, whatever they are, so the name must already be known to
// end in one of the two extensions, which are equally long. The result points into the name's own
// storage.
std::string_view withoutExtension(std::string_view name) {
  return name.substr(0, name.size() - TextExtension.size());
}

// `quiet`: a directory of the default path, which may hold nothing.
bool gatherDirectory(std::string_view directory, std::vector<std::string>& names, bool quiet) {
  std::vector<std::string> entries;
  if (const DosResult listed = listFiles(directory, entries); listed != DosResult::Ok) {
    if (!quiet) reportProblem(directory, "cannot list: " + describeFailure(listed));
    return false;
  }
  // The binary searches below need this order, and the names are added in it. The views in
  // `datafiles` point into these strings, so `entries` must not change from here on.
  std::sort(entries.begin(), entries.end());
  // The vector may already hold other directories' collections; only its growth tells whether this
  // one held any.
  const std::size_t before = names.size();
  std::vector<std::string_view> datafiles;
  for (const std::string& entry : entries) {
    if (endsWithIgnoringCase(entry, DatafileExtension))
      datafiles.push_back(withoutExtension(entry));
  }
  // strfile writes its binary index as NAME.dat beside the fortune file NAME.
  const auto indexedBeside = [&](std::string_view fortuneFile) {
    const std::string index = strfileIndexName(fortuneFile);
    // The index is looked into only when the listing has an entry of exactly that name.
    return std::binary_search(entries.begin(), entries.end(), index) &&
           holdsStrfileIndex(pathInDirectory(directory, index));
  };
  for (const std::string& entry : entries) {
    const bool datafile = endsWithIgnoringCase(entry, DatafileExtension);
    const bool text = !datafile && endsWithIgnoringCase(entry, TextExtension);
    if (!datafile && !text) {
      if (indexedBeside(entry)) names.push_back(pathInDirectory(directory, entry));
      continue;
    }
    // With A.DAT and a.tin in the directory, the bases A and a match in any case, so A.DAT is left
    // out and a.tin alone is added.
    const bool baked =
        text && std::any_of(datafiles.begin(), datafiles.end(), [&](std::string_view base) {
          return equalsIgnoringCase(base, withoutExtension(entry));
        });
    // NAME.dat beside NAME is taken for strfile's index by its name alone.
    const bool fortuneIndex = text && std::binary_search(entries.begin(), entries.end(),
                                                         std::string(withoutExtension(entry)));
    // The fortune test compares bytes, unlike the datafile test: jokes.dat is left out beside
    // jokes, but not beside Jokes.
    if (!baked && !fortuneIndex) names.push_back(pathInDirectory(directory, entry));
  }
  if (names.size() == before) {
    if (quiet) return false;
    reportProblem(directory,
                  "holds no datafile (.TIN), cookie text file (.DAT) or fortune file with "
                  "strfile's index beside it");
    return false;
  }
  return true;
}

}  // namespace

std::size_t gatherFromDirectory(std::string_view directory, std::vector<std::string>& names) {
  const std::size_t before = names.size();
  // A false result is no failure here, since a directory of the default path may be missing or
  // empty.
  if (namesDirectory(directory)) (void)gatherDirectory(directory, names, true);
  return names.size() - before;
}

bool gatherCollections(const std::vector<std::string_view>& paths,
                       std::vector<std::string>& names) {
  if (paths.empty()) {
    const CollectionPath searched = collectionPath();
    for (const std::string& directory : searched.directories) {
      (void)gatherFromDirectory(directory, names);
    }
    if (!names.empty()) return true;
    std::string where;
    for (const std::string& directory : searched.directories) {
      where += (where.empty() ? "" : ", ") + directory;
    }
    showFailure("tincookie: no collections in " +
                (searched.fromEnvironment ? std::string(CollectionPathVariable) + " (" + where + ")"
                                          : where) +
                "; name a PATH, or see FILES in the manual");
    return false;
  }
  bool listed = true;
  for (const std::string_view path : paths) {
    if (namesDirectory(path)) {
      // The call stands before `&& listed` so that a directory is still gathered after an earlier
      // one failed.
      listed = gatherDirectory(path, names, false) && listed;
    } else {
      names.push_back(resolveCollectionName(path));
    }
  }
  return listed;
}

std::string resolveCollectionName(std::string_view name) {
  const bool bare = std::none_of(name.begin(), name.end(), isPathSeparator);
  File file;
  // Whatever opens here is taken as it is, so a file in the current directory hides a collection
  // of the same name on the collection path.
  if (!bare || name.empty() || openFile(name, FileAccess::Read, file) == DosResult::Ok ||
      namesDirectory(name)) {
    return std::string(name);
  }
  const std::string base(name);
  for (const std::string& directory : collectionPath().directories) {
    std::vector<std::string> entries;
    if (!namesDirectory(directory) || listFiles(directory, entries) != DosResult::Ok) continue;
    // Where entries differ only in case, the lookup takes the first in byte order, FOO.TIN before
    // foo.tin, whatever order the listing gave.
    std::sort(entries.begin(), entries.end());
    const auto named = [&](const std::string& wanted) -> const std::string* {
      for (const std::string& entry : entries) {
        if (equalsIgnoringCase(entry, wanted)) return &entry;
      }
      return nullptr;
    };
    // The last is a fortune file only: a README of that name is none.
    const std::string wanted[] = {base + std::string(DatafileExtension),
                                  base + std::string(TextExtension), base};
    // Directories count before extensions: a usable NAME.DAT in the first directory wins over
    // NAME.TIN in the second. A refused file does not end the search; the next wanted name gets
    // its turn.
    for (std::size_t i = 0; i < std::size(wanted); ++i) {
      const std::string* entry = named(wanted[i]);
      if (entry == nullptr) continue;
      const std::string path = pathInDirectory(directory, *entry);
      const CollectionKind kind = collectionKind(path).kind;
      if (i + 1 == std::size(wanted) ? kind == CollectionKind::Fortune
                                     : kind != CollectionKind::Refused) {
        return path;
      }
    }
  }
  return base;
}

bool summarizeCollection(std::string_view name, CollectionSummary& summary) {
  const KindOfCollection kind = collectionKind(name);
  // Set before anything can fail, so after a false return the kind is known but the other fields
  // are not to be relied on.
  summary.kind = kind.kind;
  if (kind.kind == CollectionKind::Refused) {
    reportProblem(name, kind.refusal);
    return false;
  }
  if (kind.kind == CollectionKind::Fortune) {
    FortuneSource source;
    if (!openFortuneSource(name, source) || !countFortuneCookies(name, source, summary.count)) {
      return false;
    }
    summary.layout = "fortune";
    summary.description.clear();
    return true;
  }
  if (kind.kind == CollectionKind::Datafile) {
    File file;
    std::uint64_t size = 0;
    CookieHeader header;
    if (!openDatafileHeader(name, file, size, header)) return false;
    // The header's count is taken as it stands; no cookie is read for it.
    summary.count = header.cookieCount;
    summary.layout = layoutOf(header) == Layout::Current ? "current" : "earlier";
    summary.description = std::string(header.description.view());
    return true;
  }
  auto cookie = std::make_unique<CookieText>();
  std::uint64_t count = 0;
  Description description;
  const auto countOne = [&count](const CookieText&) {
    ++count;
    return true;
  };
  if (!forEachTextCookie(name, *cookie, countOne, &description)) return false;
  // Stored only after the whole file was read, so a read failure never passes off a partial count
  // as the total.
  summary.count = count;
  summary.layout = "text";
  summary.description = std::string(description.view());
  return true;
}

// `count` must not be 0, as the remainder divides by it; drawCookie drops empty collections before
// it draws. A mixed value of 10 with a count of 4 gives 10 % 4 + 1 = 3.
std::uint64_t drawNumber(std::uint64_t seed, std::uint64_t count) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z % count + 1;
}

// Share mode picks the collection with this seed and the cookie with the first. With one seed for
// both, two equal collections of two cookies would only ever give cookie 1 of the first or cookie
// 2 of the second. Applied twice, it gives the first seed back.
std::uint64_t nextSeed(std::uint64_t seed) { return seed ^ 0xD1B54A32D192ED03ull; }

// Counts bytes and characters in one pass and chooses at the end, since only the whole text shows
// whether it is UTF-8. The bytes C3 A9 give 1 character; 41 E9 42 give 3, because 42 cannot
// continue the character that E9 starts.
std::uint64_t shownLength(std::string_view cookieText, char lineEnd) {
  std::uint64_t bytes = 0;
  std::uint64_t characters = 0;
  bool utf8 = true;
  std::size_t continuationsDue = 0;
  for (const char c : cookieText) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == lineEnd || (lineEnd == '\n' && c == '\r')) {
      // A character cannot run over a line end, so one still unfinished here means the text is not
      // UTF-8.
      utf8 = utf8 && continuationsDue == 0;
      continue;
    }
    ++bytes;
    if (continuationsDue > 0) {
      // The pass goes on after a wrong byte, as `bytes` must still be complete; `characters` no
      // longer matters then.
      if ((byte & 0xC0) != 0x80) utf8 = false;
      --continuationsDue;
      continue;
    }
    ++characters;
    if (byte < 0x80) continue;
    // C0 and C1 could only start overlong forms, and bytes above F4 would lie beyond U+10FFFF.
    // These, and a continuation byte without a lead, fall to the last branch.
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
  // Text that breaks off inside a character is counted in bytes too.
  return utf8 && continuationsDue == 0 ? characters : bytes;
}

void joinShownLines(std::string_view cookieText, char lineEnd, std::string& lines) {
  // Only one line end is removed: "a|b|" becomes a and b joined by LF, while "a||" keeps an LF
  // after a for its empty second line.
  if (!cookieText.empty() && cookieText.back() == lineEnd) cookieText.remove_suffix(1);
  lines.assign(cookieText);
  if (lineEnd != '\n') std::replace(lines.begin(), lines.end(), lineEnd, '\n');
}

}  // namespace tin::inspector
