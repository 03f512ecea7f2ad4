// list: each collection's cookie count, its share of the draw, its layout and
// description, then the total: what a user needs to pick paths for show.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/display_width.h"
#include "inspector/collection_sources.h"
#include "inspector/command_support.h"
#include "inspector/commands.h"
#include "inspector/tincookie_run.h"
#include "platform/collection_path.h"
#include "platform/console.h"
#include "platform/directory_listing.h"

namespace tin::inspector {
namespace {

std::string percent(double share) {
  char text[16];
  // Padded to seven characters, enough for "100.00%", so the column lines up: a share of 0.125
  // gives " 12.50%".
  std::snprintf(text, sizeof text, "%6.2f%%", 100.0 * share);
  return text;
}

std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Without a PATH: the collections of the collection path, and where it looked.
bool gatherSearched(std::vector<std::string>& names, std::vector<std::string>& looked) {
  const CollectionPath searched = collectionPath();
  looked.push_back(searched.fromEnvironment
                       ? "Looked in " + std::string(CollectionPathVariable) + ":"
                       : "Looked in (" + std::string(CollectionPathVariable) + " is not set):");
  for (const std::string& directory : searched.directories) {
    const std::size_t found = gatherFromDirectory(directory, names);
    // A missing directory is told apart from one that merely holds no collections, which shows as
    // "0 collections".
    looked.push_back("  " + directory + ": " +
                     (!namesDirectory(directory) ? std::string("no such directory")
                      : found == 1               ? std::string("1 collection")
                                                 : std::to_string(found) + " collections"));
  }
  // Finding nothing at all counts as a failure and reaches the exit code through `whole`.
  return !names.empty();
}

}  // namespace

int listCollections(const std::vector<std::string_view>& paths, bool equal) {
  std::vector<std::string> names;
  std::vector<std::string> looked;
  // With paths given, `looked` stays empty and nothing follows the total line.
  bool whole = paths.empty() ? gatherSearched(names, looked) : gatherCollections(paths, names);
  struct Row {
    std::string name;
    CollectionSummary summary;
  };
  // Rows are collected before any is shown, because shares and column widths depend on all of
  // them.
  std::vector<Row> rows;
  std::uint64_t total = 0;
  std::size_t drawnFrom = 0;
  for (const std::string& name : names) {
    Row row{name, {}};
    if (!summarizeCollection(name, row.summary)) {
      // A collection that can't be summarized gets no row and adds nothing to the total, but the
      // exit code tells of it.
      whole = false;
      continue;
    }
    total += row.summary.count;
    // Empty collections are listed but take no part in an equal draw.
    drawnFrom += row.summary.count > 0 ? 1 : 0;
    rows.push_back(std::move(row));
  }
  // The total is the widest number to show, so its digits set the width for every count.
  const std::size_t width = std::to_string(total).size();
  std::size_t nameWidth = 0;
  // Columns, not bytes: a name with an accented letter or CJK characters lines up.
  for (const Row& row : rows) nameWidth = std::max(nameWidth, displayWidth(row.name));
  for (const Row& row : rows) {
    const std::uint64_t count = row.summary.count;
    // Counts of 30, 10 and 0 give 75%, 25% and 0%, or with `equal` 50%, 50% and 0%. Testing for
    // zero first also guards the divisions: a row with cookies means that both divisors are at
    // least 1.
    const double share = count == 0 ? 0.0
                         : equal    ? 1.0 / static_cast<double>(drawnFrom)
                                    : static_cast<double>(count) / static_cast<double>(total);
    // Control characters (a description read from an LF-ended file holds LF) as '?'.
    std::string description = row.summary.description;
    // Without the cast, where char is signed, bytes above 127 would be negative and turn into '?',
    // spoiling UTF-8 text.
    for (char& c : description) c = static_cast<unsigned char>(c) < 32 ? '?' : c;
    std::string line = percent(share) + "  " + padLeft(std::to_string(count), width) + "  " +
                       padLeft(std::string(row.summary.layout), 7) + "  " + row.name;
    if (!description.empty()) {
      // `nameWidth` is the largest width among the rows, so the subtraction can't wrap. The
      // padding is added only before a description, so other lines end at the name.
      line += std::string(nameWidth - displayWidth(row.name) + 2, ' ') + description;
    }
    showLine(line);
  }
  // With no cookies at all the total shows 0.00%, in keeping with the rows above it.
  showLine(percent(total > 0 ? 1.0 : 0.0) + "  " + std::to_string(total) + "  total, " +
           std::to_string(rows.size()) + (rows.size() == 1 ? " collection" : " collections"));
  for (const std::string& line : looked) showLine(line);
  return whole ? SoundExitCode : NotSoundExitCode;
}

}  // namespace tin::inspector
