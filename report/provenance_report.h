// A record's provenance, written the one way every JSON line and CSV row of
// cvsweep, the module and the windows' exports name their source. Pure:
// safe to call concurrently.
#pragma once

#include <string>

#include "measured/provenance.h"
#include "report/json_object.h"

namespace cv {

// "file", `index_key` ("spectrum", "curve") and "layout".
void AddProvenance(JsonObject& j, const Provenance& p, const char* index_key);

// "file", "curve", "layout", "frequency", "direction", "block", "c_from",
// "circuit" and "ceff" (for C of a circuit), "scale".
void AddProvenance(JsonObject& j, const CurveProvenance& p);

// The CSV columns of the same, in the same order, and a row's fields; each
// ends without a comma.
std::string ProvenanceCsvHeader(const char* index_key);
std::string ProvenanceCsvFields(const Provenance& p);
std::string CurveProvenanceCsvHeader();
std::string CurveProvenanceCsvFields(const CurveProvenance& p);

}  // namespace cv
