// show over several collections: a cookie drawn over all their cookies, or a
// collection first (--equal), optionally among the short or long cookies only.
// Without a length filter only each datafile's header is read before the one
// cookie drawn; with one, every cookie is read to know which fit.
#include <cstdint>
#include <string>
#include <vector>

#include "inspector/collection_reading.h"
#include "inspector/collection_sources.h"
#include "inspector/command_support.h"
#include "inspector/commands.h"
#include "inspector/tincookie_run.h"
#include "platform/console.h"

namespace tin::inspector {
namespace {

struct Candidate {
  std::string name;
  std::uint64_t count = 0;             // cookies to draw from
  std::vector<std::uint32_t> fitting;  // with a length filter: their numbers
};

bool fits(const DrawOptions& options, std::string_view cookieText) {
  const std::uint64_t length = shownLength(cookieText);
  return options.filter == LengthFilter::Short ? length <= options.length : length > options.length;
}

// The numbers of the cookies that pass the filter. False when the collection
// could not be read whole (reported); those read still count.
bool findFitting(const std::string& name, const DrawOptions& options, Candidate& candidate) {
  std::uint32_t number = 0;
  CollectionVisitor visitor;
  visitor.cookie = [&](std::string_view cookieText) {
    ++number;
    if (fits(options, cookieText)) candidate.fitting.push_back(number);
  };
  visitor.leftOut = [&] { ++number; };
  const int exitCode = readCollection(name, visitor);
  candidate.count = candidate.fitting.size();
  return exitCode == SoundExitCode;
}

std::string nothingToDraw(const DrawOptions& options) {
  if (options.filter == LengthFilter::None) return "tincookie: the collections hold no cookies";
  return std::string("tincookie: no cookie of ") +
         (options.filter == LengthFilter::Short ? "at most " : "more than ") +
         std::to_string(options.length) + " characters";
}

}  // namespace

int drawCookie(const std::vector<std::string_view>& paths, const DrawOptions& options,
               std::uint64_t seed) {
  std::vector<std::string> names;
  bool whole = gatherCollections(paths, names);
  std::vector<Candidate> candidates;
  std::uint64_t total = 0;
  for (const std::string& name : names) {
    Candidate candidate;
    candidate.name = name;
    if (options.filter == LengthFilter::None) {
      CollectionSummary summary;
      if (!summarizeCollection(name, summary)) {
        whole = false;
        continue;
      }
      candidate.count = summary.count;
    } else {
      whole = findFitting(name, options, candidate) && whole;
    }
    total += candidate.count;
    if (candidate.count > 0) candidates.push_back(std::move(candidate));
  }
  if (candidates.empty()) {
    if (names.size() == 1 && whole && options.filter == LengthFilter::None) {
      reportProblem(names.front(), "holds no cookies");
    } else if (whole) {
      showFailure(nothingToDraw(options));
    }
    return NotSoundExitCode;
  }
  // A single collection draws the number that a draw from it alone has always drawn.
  std::size_t chosen = 0;
  std::uint64_t wanted = 0;
  if (options.equal) {
    chosen = static_cast<std::size_t>(drawNumber(nextSeed(seed), candidates.size()) - 1);
    wanted = drawNumber(seed, candidates[chosen].count);
  } else {
    wanted = drawNumber(seed, total);
    while (wanted > candidates[chosen].count) wanted -= candidates[chosen++].count;
  }
  const Candidate& candidate = candidates[chosen];
  const std::uint64_t number =
      options.filter == LengthFilter::None ? wanted : candidate.fitting[wanted - 1];
  const int exitCode = showCookie(candidate.name, number, 0, options.which);
  return exitCode == SoundExitCode && !whole ? NotSoundExitCode : exitCode;
}

}  // namespace tin::inspector
