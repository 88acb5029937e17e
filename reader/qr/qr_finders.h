// Finder patterns: row and column scans of the binary image for 1:1:3:1:1 runs, grouped into
// clusters, each confirmed by filling its dark centre inside a window of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "qr/qr_records.h"

namespace pyxora {

// Scans the binary image and returns the confirmed finders (ranked, at most kQrMaxFinders) in
// `finders`, their windows appended to `windows`. Count, or -5 when there are fewer than two
// clusters, or -4. With `leads`, the clusters seen in one direction only and not confirmed that
// may be finders of modules of two pixels or more are returned there.
int FindFinders(const uint8_t* binary, int32_t width, int32_t height, int32_t stride, std::vector<QrFinder>* finders,
                std::vector<QrWindow>* windows, QrDeadline* deadline = nullptr,
                std::vector<QrFinderLead>* leads = nullptr);
// The second look at the leads of a search that read nothing: a lead whose centre is crossed by a
// finder's runs in the other direction or along a diagonal (the 1:1:3 core, an outer ring that
// may run on into a dark neighbour, no bound from the image size), and whose dark centre fills
// clear of its rings, becomes a finder appended to `finders` (window to `windows`). Leads over
// a finder already known are passed by. The count appended, at most kQrMaxLeadFinders.
int ConfirmFinderLeads(const uint8_t* binary, int32_t width, int32_t height, int32_t stride,
                       const std::vector<QrFinderLead>& leads, std::vector<QrFinder>* finders,
                       std::vector<QrWindow>* windows, QrDeadline* deadline = nullptr);
// Run lengths of a line from its first to its last dark pixel; count of runs or -7 (no dark pixel).
// runs and starts need room for length + 1 entries.
int RunLengths(const uint8_t* line, int32_t length, int32_t* runs, int32_t* starts);
bool IsFinderRun(const int32_t* runs, int32_t limit);
// 1 dark, 0 light, 2 outside or not finite.
int ModuleColourAt(const QrFitBase& base, double x, double y);

}  // namespace pyxora
