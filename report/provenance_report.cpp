#include "report/provenance_report.h"

#include "measured/text_lines.h"
#include "report/report.h"

namespace cv {

void AddProvenance(JsonObject& j, const Provenance& p, const char* index_key) {
  j.Add("file", p.file).Add(index_key, p.index).Add("layout", p.layout);
}

void AddProvenance(JsonObject& j, const CurveProvenance& p) {
  AddProvenance(j, static_cast<const Provenance&>(p), "curve");
  j.Add("frequency", p.frequency)
      .Add("direction", p.direction)
      .Add("block", p.block)
      .Add("c_from", p.c_from);
  if (p.c_from == "circuit") j.Add("circuit", p.circuit).Add("ceff", p.ceff);
  j.Add("scale", p.scale);
}

std::string ProvenanceCsvHeader(const char* index_key) {
  return std::string("file,") + index_key + ",layout";
}

std::string ProvenanceCsvFields(const Provenance& p) {
  return CsvField(ControlEscaped(p.file)) + ',' + std::to_string(p.index) + ',' +
         CsvField(p.layout);
}

std::string CurveProvenanceCsvHeader() {
  return ProvenanceCsvHeader("curve") + ",frequency [Hz],direction,block,c_from,circuit,ceff,scale";
}

std::string CurveProvenanceCsvFields(const CurveProvenance& p) {
  return ProvenanceCsvFields(p) + ',' + (p.frequency ? ResultText(*p.frequency) : "") + ',' +
         p.direction + ',' + CsvField(p.block) + ',' + p.c_from + ',' + p.circuit + ',' + p.ceff +
         ',' + p.scale;
}

}  // namespace cv
