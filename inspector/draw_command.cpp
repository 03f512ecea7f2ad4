// show over several collections: a cookie drawn over all their cookies, or a
// collection first (--equal, or shares named as N%), optionally among the
// short or long cookies only. Only each collection's header (or count) is read
// before the cookie drawn. With a length filter the drawn cookie is judged by
// the length its index stores, by its body where that cannot decide, and
// drawn again until one fits; only where few fit (64 draws in a row missed) are
// all the cookies read, and the draw is made among those that fit. Either way
// each cookie that fits is as likely as the plain draw makes it.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "formats/fortune_file.h"
#include "inspector/collection_kind.h"
#include "inspector/collection_reading.h"
#include "inspector/collection_sources.h"
#include "inspector/command_support.h"
#include "inspector/commands.h"
#include "inspector/fortune_collection.h"
#include "inspector/tincookie_run.h"
#include "platform/console.h"

namespace tin::inspector {
namespace {

// Draws of a filtered cookie before every cookie is read.
constexpr int DrawsBeforeFullPass = 64;

struct Candidate {
  std::string name;
  std::uint64_t count = 0;   // its cookies
  std::uint64_t weight = 0;  // its share of the draw, where shares are drawn
  CollectionKind kind = CollectionKind::CookieText;
  // Opened on the first judgement of one of its cookies.
  bool opened = false;
  bool randomAccess = false;  // a datafile, or a fortune file with a usable index
  File file;
  std::uint64_t size = 0;
  CookieHeader header;
  FortuneSource fortune;
  // With a length filter, once every cookie was read: the numbers that fit.
  std::optional<std::vector<std::uint32_t>> fitting;
  bool whole = true;  // false once a failure was reported
};

bool fitsLength(const DrawOptions& options, std::uint64_t length) {
  return options.filter == LengthFilter::Short ? length <= options.length : length > options.length;
}

// Reads every cookie and keeps the numbers of those that fit. A collection
// not read whole is reported; those read still count.
void findFitting(const DrawOptions& options, Candidate& candidate) {
  std::vector<std::uint32_t> fitting;
  std::uint32_t number = 0;
  CollectionVisitor visitor;
  visitor.cookie = [&](CookieView cookie) {
    ++number;
    if (fitsLength(options, shownLength(cookie.text, cookie.lineEnd))) fitting.push_back(number);
  };
  visitor.leftOut = [&] { ++number; };
  candidate.whole = readCollection(candidate.name, visitor) == SoundExitCode && candidate.whole;
  candidate.fitting = std::move(fitting);
}

void openForJudging(Candidate& candidate) {
  candidate.opened = true;
  if (candidate.kind == CollectionKind::Datafile) {
    candidate.randomAccess =
        openDatafileHeader(candidate.name, candidate.file, candidate.size, candidate.header);
  } else if (candidate.kind == CollectionKind::Fortune) {
    candidate.randomAccess =
        openFortuneSource(candidate.name, candidate.fortune) && candidate.fortune.indexed;
  }
}

// Whether cookie `number` fits. The length an index stores bounds the shown
// length from above (line ends and the bytes after a character's first do
// not show), so it decides for the cookies that short is kept for; the others
// are read. A cookie that cannot be read is taken, for show to report.
bool judge(const DrawOptions& options, Candidate& candidate, std::uint64_t number) {
  if (!candidate.opened) openForJudging(candidate);
  if (!candidate.randomAccess && !candidate.fitting) findFitting(options, candidate);
  if (candidate.fitting) {
    return std::binary_search(candidate.fitting->begin(), candidate.fitting->end(),
                              static_cast<std::uint32_t>(number));
  }
  std::string text;
  char lineEnd = LineSeparator;
  if (candidate.kind == CollectionKind::Datafile) {
    std::uint32_t offset = 0;
    std::size_t length = 0;
    if (!readIndexEntryOf(candidate.file, candidate.size, candidate.header, number, offset, length)
             .empty()) {
      return true;
    }
    if (length <= options.length) return options.filter == LengthFilter::Short;
    if (!readBodyOf(candidate.file, candidate.header, offset, length, text).empty()) return true;
  } else {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    if (fortuneSpan(candidate.fortune, number, start, end) != DosResult::Ok) return true;
    if (end - start <= options.length) return options.filter == LengthFilter::Short;
    if (readIndexedFortuneCookie(candidate.fortune, number, text) != DosResult::Ok) return true;
    lineEnd = '\n';
  }
  return fitsLength(options, shownLength(text, lineEnd));
}

// The seed of the draw after `attempt` draws from `seed` missed: the first is
// the seed itself, so that a draw that fits at once is the unfiltered draw.
std::uint64_t attemptSeed(std::uint64_t seed, std::uint64_t attempt) {
  if (attempt == 0) return seed;
  std::uint64_t z = seed + attempt * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The candidate whose weight a draw from `seed` falls in.
std::size_t pickByWeight(const std::vector<Candidate>& candidates, std::uint64_t seed) {
  std::uint64_t total = 0;
  for (const Candidate& candidate : candidates) total += candidate.weight;
  std::uint64_t wanted = drawNumber(seed, total);
  std::size_t chosen = 0;
  while (wanted > candidates[chosen].weight) wanted -= candidates[chosen++].weight;
  return chosen;
}

// The cookie that a draw from `seed` falls on, over all cookies.
std::size_t pickByCount(const std::vector<Candidate>& candidates, std::uint64_t total,
                        std::uint64_t seed, std::uint64_t& number) {
  number = drawNumber(seed, total);
  std::size_t chosen = 0;
  while (number > candidates[chosen].count) number -= candidates[chosen++].count;
  return chosen;
}

// A cookie of the candidate that fits: drawn again until one does, then from
// those found by reading all. Nothing when none fits.
std::optional<std::uint64_t> fittingCookieOf(const DrawOptions& options, Candidate& candidate,
                                             std::uint64_t seed) {
  for (int attempt = 0; attempt < DrawsBeforeFullPass && !candidate.fitting; ++attempt) {
    const std::uint64_t number = drawNumber(attemptSeed(seed, attempt), candidate.count);
    if (judge(options, candidate, number)) return number;
  }
  if (!candidate.fitting) findFitting(options, candidate);
  if (candidate.fitting->empty()) return std::nullopt;
  return (*candidate.fitting)[drawNumber(attemptSeed(seed, DrawsBeforeFullPass),
                                         candidate.fitting->size()) -
                              1];
}

std::string nothingToDraw(const DrawOptions& options) {
  if (options.filter == LengthFilter::None) return "tincookie: the collections hold no cookies";
  return std::string("tincookie: no cookie of ") +
         (options.filter == LengthFilter::Short ? "at most " : "more than ") +
         std::to_string(options.length) + " characters";
}

// Shares: a path's named share split among its collections, the rest among
// the collections of the paths without one; by cookie count, or equally with
// --equal. As whole numbers over a common scale, reduced by their common divisor,
// so that equal shares draw as a plain choice among the collections does.
void weigh(std::vector<Candidate>& candidates, const std::vector<std::size_t>& groups,
           const std::vector<std::optional<std::uint32_t>>& percents, bool equal) {
  constexpr double Scale = 1099511627776.0;  // 2^40
  std::uint32_t named = 0;
  for (const auto& percent : percents) named += percent.value_or(0);
  const auto groupOf = [&](std::size_t i) -> std::optional<std::size_t> {
    return percents[groups[i]] ? std::optional<std::size_t>(groups[i]) : std::nullopt;
  };
  std::uint64_t divisor = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    double share = 0;
    std::uint64_t together = 0;
    std::uint64_t members = 0;
    for (std::size_t j = 0; j < candidates.size(); ++j) {
      if (groupOf(j) != groupOf(i) || candidates[j].count == 0) continue;
      together += candidates[j].count;
      ++members;
    }
    if (candidates[i].count > 0) {
      share = (groupOf(i) ? *percents[groups[i]] : 100 - named) / 100.0;
      share *= equal ? 1.0 / static_cast<double>(members)
                     : static_cast<double>(candidates[i].count) / static_cast<double>(together);
    }
    candidates[i].weight = static_cast<std::uint64_t>(share * Scale + 0.5);
    divisor = std::gcd(divisor, candidates[i].weight);
  }
  for (Candidate& candidate : candidates) candidate.weight /= divisor == 0 ? 1 : divisor;
}

// Count mode draws over every cookie alike, among those that fit.
std::optional<std::pair<std::size_t, std::uint64_t>> drawByCount(const DrawOptions& options,
                                                                 std::vector<Candidate>& candidates,
                                                                 std::uint64_t seed) {
  std::uint64_t total = 0;
  for (const Candidate& candidate : candidates) total += candidate.count;
  std::uint64_t number = 0;
  if (options.filter == LengthFilter::None) {
    const std::size_t chosen = pickByCount(candidates, total, seed, number);
    return std::pair{chosen, number};
  }
  for (int attempt = 0; attempt < DrawsBeforeFullPass; ++attempt) {
    const std::size_t chosen = pickByCount(candidates, total, attemptSeed(seed, attempt), number);
    if (judge(options, candidates[chosen], number)) return std::pair{chosen, number};
  }
  std::uint64_t fitting = 0;
  for (Candidate& candidate : candidates) {
    if (!candidate.fitting) findFitting(options, candidate);
    fitting += candidate.fitting->size();
  }
  if (fitting == 0) return std::nullopt;
  number = drawNumber(attemptSeed(seed, DrawsBeforeFullPass), fitting);
  std::size_t chosen = 0;
  while (number > candidates[chosen].fitting->size())
    number -= candidates[chosen++].fitting->size();
  return std::pair{chosen, std::uint64_t{(*candidates[chosen].fitting)[number - 1]}};
}

// Share mode draws a collection by its share first: with a filter, among
// the collections that hold a cookie that fits.
std::optional<std::pair<std::size_t, std::uint64_t>> drawByShare(const DrawOptions& options,
                                                                 std::vector<Candidate>& candidates,
                                                                 std::uint64_t seed) {
  for (std::uint64_t attempt = 0;; ++attempt) {
    const bool any = std::any_of(candidates.begin(), candidates.end(),
                                 [](const Candidate& candidate) { return candidate.weight > 0; });
    if (!any) return std::nullopt;
    const std::uint64_t drawSeed = attemptSeed(seed, attempt);
    const std::size_t chosen = pickByWeight(candidates, nextSeed(drawSeed));
    if (options.filter == LengthFilter::None) {
      return std::pair{chosen, drawNumber(drawSeed, candidates[chosen].count)};
    }
    if (const auto number = fittingCookieOf(options, candidates[chosen], drawSeed)) {
      return std::pair{chosen, *number};
    }
    candidates[chosen].weight = 0;
  }
}

}  // namespace

int drawCookie(const std::vector<DrawPath>& paths, const DrawOptions& options, std::uint64_t seed) {
  std::vector<Candidate> candidates;
  std::vector<std::size_t> groups;
  std::vector<std::optional<std::uint32_t>> percents;
  bool whole = true;
  std::size_t named = 0;
  std::string onlyName;  // of the one collection named, if one
  // No PATH: the collection path's, as one PATH without a share.
  const std::vector<DrawPath> searched(paths.empty() ? 1 : 0);
  for (const DrawPath& path : paths.empty() ? searched : paths) {
    std::vector<std::string> names;
    whole = gatherCollections(paths.empty() ? std::vector<std::string_view>{}
                                            : std::vector<std::string_view>{path.path},
                              names) &&
            whole;
    for (std::string& name : names) {
      Candidate candidate;
      CollectionSummary summary;
      if (!summarizeCollection(name, summary)) {
        whole = false;
        continue;
      }
      candidate.name = std::move(name);
      candidate.count = summary.count;
      candidate.kind = summary.kind;
      if (named++ == 0) onlyName = candidate.name;
      if (candidate.count == 0) continue;
      candidates.push_back(std::move(candidate));
      groups.push_back(percents.size());
    }
    percents.push_back(path.percent);
  }
  const bool shares = options.equal || std::any_of(percents.begin(), percents.end(),
                                                   [](const auto& p) { return p.has_value(); });
  if (shares) weigh(candidates, groups, percents, options.equal);
  const auto drawn = candidates.empty() ? std::nullopt
                     : shares           ? drawByShare(options, candidates, seed)
                                        : drawByCount(options, candidates, seed);
  for (const Candidate& candidate : candidates) whole = whole && candidate.whole;
  if (!drawn) {
    if (named == 1 && whole && options.filter == LengthFilter::None) {
      reportProblem(onlyName, "holds no cookies");
    } else if (whole) {
      showFailure(nothingToDraw(options));
    }
    return NotSoundExitCode;
  }
  const Candidate& candidate = candidates[drawn->first];
  const int exitCode = showCookie(candidate.name, drawn->second, 0, options.which);
  return exitCode == SoundExitCode && !whole ? NotSoundExitCode : exitCode;
}

}  // namespace tin::inspector
